/*
 * Keeps the load functions of the stores and runs them one after another for a given occasion.
 * Each public load drops the entries whose owner has died, takes a sorted copy of the rest, whole
 * or limited to the areas, and hands it to runAll with the occasion that selects the function. An
 * entry's owner is a QPointer, which turns null when the store is destroyed, so stores need not
 * unregister.
 */
#include "services/core/StoreLoads.h"

#include <algorithm>
#include <exception>

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcStoreLoads, "org.quillbrook.Quillbrook.stores")

} // namespace

StoreLoads& StoreLoads::shared()
{
    static StoreLoads* loads = new StoreLoads();
    return *loads;
}

StoreLoads::StoreLoads(QObject* parent)
    : QObject(parent)
{
}

void StoreLoads::add(QObject* owner, Stage stage, Load afterUnlock, Load afterImport, Load afterYearChange)
{
    m_entries.append(
        Entry { owner, stage, std::move(afterUnlock), std::move(afterImport), std::move(afterYearChange) });
}

int StoreLoads::count() const
{
    return static_cast<int>(living().size());
}

QList<StoreLoads::Entry> StoreLoads::living() const
{
    QList<Entry> entries;
    for (const Entry& entry : m_entries) {
        if (entry.owner) {
            entries.append(entry);
        }
    }
    // The stage order is the enum's order, and a stable sort keeps registration order within a
    // stage: Later, Areas A, Options, Areas B becomes Options, A, B, Later.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.stage < b.stage; });
    return entries;
}

QCoro::Task<> StoreLoads::loadAfterUnlock()
{
    m_entries.removeIf([](const Entry& entry) { return !entry.owner; });
    co_await runAll(living(), Occasion::Unlock);
}

QCoro::Task<> StoreLoads::reloadAfterImport()
{
    m_entries.removeIf([](const Entry& entry) { return !entry.owner; });
    co_await runAll(living(), Occasion::Import);
}

QCoro::Task<> StoreLoads::reloadAfterSync()
{
    m_entries.removeIf([](const Entry& entry) { return !entry.owner; });
    co_await runAll(living(), Occasion::Unlock);
}

QList<StoreLoads::Entry> StoreLoads::areas() const
{
    QList<Entry> entries = living();
    entries.removeIf([](const Entry& entry) { return entry.stage != Stage::Areas && entry.stage != Stage::Later; });
    return entries;
}

QCoro::Task<> StoreLoads::reloadAreas()
{
    m_entries.removeIf([](const Entry& entry) { return !entry.owner; });
    co_await runAll(areas(), Occasion::Unlock);
}

QCoro::Task<> StoreLoads::reloadAfterYearChange()
{
    m_entries.removeIf([](const Entry& entry) { return !entry.owner; });
    co_await runAll(areas(), Occasion::YearChange);
}

// The entries are copies: a store may die while an earlier one loads, and the list
// may grow meanwhile.
QCoro::Task<> StoreLoads::runAll(QList<Entry> entries, Occasion occasion)
{
    for (const Entry& entry : entries) {
        if (!entry.owner) {
            continue;
        }
        const Load& special = occasion == Occasion::Import ? entry.afterImport
            : occasion == Occasion::YearChange             ? entry.afterYearChange
                                                           : entry.afterUnlock;
        // An occasion without its own load falls back to the unlock load, which may be empty too.
        // These references point into the entries parameter, which the coroutine frame keeps alive
        // across the await.
        const Load& load = special ? special : entry.afterUnlock;
        if (!load) {
            continue;
        }
        try {
            // Awaiting here makes each load finish before the next starts, so areas can rely on
            // the years already read.
            co_await load();
        } catch (const std::exception& error) {
            qCWarning(lcStoreLoads) << "A store failed to load:" << error.what();
        }
    }
}
