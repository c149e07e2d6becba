#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QIcon>
#include <QProcess>
#include <QTimer>

#include "app/BackupOpening.h"
#include "app/EndOfRun.h"
#include "app/QtTranslations.h"
#include "app/QuillbrookApp.h"
#include "app/Relaunch.h"
#include "app/SingleInstance.h"
#include "platform/AppError.h"
#include "platform/AppPaths.h"
#include "platform/MemoryTuning.h"
#include "platform/PrivateFiles.h"
#include "platform/Settings.h"
#include "platform/auth/OwnerAuthenticator.h"
#include "services/auth/AuthenticationService.h"
#include "services/backup/BackupActivity.h"
#include "services/backup/BackupService.h"
#include "services/backup/RestoreService.h"
#include "services/core/DatabaseService.h"
#include "services/core/LongWrites.h"
#include "services/updates/UpdateService.h"
#include "views/auth/OwnerPasswordDialog.h"
#include "views/widgets/ApplicationQuit.h"
#include "views/widgets/MessageBoxes.h"

int main(int argc, char* argv[])
{
    const QDateTime startedAt = QDateTime::currentDateTime();
    MemoryTuning::keepHeapForLargeReads();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillbrook"));
    QApplication::setApplicationName(QStringLiteral("Quillbrook"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillbrook"));
    QApplication::setDesktopFileName(QStringLiteral("org.quillbrook.Quillbrook"));
    QtTranslations::installFrench(app);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.quillbrook.Quillbrook"),
        QIcon(QStringLiteral(":/packaging/org.quillbrook.Quillbrook.svg"))));

    // A second launch hands what it was asked to open to the running one and stops.
    const QList<QUrl> opened
        = SingleInstance::urlsFromArguments(QCoreApplication::arguments().mid(1), QDir::currentPath());
    SingleInstance instance;
    if (instance.start(opened) == SingleInstance::Role::Second) {
        return 0;
    }

    // A restore cut short by the end of an earlier run is finished or undone before the
    // database opens, so that it finds either the previous data or the restored data.
    std::optional<QString> recoveryFailure;
    try {
        recoveryFailure = RestoreService::recoverInterrupted(AppPaths::dataFolder(), startedAt);
    } catch (const std::exception& error) {
        recoveryFailure = RestoreService::recoveryFailureNotice(AppPaths::dataFolder(), error);
    }
    // A restore relaunches this program: the new instance must find no one listening.
    RestoreService::setDefaultRelaunch([&instance]() { Relaunch::relaunch(instance); });

    // What a backup cut short by the end of an earlier run left behind (its work folder
    // and its partial archive) goes before this run can start one.
    BackupService::removeStaleWork(startedAt, { UpdateService::preUpdateBackupFolder() });
    // An earlier version left the data folder readable by every account of the computer.
    PrivateFiles::tightenTree(AppPaths::dataFolder());

    // What an earlier run left unfinished (an import cut short, a restore not installed)
    // is said in one line each; this run leaves its own notes in the same place.
    const QStringList unfinished = LongWrites::takeNotes(AppPaths::dataFolder());
    LongWrites::shared().setNotesFolder(AppPaths::dataFolder());

    // The owner check asks for the session password in our own dialog.
    AuthenticationService::Dependencies auth;
    auth.owner = std::make_shared<PamOwnerAuthenticator>(
        [](QString reason) { return OwnerPasswordDialog::ask(QApplication::activeWindow(), std::move(reason)); });
    AuthenticationService::setSharedDependencies(std::move(auth));

    int code = 0;
    {
        QuillbrookApp quillbrook;
        QObject::connect(&instance, &SingleInstance::urlsReceived, &quillbrook, [&quillbrook](const QList<QUrl>& urls) {
            if (urls.isEmpty()) {
                quillbrook.activate();
            } else {
                quillbrook.handleOpenedUrls(urls);
            }
        });
        quillbrook.start();
        // A logout or a shutdown ends the run as "Quitter" does: nothing typed is lost.
        quillbrook.watchTerminationSignals();
        // What the start found wrong, said once the window stands.
        const auto notice = [&quillbrook](const QString& title, const QString& message, const QString& id) {
            QTimer::singleShot(0, &quillbrook, [title, message, id]() {
                MessageBoxes::open(QApplication::activeWindow(),
                    { title, message, { { QStringLiteral("OK"), QMessageBox::AcceptRole, id } }, QMessageBox::Warning },
                    {});
            });
        };
        if (recoveryFailure) {
            notice(QStringLiteral("Restauration inachevée"), *recoveryFailure, QStringLiteral("restore.unfinished.ok"));
        }
        if (!unfinished.isEmpty()) {
            notice(QStringLiteral("Travail inachevé à la dernière fermeture"),
                unfinished.join(QLatin1Char('\n')),
                QStringLiteral("app.unfinished.ok"));
        }
        if (const std::optional<QString> damaged = Settings::shared().takeDamageNotice()) {
            notice(QStringLiteral("Réglages réinitialisés"), *damaged, QStringLiteral("settings.damaged.ok"));
        }
        if (const std::optional<QString> unwritable = Settings::shared().unwritableNotice()) {
            notice(QStringLiteral("Réglages non enregistrés"), *unwritable, QStringLiteral("settings.unwritable.ok"));
        }
        if (!opened.isEmpty()) {
            ExternalOpen::shared().handle(opened);
        }
        code = app.exec();
    }
    EndOfRun::finish(DatabaseService::shared(), AppPaths::dataFolder());
    if (BackupActivity::shared().hasStopped() || LongWrites::leavingCount() > 0) {
        // A backup stopped on a folder that no longer answers may still hold its worker
        // in a write, a restore's check its worker in the archive: the process ends
        // without waiting for the thread pool.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
