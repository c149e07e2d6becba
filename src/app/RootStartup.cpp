/*
 * Runs the start-up in two awaited steps: the database first, then the lock. Each step takes a
 * ticket before it suspends and asks it afterwards whether this object still exists. An unreadable
 * secret ends in an alert whose buttons start the lock step again or quit.
 */
#include "app/RootStartup.h"

#include <optional>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "platform/AppError.h"
#include "services/auth/AuthenticationService.h"
#include "services/core/DatabaseService.h"
#include "services/core/LoadGuard.h"
#include "views/widgets/MessageBoxes.h"

RootStartup::RootStartup(QWidget* host, DatabaseService& database, AuthenticationService& auth)
    : QObject(host)
    , m_host(host)
    , m_database(database)
    , m_auth(auth)
{
}

QCoro::Task<> RootStartup::run()
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    DatabaseService* database = &m_database;
    co_await database->setup();
    if (!alive.ownerAlive()) {
        co_return;
    }
    co_await initializeLock();
}

QCoro::Task<> RootStartup::initializeLock()
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    AuthenticationService* auth = &m_auth;
    std::optional<QString> failure;
    try {
        co_await auth->initialize();
    } catch (const AppError& error) {
        failure = error.message();
    }
    // Success needs nothing more. With the owner gone, m_host may no longer be read, so the
    // failure is dropped without an alert.
    if (!failure || !alive.ownerAlive()) {
        co_return;
    }
    MessageBoxes::Request request;
    request.title = QStringLiteral("Mot de passe maître illisible");
    request.message = *failure;
    request.icon = QMessageBox::Critical;
    request.buttons = { { QStringLiteral("Réessayer"), QMessageBox::AcceptRole },
        { QStringLiteral("Quitter"), QMessageBox::DestructiveRole } };
    // The answer arrives after this coroutine and its ticket have ended, so the callback needs a
    // guard of its own.
    const QPointer<RootStartup> self(this);
    MessageBoxes::open(m_host, request, [self](QMessageBox::ButtonRole role) {
        if (!self) {
            return;
        }
        if (role == QMessageBox::AcceptRole) {
            // Only the lock step is repeated, as the database is already set up; another failure
            // opens a new alert.
            self->initializeLock();
        } else {
            QApplication::quit();
        }
    });
}
