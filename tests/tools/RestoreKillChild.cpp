// Restores an archive into a data folder the way the application does (safety backup,
// close, install), for the test that ends it at random moments.
// Usage: restore-kill-child <data folder> <archive> <backup folder> <settings file>
//        restore-kill-child --unpack <archive> <empty folder>   (the unpacking alone, timed)
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "platform/Settings.h"
#include "services/backup/BackupService.h"
#include "services/backup/RestoreService.h"
#include "services/core/DatabaseService.h"

namespace {

QCoro::Task<> run(QStringList args, int* status)
{
    Settings settings(args.at(3));
    settings.setString(BackupService::destinationBookmarkKey(), args.at(2));
    DatabaseService database(args.at(0) + QStringLiteral("/quillbrook.db"));
    co_await database.setup();
    RestoreEnvironment env;
    env.settings = &settings;
    env.database = &database;
    env.applicationFolder = args.at(0);
    env.relaunch = []() {};
    QElapsedTimer clock;
    clock.start();
    try {
        RestoreService service(env);
        const RestoreCandidate candidate = service.prepare(QUrl::fromLocalFile(args.at(1)));
        std::printf("prepared in %lld ms\n", static_cast<long long>(clock.elapsed()));
        co_await RestoreService::restore(candidate, env);
        std::printf("restored in %lld ms\n", static_cast<long long>(clock.elapsed()));
        *status = 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        *status = 1;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args.at(0) == QLatin1String("--unpack")) {
        QElapsedTimer clock;
        clock.start();
        BackupArchiveReader::unpack(args.at(1), args.at(2));
        std::printf("unpacked in %lld ms\n", static_cast<long long>(clock.elapsed()));
        return 0;
    }
    if (args.size() != 4) {
        return 2;
    }
    int status = 3;
    QTimer::singleShot(0, &app, [args, &status]() { run(args, &status).then([]() { QCoreApplication::quit(); }); });
    app.exec();
    return status;
}
