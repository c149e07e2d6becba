/*
 * Keeps the table of options and the in-memory `BranchCatalog` in step. An edit passes `gate`,
 * runs as a single write job and then calls `load`, which refreshes the catalogue, raises the
 * revision if the content differs and hands the numbers to `ActiveOptions`. Checks that depend on
 * the table's current rows are made inside the write job, and a `Failure` thrown there precedes
 * the job's first change.
 */
#include "services/programme/Branches.h"

#include <algorithm>

#include <QMutexLocker>
#include <QPointer>

#include "db/Database.h"
#include "db/Record.h"
#include "models/programme/BranchCatalog.h"
#include "platform/DateTexts.h"
#include "platform/Uuid.h"
#include "services/core/StoreLoads.h"

Branches& Branches::shared()
{
    static Branches* instance = new Branches();
    return *instance;
}

Branches::Branches(QueueSource queue, EditAccess& access, ActiveOptions& activeOptions, QObject* parent)
    : QObject(parent)
    , m_queue(std::move(queue))
    , m_access(access)
    , m_activeOptions(activeOptions)
{
    // Both callbacks hold a bare `this`, so they may run only while the store exists.
    StoreLoads::shared().add(
        this, StoreLoads::Stage::Options, [this]() { return load(); }, [this]() { return reloadAfterImport(); });
}

// An import may bring other options: the active ones start again from the defaults.
QCoro::Task<> Branches::reloadAfterImport()
{
    m_activeOptions.reloadFromDefaults();
    co_await load();
}

// Asks for no order; callers that need one apply `BranchCatalog::inCatalogOrder`.
QList<BranchInfo> Branches::fetchAll(Database& db)
{
    return Records::fetchAll<BranchInfo>(
        db, QStringLiteral("SELECT id, number, label, code, color, sort_order, archived_at FROM branches"));
}

// Only a valid result of 0 means unused, so a missing value counts as in use and blocks the
// deletion. `course_branches.branch_id` is compared with the option's number, not its text id.
bool Branches::isInUse(Database& db, int number)
{
    const QVariant v
        = db.fetchValue(QStringLiteral("SELECT EXISTS (SELECT 1 FROM students WHERE branch = ?1)\n"
                                       "    OR EXISTS (SELECT 1 FROM teaching_units WHERE branch = ?1)\n"
                                       "    OR EXISTS (SELECT 1 FROM course_branches WHERE branch_id = ?1)"),
            { number });
    return !(v.isValid() && v.toLongLong() == 0);
}

// No record id means a creation. Callers run this first, so a refusal comes before any write is
// queued.
void Branches::gate(const std::optional<QString>& recordId) const
{
    if (!m_access.canEditShared(QStringLiteral("branches"), recordId)) {
        throw Failure(QStringLiteral("Les options sont définies par l'administrateur de l'établissement."));
    }
}

QCoro::Task<> Branches::load()
{
    // The store may be destroyed while the read is awaited; members are touched afterwards only if
    // this pointer is still set.
    QPointer<Branches> self(this);
    QList<BranchInfo> rows;
    try {
        auto job = [](Database& db) { return fetchAll(db); };
        rows = co_await m_queue().read(job);
    } catch (...) {
        // A failed read leaves the catalogue, the revision and the list of known options as they
        // were.
        co_return;
    }
    if (!self) {
        co_return;
    }
    BranchCatalog& catalog = BranchCatalog::current();
    // Both sides are in catalogue order, so the order in which the database returns rows does not
    // count as a change.
    if (BranchCatalog::inCatalogOrder(rows) != catalog.sorted()) {
        {
            // The inner block releases the lock before the signal, so a slot that reads the
            // catalogue does not find it held by this function.
            QMutexLocker locker(&catalog.lock());
            catalog.store(rows);
        }
        ++m_revision;
        Q_EMIT revisionChanged(m_revision);
    }
    QList<int> numbers;
    for (const BranchInfo& info : catalog.sorted()) {
        numbers.append(info.number);
    }
    // Runs even when the catalogue did not change, because the stored choices may have. It comes
    // after the store so that it works with the new options.
    m_activeOptions.applyCatalog(numbers);
}

