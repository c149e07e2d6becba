#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>

class AuthenticationService;
class DatabaseService;
class QWidget;

// The start-up of a root view: the database is set up, then the lock initialised. A
// secret store that cannot be read (other than "no such item") keeps the lock shut,
// and an alert over the host offers to try again or to quit.
class RootStartup : public QObject
{
    Q_OBJECT

public:
    RootStartup(QWidget* host, DatabaseService& database, AuthenticationService& auth);

    // Returns after the lock's first initialisation; a failed one leaves its alert on
    // screen.
    QCoro::Task<> run();

private:
    QCoro::Task<> initializeLock();

    QWidget* m_host;
    DatabaseService& m_database;
    AuthenticationService& m_auth;
};
