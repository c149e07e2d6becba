#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "app/AppCommands.h"
#include "app/BackupOpening.h"
#include "app/ContentView.h"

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
    commands.quit = environment.quit;
    new AppCommands(this, *environment.courses, std::move(commands));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    WindowPresence::shared().setMainWindowOpen(true);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        WindowPresence::shared().setMainWindowOpen(false);
        Q_EMIT closed();
    }
}
