#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShowEvent>

#include "app/AppCommands.h"
#include "app/BackupOpening.h"
#include "app/ContentView.h"
#include "app/KeptKeyQuit.h"
#include "services/invitations/KeptInvitationKey.h"

MainWindow::MainWindow(AppEnvironment environment, RootServices services, QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main-window"));
    setWindowTitle(QStringLiteral("Quillbrook"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_content = new ContentView(environment, std::move(services), this);
    setCentralWidget(m_content);
    setMinimumSize(720, 600);
    resize(1200, 800);
    AppCommands::Dependencies commands;
    commands.editAccess = environment.access;
    commands.updates = environment.updates;
    commands.shareCenter = environment.shareCenter;
    commands.sync = environment.sync;
    commands.notifications = environment.notifications;
    commands.auth = environment.auth;
    commands.hasTransferPane = []() { return true; };
    commands.quit = [this, quit = environment.quit]() {
        KeptKeyQuit::quitUnlessKept(this, KeptInvitationKey::shared(), [this, quit]() {
            m_quitConfirmed = true;
            if (quit) {
                quit();
            } else {
                QCoreApplication::quit();
            }
        });
    };
    new AppCommands(this, *environment.courses, std::move(commands));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    WindowPresence::shared().setMainWindowOpen(true);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_quitConfirmed && KeptInvitationKey::shared().isWaiting()) {
        // Closing quits: a key kept in memory would go with it.
        event->ignore();
        KeptKeyQuit::quitUnlessKept(this, KeptInvitationKey::shared(), [this]() {
            m_quitConfirmed = true;
            close();
        });
        return;
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        WindowPresence::shared().setMainWindowOpen(false);
        Q_EMIT closed();
    }
}
