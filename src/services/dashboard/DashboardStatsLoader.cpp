#include "services/dashboard/DashboardStatsLoader.h"

#include "db/Database.h"

DashboardStatsLoader::Factory DashboardStatsLoader::over(QueueSource queue)
{
    auto memo = std::make_shared<Memo>();
    return [queue, memo](QObject* parent) { return new DashboardStatsLoader(queue, parent, memo); };
}

DashboardStatsLoader::DashboardStatsLoader(QueueSource queue, QObject* parent, std::shared_ptr<Memo> memo)
    : QObject(parent)
    , m_queue(std::move(queue))
    , m_memo(std::move(memo))
{
}

QCoro::Task<> DashboardStatsLoader::load(
    std::optional<QString> yearId, QString statsPeriod, std::optional<DashboardRange> range, OptionFilter filter)
{
    const LoadGuard::Ticket ticket = m_loads.begin(this);
    if (!yearId) {
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    m_loading = true;
    Q_EMIT changed();
    const QString key = DashboardStatsRead::loadKey(yearId, filter.active(), statsPeriod, range);
    std::optional<Stamped<DashboardStats>> read;
    try {
        read = co_await m_queue().read(
            [year = *yearId, statsPeriod, range, filter, known = m_memo->stampFor(key)](Database& db) {
                return readStamped(
                    db, known, [&]() { return DashboardStatsRead::read(db, year, statsPeriod, range, filter); });
            });
    } catch (const std::exception&) {
        // A failed read shows the empty figures; nothing is reported.
        read.reset();
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    DashboardStats result
        = read ? m_memo->settle(key, std::move(*read)).value_or(DashboardStats {}) : DashboardStats {};
    m_stats = std::move(result);
    m_loading = false;
    m_hasLoaded = true;
    Q_EMIT changed();
}
