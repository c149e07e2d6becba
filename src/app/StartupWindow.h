#pragma once

#include <QMainWindow>

class DatabaseService;
class QLabel;

// The plain main window shown while the application shell is not built: it says
// whether the database is ready or why it could not be opened.
class StartupWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit StartupWindow(DatabaseService& database, QWidget* parent = nullptr);

private:
    void onDatabaseStateChanged();

    DatabaseService& m_database;
    QLabel* m_status = nullptr;
};
