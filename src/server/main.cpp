// tavro-server: the back end of Confirm Payment.

#include "server/Server.h"
#include "server/Service.h"
#include "server/ServiceRole.h"

#include <cstdio>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

using namespace tavro::server;

namespace {

int failed(const QString& text)
{
    qCritical().noquote() << text;
    return 1;
}

// The password of --add-user: one line of standard input, not echoed when typed at a terminal.
QString readPassword()
{
#ifdef Q_OS_UNIX
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fputs("Password: ", stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
#endif
    QTextStream in(stdin);
    const QString password = in.readLine();
#ifdef Q_OS_UNIX
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
#endif
    return password;
}

} // namespace

int main(int argc, char* argv[])
{
    qSetMessagePattern(
        QStringLiteral("%{time yyyy-MM-dd HH:mm:ss.zzz} "
                       "%{if-debug}debug%{endif}%{if-info}info%{endif}%{if-warning}warning%{endif}"
                       "%{if-critical}error%{endif}%{if-fatal}fatal%{endif} %{message}"));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavro-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The back end of Confirm Payment: keeps daily receipt batches, receipts, funds and confirmations in "
        "SQLite "
        "or PostgreSQL and serves them over WebSocket (one JSON message per text frame).\n\n"
        "Examples:\n"
        "  tavro-server --db sqlite:receipts.db --seed-demo\n"
        "  tavro-server --db sqlite:receipts.db --listen 127.0.0.1:8765\n"
        "  echo secret | tavro-server --db postgresql://tavro@dbhost/tavro --add-user jdoe --role confirm "
        "--officer 1234 --trp TRP01 --district D01\n\n"
        "The demo data has the users demo (role confirm) and viewer (role read); their passwords are their "
        "names.\n\n"
        "Security: every request needs a session; sessions end after --idle-minutes without use and at once "
        "with --revoke (a running server notices within --revocation-check-ms). After two failed sign-ins in "
        "a "
        "row the next attempt for that name must wait --failure-delay-ms, doubling with each further "
        "failure; --lock-after failures lock the name for --lock-minutes, even for the right password, "
        "unless --unlock ends the lock. A "
        "save "
        "or number request sent again with the same key is answered as the first time and applied once, for "
        "--reply-hours. On PostgreSQL, --init (run as the schema's owner) also creates the --service-role "
        "the "
        "server should connect as: it may add to the audit but not change or delete it."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Serve on ADDRESS:PORT (port 0: any free port)."),
                                    QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption db(
        QStringLiteral("db"),
        QStringLiteral("The store: sqlite:PATH or postgresql://USER:PASSWORD@HOST:PORT/DATABASE "
                       "(?host=/socket/folder for a local socket)."),
        QStringLiteral("URL"));
    const QCommandLineOption init(QStringLiteral("init"),
                                  QStringLiteral("Create the schema, or bring it up to date."));
    const QCommandLineOption seed(QStringLiteral("seed-demo"), QStringLiteral("Load the demo data (once)."));
    const QCommandLineOption generate(
        QStringLiteral("generate"),
        QStringLiteral(
            "Add BATCHES daily receipts of RECEIPTS receipts each (3 funds per receipt) for benchmarks; "
            "RECEIPTS follows as the next argument."),
        QStringLiteral("BATCHES"));
    const QCommandLineOption addUser(
        QStringLiteral("add-user"),
        QStringLiteral("Add (or reset) the user NAME; the password is read from standard input."),
        QStringLiteral("NAME"));
    const QCommandLineOption role(QStringLiteral("role"),
                                  QStringLiteral("Role of --add-user: confirm or read."),
                                  QStringLiteral("ROLE"), QStringLiteral("read"));
    const QCommandLineOption officer(QStringLiteral("officer"),
                                     QStringLiteral("Officer number of --add-user."), QStringLiteral("ID"));
    const QCommandLineOption officerName(QStringLiteral("officer-name"),
                                         QStringLiteral("Name of a new officer of --add-user."),
                                         QStringLiteral("NAME"));
    const QCommandLineOption trp(QStringLiteral("trp"), QStringLiteral("TRP of --add-user."),
                                 QStringLiteral("ID"));
    const QCommandLineOption district(QStringLiteral("district"), QStringLiteral("District of --add-user."),
                                      QStringLiteral("ID"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"),
                                     QStringLiteral("Serve wss:// with this PEM certificate."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"),
                                    QStringLiteral("The PEM private key of --tls-cert."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption searchLimit(
        QStringLiteral("search-limit"),
        QStringLiteral("Most receipts a search without a number lists (default 1000)."), QStringLiteral("N"),
        QStringLiteral("1000"));
    const QCommandLineOption idle(QStringLiteral("idle-minutes"),
                                  QStringLiteral("End sessions unused for this many minutes (default 480)."),
                                  QStringLiteral("MINUTES"), QStringLiteral("480"));
    const QCommandLineOption workers(QStringLiteral("workers"),
                                     QStringLiteral("Worker threads for requests (default 4)."),
                                     QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption revoke(QStringLiteral("revoke"),
                                    QStringLiteral("End every session of the user NAME now."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption unlock(QStringLiteral("unlock"),
                                    QStringLiteral("Forget the failed sign-ins of NAME, ending a lock now."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption serviceRole(
        QStringLiteral("service-role"),
        QStringLiteral("PostgreSQL role that --init creates and grants what the server needs (default %1).")
            .arg(QLatin1String(DefaultServiceRole)),
        QStringLiteral("ROLE"), QLatin1String(DefaultServiceRole));
    const QCommandLineOption lockAfter(
        QStringLiteral("lock-after"),
        QStringLiteral("Failed sign-ins in a row that lock a user name (default 5)."), QStringLiteral("N"),
        QStringLiteral("5"));
    const QCommandLineOption lockMinutes(QStringLiteral("lock-minutes"),
                                         QStringLiteral("How long a locked name stays locked (default 15)."),
                                         QStringLiteral("MINUTES"), QStringLiteral("15"));
    const QCommandLineOption failureDelay(
        QStringLiteral("failure-delay-ms"),
        QStringLiteral("Wait after the second failed sign-in in a row, doubled for each further one "
                       "(default 1000)."),
        QStringLiteral("MS"), QStringLiteral("1000"));
    const QCommandLineOption revocationCheck(
        QStringLiteral("revocation-check-ms"),
        QStringLiteral("How often a running server looks for sessions revoked by another process; 0 before "
                       "every request (default 500)."),
        QStringLiteral("MS"), QStringLiteral("500"));
    const QCommandLineOption replyHours(
        QStringLiteral("reply-hours"),
        QStringLiteral("How long answers to saves are kept to answer a retry of them (default 24)."),
        QStringLiteral("HOURS"), QStringLiteral("24"));
    parser.addOptions({listen,      db,          init,        seed,         generate,        addUser,
                       role,        officer,     officerName, trp,          district,        tlsCert,
                       tlsKey,      searchLimit, idle,        workers,      revoke,          unlock,
                       serviceRole, lockAfter,   lockMinutes, failureDelay, revocationCheck, replyHours});
    parser.addPositionalArgument(QStringLiteral("RECEIPTS"),
                                 QStringLiteral("Receipts per batch of --generate."),
                                 QStringLiteral("[RECEIPTS]"));
    parser.process(app);

    if (!parser.isSet(db))
        return failed(QStringLiteral("--db is required (sqlite:PATH or postgresql://...); see --help"));
    QString why;
    const auto config = DatabaseConfig::fromUrl(parser.value(db), &why);
    if (!config)
        return failed(why);

    ServiceOptions options;
    bool ok = false;
    options.searchLimit = parser.value(searchLimit).toInt(&ok);
    if (!ok || options.searchLimit <= 0)
        return failed(QStringLiteral("--search-limit must be a positive number"));
    const int idleMinutes = parser.value(idle).toInt(&ok);
    if (!ok || idleMinutes <= 0)
        return failed(QStringLiteral("--idle-minutes must be a positive number"));
    options.idleTimeout = std::chrono::minutes(idleMinutes);
    const std::pair<const QCommandLineOption*, int> minima[] = {
        {&lockAfter, 1}, {&lockMinutes, 1}, {&failureDelay, 0}, {&revocationCheck, 0}, {&replyHours, 1}};
    for (const auto& [option, least] : minima) {
        if (parser.value(*option).toInt(&ok) < least || !ok)
            return failed(QStringLiteral("--%1 must be a whole number of at least %2")
                              .arg(option->names().constFirst())
                              .arg(least));
    }
    options.lockAfterFailures = parser.value(lockAfter).toInt();
    options.lockDuration = std::chrono::minutes(parser.value(lockMinutes).toInt());
    options.failureDelay = std::chrono::milliseconds(parser.value(failureDelay).toInt());
    options.revocationCheck = std::chrono::milliseconds(parser.value(revocationCheck).toInt());
    options.replyRetention = std::chrono::hours(parser.value(replyHours).toInt());
    Service service(*config, options);

    bool administered = false;
    if (parser.isSet(init) || parser.isSet(seed) || parser.isSet(generate) || parser.isSet(addUser) ||
        parser.isSet(revoke) || parser.isSet(unlock)) {
        administered = true;
        if (!service.initialize(&why))
            return failed(why);
    }
    if (parser.isSet(init) && !grantServiceRole(service.database(), parser.value(serviceRole), &why))
        return failed(why);
    if (parser.isSet(seed) && !service.seedDemo(&why))
        return failed(why);
    if (parser.isSet(generate)) {
        const int batches = parser.value(generate).toInt(&ok);
        const QStringList rest = parser.positionalArguments();
        bool receiptsOk = false;
        const int receipts = rest.isEmpty() ? 0 : rest.front().toInt(&receiptsOk);
        if (!ok || !receiptsOk || batches <= 0 || receipts <= 0)
            return failed(QStringLiteral("--generate BATCHES RECEIPTS needs two positive numbers"));
        if (!service.generate(batches, receipts, &why))
            return failed(why);
    }
    if (parser.isSet(addUser)) {
        NewUser user;
        user.userId = parser.value(addUser);
        const QString roleName = parser.value(role);
        if (roleName != QLatin1String("confirm") && roleName != QLatin1String("read"))
            return failed(QStringLiteral("--role must be confirm or read"));
        user.role = roleName == QLatin1String("confirm") ? Role::Confirm : Role::Read;
        user.officerId = parser.value(officer).toInt(&ok);
        if (!parser.isSet(officer) || !ok)
            return failed(QStringLiteral("--add-user needs --officer ID (a number)"));
        user.officerName = parser.value(officerName);
        user.trpId = parser.value(trp);
        user.trpDstrctId = parser.value(district);
        if (user.trpId.isEmpty() || user.trpDstrctId.isEmpty())
            return failed(QStringLiteral("--add-user needs --trp and --district"));
        if (!service.addUser(user, readPassword(), &why))
            return failed(why);
        qInfo().noquote() << "User" << user.userId << "saved with role" << roleName;
    }
    if (parser.isSet(revoke)) {
        const int ended = service.revoke(parser.value(revoke), &why);
        if (ended < 0)
            return failed(why);
        qInfo().noquote() << "Ended" << ended << "sessions of" << parser.value(revoke);
    }
    if (parser.isSet(unlock)) {
        const std::optional<bool> forgotten = service.unlock(parser.value(unlock), &why);
        if (!forgotten)
            return failed(why);
        qInfo().noquote() << (*forgotten ? "Unlocked sign-in as" : "No failed sign-ins to forget as")
                          << parser.value(unlock);
    }
    if (administered && !parser.isSet(listen))
        return 0;

    const QString where = parser.isSet(listen) ? parser.value(listen) : QStringLiteral("127.0.0.1:8765");
    const qsizetype colon = where.lastIndexOf(u':');
    const QHostAddress address(colon > 0 ? where.left(colon).remove(u'[').remove(u']') : QString());
    const int port = where.mid(colon + 1).toInt(&ok);
    if (colon <= 0 || address.isNull() || !ok || port < 0 || port > 65535)
        return failed(QStringLiteral("--listen needs ADDRESS:PORT, as in 127.0.0.1:8765"));

    if (service.database().schemaVersion(&why) != Database::latestVersion())
        return failed(
            QStringLiteral("The store %1 has no current schema; run with --init first%2")
                .arg(config->describe(), why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));

    Server server(service);
    server.setWorkerThreads(parser.value(workers).toInt());
    if (parser.isSet(tlsCert) != parser.isSet(tlsKey))
        return failed(QStringLiteral("--tls-cert and --tls-key go together"));
    if (parser.isSet(tlsCert) && !server.useTls(parser.value(tlsCert), parser.value(tlsKey), &why))
        return failed(why);
    if (!server.listen(address, quint16(port), &why))
        return failed(why);
    qInfo().noquote() << "Serving" << config->describe();
    return app.exec();
}
