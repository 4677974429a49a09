#include "server/DatabaseConfig.h"

#include <QUrl>
#include <QUrlQuery>

namespace tavro::server {

DatabaseConfig DatabaseConfig::sqlite(const QString& path)
{
    DatabaseConfig config;
    config.dialect = Dialect::Sqlite;
    config.path = path;
    return config;
}

std::optional<DatabaseConfig> DatabaseConfig::fromUrl(const QString& url, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (url.startsWith(QLatin1String("sqlite:"))) {
        const QString path = url.mid(7);
        if (path.isEmpty())
            return fail(QStringLiteral("sqlite: needs a file path, as in sqlite:/var/lib/tavro/receipts.db"));
        return sqlite(path);
    }
    if (!url.startsWith(QLatin1String("postgresql://")) && !url.startsWith(QLatin1String("postgres://")))
        return fail(
            QStringLiteral("--db must be sqlite:PATH or postgresql://USER:PASSWORD@HOST:PORT/DATABASE"));

    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return fail(QStringLiteral("The database address is not valid: %1").arg(parsed.errorString()));
    DatabaseConfig config;
    config.dialect = Dialect::Postgres;
    config.host = parsed.host();
    config.port = parsed.port(5432);
    config.user = parsed.userName(QUrl::FullyDecoded);
    config.password = parsed.password(QUrl::FullyDecoded);
    config.name = parsed.path(QUrl::FullyDecoded).mid(1);
    const QUrlQuery query(parsed);
    if (query.hasQueryItem(QStringLiteral("host")))
        config.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("port"))) {
        bool ok = false;
        config.port = query.queryItemValue(QStringLiteral("port")).toInt(&ok);
        if (!ok || config.port <= 0 || config.port > 65535)
            return fail(QStringLiteral("The database port is not a number between 1 and 65535"));
    }
    if (config.name.isEmpty())
        return fail(
            QStringLiteral("The database address names no database, as in postgresql://HOST/DATABASE"));
    if (config.host.isEmpty())
        config.host = QStringLiteral("localhost");
    return config;
}

QString DatabaseConfig::describe() const
{
    if (dialect == Dialect::Sqlite)
        return QStringLiteral("sqlite:") + path;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(name);
}

} // namespace tavro::server
