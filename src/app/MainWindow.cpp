/*
 * Sets up the main window around its content and menus, and turns closing it into a request to
 * quit. The menu's quit and the close event share one choice: the application's own quit when the
 * environment gives one, otherwise the question about a kept key. Showing and an accepted close
 * keep the shared window presence up to date.
 */
#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShowEvent>

#include "app/AppCommands.h"
#include "app/BackupOpening.h"
#include "app/ContentView.h"
#include "app/KeptKeyQuit.h"
#include "services/invitations/KeptInvitationKey.h"
#include "views/widgets/ApplicationQuit.h"
#include "views/widgets/FormChanges.h"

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
    // A constant yes: this window does not make the pane depend on any state.
    commands.hasTransferPane = []() { return true; };
    m_quit = environment.quit;
    commands.quit = [this]() {
        if (m_quit) {
            m_quit(); // the end of the run asks what must be asked
        } else {
            KeptKeyQuit::quitUnlessKept(this, KeptInvitationKey::shared(), []() { QCoreApplication::quit(); });
        }
    };
    // The courses store is dereferenced, so the environment must hold one.
    new AppCommands(this, *environment.courses, std::move(commands));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    WindowPresence::shared().setMainWindowOpen(true);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing quits: with an invitation key not saved, or a form with changes, the end of
    // the run asks first, and closes this window itself once the user goes on.
    const bool asks = KeptInvitationKey::shared().isWaiting() || !FormChanges::shared().formsWithChanges().isEmpty();
    // An ending run has already asked, so its close passes straight through.
    if (!ApplicationQuit::isEnding() && !m_quitConfirmed && asks) {
        event->ignore();
        if (m_quit) {
            m_quit();
        } else {
            KeptKeyQuit::quitUnlessKept(this, KeptInvitationKey::shared(), [this]() {
                // Set before `close()`, which comes back to this handler while the key is still
                // waiting; without the flag the question would be asked again.
                m_quitConfirmed = true;
                close();
            });
        }
        return;
    }
    QMainWindow::closeEvent(event);
    // The base handler may refuse the event; presence and `closed` change only for a close that
    // goes ahead.
    if (event->isAccepted()) {
        WindowPresence::shared().setMainWindowOpen(false);
        Q_EMIT closed();
    }
}