QCoro::Task<> Branches::save(BranchInfo info, std::optional<int> position)
{
    gate(info.id.isEmpty() ? std::nullopt : std::optional<QString>(info.id));
    const QString label = BranchCatalog::normalizedLabel(info.label);
    const QString code = BranchCatalog::normalizedCode(info.code);
    const bool isNew = info.id.isEmpty();
    const QString id = isNew ? Uuid::generate() : info.id;

    auto job1 = [info, label, code, isNew, id, position](Database& db) {
        // Read inside the write job, so the number, the place and the validation rest on the table
        // itself and not on a catalogue that may be behind.
        const QList<BranchInfo> rows = fetchAll(db);
        int number = 0;
        int sortOrder = 0;
        if (isNew) {
            number = BranchCatalog::nextNumber(rows);
            // A new option goes last: orders 1, 2 and 5 give 6, and an empty table gives 1.
            for (const BranchInfo& row : rows) {
                sortOrder = std::max(sortOrder, row.sortOrder);
            }
            sortOrder += 1;
        } else {
            const auto it = std::find_if(rows.begin(), rows.end(), [&](const BranchInfo& r) { return r.id == id; });
            if (it == rows.end()) {
                throw Failure(QStringLiteral("Cette option n'existe plus."));
            }
            // An edit takes the number and the order from the stored row; those in `info` are
            // ignored.
            number = it->number;
            sortOrder = it->sortOrder;
        }
        if (const auto message = BranchCatalog::validate(label, code, number, rows)) {
            throw Failure(*message);
        }
        if (isNew) {
            db.execute(QStringLiteral("INSERT INTO branches (id, number, label, code, color, sort_order, archived_at)\n"
                                      "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                { id,
                    number,
                    label,
                    code,
                    info.color,
                    sortOrder,
                    info.archivedAt ? QVariant(*info.archivedAt) : QVariant() });
        } else {
            // The archive date is not written here; `archive` and `reactivate` change it.
            db.execute(QStringLiteral("UPDATE branches SET label = ?, code = ?, color = ? WHERE id = ?"),
                { label, code, info.color, id });
        }
        // Moving C to place 0 in A, B, C gives C, A, B with orders 1, 2, 3. A place past the end
        // is held to the end. `rows` dates from before the insert, so a new option is not in it
        // and is added as `self`.
        if (position) {
            QList<BranchInfo> others;
            for (const BranchInfo& row : BranchCatalog::inCatalogOrder(rows)) {
                if (row.id != id) {
                    others.append(row);
                }
            }
            // Only the id and the order of this entry are read below, so its empty archive date
            // reaches no row.
            BranchInfo self { id, number, label, code, info.color, sortOrder, std::nullopt };
            const qsizetype at = std::clamp<qsizetype>(*position, 0, others.size());
            others.insert(at, self);
            for (qsizetype i = 0; i < others.size(); ++i) {
                const int wanted = int(i + 1);
                // Rows already at their place are not written.
                if (others.at(i).sortOrder != wanted) {
                    db.execute(
                        QStringLiteral("UPDATE branches SET sort_order = ? WHERE id = ?"), { wanted, others.at(i).id });
                }
            }
        }
    };
    co_await m_queue().write(job1);
    co_await load();
}

QCoro::Task<> Branches::archive(int number)
{
    gate(BranchCatalog::current().info(number).id);
    const QString day = DateTexts::today();
    auto job2 = [day, number](Database& db) {
        // The condition on `archived_at` keeps the first date when the option is archived twice.
        db.execute(QStringLiteral("UPDATE branches SET archived_at = ? WHERE number = ? AND archived_at IS NULL"),
            { day, number });
    };
    co_await m_queue().write(job2);
    co_await load();
}

QCoro::Task<> Branches::reactivate(int number)
{
    gate(BranchCatalog::current().info(number).id);
    auto job3 = [number](Database& db) {
        db.execute(
            QStringLiteral("UPDATE branches SET archived_at = NULL WHERE number = ? AND archived_at IS NOT NULL"),
            { number });
    };
    co_await m_queue().write(job3);
    co_await load();
}

// The use check and the deletions share one job. Students, teaching units and course links block
// the removal, while the option's per-year groups and settings are deleted with it.
QCoro::Task<> Branches::remove(int number)
{
    gate(BranchCatalog::current().info(number).id);
    auto job4 = [number](Database& db) {
        if (isInUse(db, number)) {
            throw Failure(
                QStringLiteral("Cette option est utilisée : elle ne peut pas être supprimée. Archivez-la plutôt."));
        }
        db.execute(QStringLiteral("DELETE FROM year_level_groups WHERE branch = ?"), { number });
        db.execute(QStringLiteral("DELETE FROM year_branch_settings WHERE branch = ?"), { number });
        db.execute(QStringLiteral("DELETE FROM branches WHERE number = ?"), { number });
    };
    co_await m_queue().write(job4);
    co_await load();
}

QCoro::Task<bool> Branches::isInUse(int number)
{
    try {
        auto job5 = [number](Database& db) { return isInUse(db, number); };
        co_return co_await m_queue().read(job5);
    } catch (...) {
        // When the answer cannot be read, the option is reported as used, the answer that
        // discourages a deletion.
        co_return true;
    }
}
