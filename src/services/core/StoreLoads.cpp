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

void StoreLoads::add(QObject* owner, Stage stage, Load afterUnlock, Load afterImport)
{
    m_entries.append(Entry { owner, stage, std::move(afterUnlock), std::move(afterImport) });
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
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.stage < b.stage; });
    return entries;
}

QCoro::Task<> StoreLoads::loadAfterUnlock()
{
    m_entries.removeIf([](const Entry& entry) { return !entry.owner; });
    co_await runAll(living(), false);
}

QCoro::Task<> StoreLoads::reloadAfterImport()
{
    m_entries.removeIf([](const Entry& entry) { return !entry.owner; });
    co_await runAll(living(), true);
}

QCoro::Task<> StoreLoads::reloadAfterSync()
{
    m_entries.removeIf([](const Entry& entry) { return !entry.owner; });
    co_await runAll(living(), false);
}

QCoro::Task<> StoreLoads::reloadAreas()
{
    m_entries.removeIf([](const Entry& entry) { return !entry.owner; });
    QList<Entry> areas = living();
    areas.removeIf([](const Entry& entry) { return entry.stage != Stage::Areas && entry.stage != Stage::Later; });
    co_await runAll(areas, false);
}

// The entries are copies: a store may die while an earlier one loads, and the list
// may grow meanwhile.
QCoro::Task<> StoreLoads::runAll(QList<Entry> entries, bool afterImport)
{
    for (const Entry& entry : entries) {
        if (!entry.owner) {
            continue;
        }
        const Load& load = afterImport && entry.afterImport ? entry.afterImport : entry.afterUnlock;
        if (!load) {
            continue;
        }
        try {
            co_await load();
        } catch (const std::exception& error) {
            qCWarning(lcStoreLoads) << "A store failed to load:" << error.what();
        }
    }
}
