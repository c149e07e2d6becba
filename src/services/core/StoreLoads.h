#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>

// The loads that fill the stores once the application is unlocked, again after an
// import or a synchronisation round that changed data, and after a change of year
// (what depends on the year alone). Each store registers its own
// when it is made; the registration ends with the store. The root view only asks for
// all of them, so a new area adds no line there.
class StoreLoads : public QObject
{
    Q_OBJECT

public:
    using Load = std::function<QCoro::Task<>()>;

    // When a load runs: the options, then the years, then the areas' stores, which
    // read the current year, then what a store reads that no screen needs to show its
    // content (marks drawn over a list already shown), so that it never holds the
    // other areas' reads back in the queue.
    enum class Stage {
        Options,
        Years,
        Areas,
        Later,
    };

    static StoreLoads& shared();

    explicit StoreLoads(QObject* parent = nullptr);

    // `afterImport` and `afterYearChange` may be empty: the unlock load then runs again.
    void add(QObject* owner, Stage stage, Load afterUnlock, Load afterImport = {}, Load afterYearChange = {});
    int count() const;

    // Every living store's load, by stage and then in the order of registration. A
    // failing load is logged by its store; the others still run.
    QCoro::Task<> loadAfterUnlock();
    QCoro::Task<> reloadAfterImport();
    // After a round that changed data: the unlock loads of every stage again, since the
    // round may have brought options and years as well as the areas' records.
    QCoro::Task<> reloadAfterSync();
    // The unlock loads of the areas' stores alone (and their later loads), for the year
    // on screen (after a year created or deleted); options and years are not read.
    QCoro::Task<> reloadAreas();
    // After the year on screen changed and nothing else did: each area's store reads
    // what depends on the year and keeps the rest (its year-change load, else its unlock
    // load), then the later loads.
    QCoro::Task<> reloadAfterYearChange();

private:
    struct Entry
    {
        QPointer<QObject> owner;
        Stage stage;
        Load afterUnlock;
        Load afterImport;
        Load afterYearChange;
    };

    enum class Occasion {
        Unlock,
        Import,
        YearChange,
    };

    QList<Entry> living() const;
    QList<Entry> areas() const;
    static QCoro::Task<> runAll(QList<Entry> entries, Occasion occasion);

    QList<Entry> m_entries;
};
