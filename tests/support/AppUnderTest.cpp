#include "support/AppUnderTest.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/QuillbrookApp.h"
#include "services/auth/AuthenticationService.h"
#include "services/backup/RestoreService.h"
#include "services/core/DatabaseService.h"
#include "services/programme/YearService.h"
#include "support/FakeOwnerAuthenticator.h"
#include "support/MemorySecretStore.h"

namespace {

QCoro::Task<std::optional<BackupService::ScheduledBackupFailure>> noScheduledFailure()
{
    co_return std::nullopt;
}

} // namespace

namespace AppUnderTest {

bool copySchool(const QString& source)
{
    // Closed first so that no open connection is using the files while they are replaced.
    DatabaseService::shared().close();
    const QString target = DatabaseService::shared().databasePath();
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        return false;
    }
    for (const char* suffix : { "", "-wal", "-shm" }) {
        // QFile::copy does not overwrite, so the old file has to go. Removing it even when the
        // source has no such file keeps an old log from being paired with the new database.
        QFile::remove(target + QLatin1String(suffix));
        const QString from = source + QLatin1String(suffix);
        if (QFile::exists(from) && !QFile::copy(from, target + QLatin1String(suffix))) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<AuthenticationService> lockWithPassword(const QString& password, Settings* settings)
{
    auto store = std::make_shared<MemorySecretStore>();
    // A fixed salt makes the stored value repeatable. Base64 text contains no colon, so the first
    // colon ends the salt; the hash is computed from this text, not from the raw bytes.
    const QString salt = QString::fromLatin1(QByteArray(32, 's').toBase64());
    store->setItem(QString::fromLatin1(AuthenticationService::keychainService),
        QString::fromLatin1(AuthenticationService::keychainAccount),
        (salt + QLatin1Char(':') + AuthenticationService::hashPassword(password, salt)).toUtf8());
    AuthenticationService::Dependencies deps;
    deps.secrets = store;
    deps.owner = std::make_shared<FakeOwnerAuthenticator>();
    deps.settings = settings;
    return std::make_unique<AuthenticationService>(deps);
}

std::unique_ptr<QuillbrookApp> started(AuthenticationService* auth, Settings* settings)
{
    RootServices root;
    root.checkScheduledBackup = [](std::function<void()>) { return noScheduledFailure(); };
    root.restore = std::make_shared<RestoreService>();
    root.presentRestoreSheet = [](QWidget*, const RestoreCandidate&, std::function<void()>) {};
    root.presentJoinSheet = [](QWidget*, const InvitationSheetRequest&, std::function<void()>) {};
    QuillbrookApp::Services services;
    services.auth = auth;
    services.years = &YearService::shared();
    services.settings = settings;
    services.root = root;
    // An empty callback, so that a quit request cannot end the test process.
    services.quit = []() {};
    auto app = std::make_unique<QuillbrookApp>(services);
    app->start();
    return app;
}

} // namespace AppUnderTest
