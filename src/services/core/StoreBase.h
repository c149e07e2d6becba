#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>

#include "services/core/StoreLoads.h"

class DatabaseService;

// What every feature store shares: it lives on the main thread, holds the database
// service, and starts empty (creating it reads nothing). It registers its loads: the
// root view runs them once the application is unlocked, again after an import, and
// after a change of year.
class StoreBase : public QObject
{
    Q_OBJECT

public:
    explicit StoreBase(DatabaseService& database, QObject* parent = nullptr, StoreLoads& loads = StoreLoads::shared())
        : QObject(parent)
        , m_database(database)
    {
        loads.add(
            this,
            StoreLoads::Stage::Areas,
            [this]() { return loadAfterUnlock(); },
            [this]() { return reloadAfterImport(); },
            [this]() { return reloadAfterYearChange(); });
    }

    DatabaseService& database() const { return m_database; }
    bool isLoading() const { return m_loading; }

    // What the store reads once the application is unlocked; nothing by default.
    virtual QCoro::Task<> loadAfterUnlock() { co_return; }
    // What it reads again after an import; the unlock load by default.
    virtual QCoro::Task<> reloadAfterImport() { return loadAfterUnlock(); }
    // What it reads again when the year on screen changed and nothing else did: what
    // depends on the year; the unlock load by default. It must leave the store as the
    // unlock load on that year would.
    virtual QCoro::Task<> reloadAfterYearChange() { return loadAfterUnlock(); }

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
