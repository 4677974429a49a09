#pragma once

#include <optional>
#include <QString>

namespace tavro::server {

enum class Dialect
{
    Sqlite,
    Postgres
};

/// \brief Where the service keeps its data.
///
/// Read from the command line's `--db` value:
/// \code
/// auto config = DatabaseConfig::fromUrl("sqlite:/var/lib/tavro/receipts.db", &why);
/// auto shared = DatabaseConfig::fromUrl("postgresql://tavro:secret@db.example:5432/tavro", &why);
/// auto local = DatabaseConfig::fromUrl("postgresql://postgres@/tavro?host=/run/postgresql&port=5433", &why);
/// \endcode
struct DatabaseConfig
{
    Dialect dialect = Dialect::Sqlite;
    /// SQLite: the database file.
    QString path;
    /// PostgreSQL: host name or socket folder (a path), port, database, user, password.
    QString host;
    int port = 5432;
    QString name;
    QString user;
    QString password;
    /// How long a writer waits for another one (SQLite).
    int busyTimeoutMs = 5000;

    static DatabaseConfig sqlite(const QString& path);
    static std::optional<DatabaseConfig> fromUrl(const QString& url, QString* error);
    /// The location for log lines, never with the password.
    QString describe() const;
};

} // namespace tavro::server
