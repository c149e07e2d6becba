#pragma once

#include <QObject>

class DatabaseService;

// What every feature store shares: it lives on the main thread, holds the database
// service, and starts empty (creating it reads nothing).
class StoreBase : public QObject
{
    Q_OBJECT

public:
    explicit StoreBase(DatabaseService& database, QObject* parent = nullptr)
        : QObject(parent)
        , m_database(database)
    {
    }

    DatabaseService& database() const { return m_database; }
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    void loadingChanged(bool loading);

protected:
    void setLoading(bool loading)
    {
        if (m_loading != loading) {
            m_loading = loading;
            Q_EMIT loadingChanged(loading);
        }
    }

private:
    DatabaseService& m_database;
    bool m_loading = false;
};
