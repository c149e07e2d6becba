#include <QApplication>
#include <QDir>
#include <QIcon>

#include "app/BackupOpening.h"
#include "app/QtTranslations.h"
#include "app/QuillbrookApp.h"
#include "app/SingleInstance.h"
#include "platform/MemoryTuning.h"
#include "platform/auth/OwnerAuthenticator.h"
#include "services/auth/AuthenticationService.h"
#include "views/auth/OwnerPasswordDialog.h"

int main(int argc, char* argv[])
{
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

    // The owner check asks for the session password in our own dialog.
    AuthenticationService::Dependencies auth;
    auth.owner = std::make_shared<PamOwnerAuthenticator>(
        [](QString reason) { return OwnerPasswordDialog::ask(QApplication::activeWindow(), std::move(reason)); });
    AuthenticationService::setSharedDependencies(std::move(auth));

    QuillbrookApp quillbrook;
    QObject::connect(&instance, &SingleInstance::urlsReceived, &quillbrook, [&quillbrook](const QList<QUrl>& urls) {
        if (urls.isEmpty()) {
            quillbrook.activate();
        } else {
            quillbrook.handleOpenedUrls(urls);
        }
    });
    quillbrook.start();
    if (!opened.isEmpty()) {
        ExternalOpen::shared().handle(opened);
    }
    return app.exec();
}
