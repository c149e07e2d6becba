#include "services/dashboard/DashboardStatsLoader.h"

#include "db/Database.h"

DashboardStatsLoader::Factory DashboardStatsLoader::over(QueueSource queue)
{
    return [queue](QObject* parent) { return new DashboardStatsLoader(queue, parent); };
}

DashboardStatsLoader::DashboardStatsLoader(QueueSource queue, QObject* parent)
    : QObject(parent)
    , m_queue(std::move(queue))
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
    DashboardStats result;
    try {
        result = co_await m_queue().read([year = *yearId, statsPeriod, range, filter](Database& db) {
            return DashboardStatsRead::read(db, year, statsPeriod, range, filter);
        });
    } catch (const std::exception&) {
        // A failed read shows the empty figures; nothing is reported.
        result = DashboardStats();
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_stats = std::move(result);
    m_loading = false;
    m_hasLoaded = true;
    Q_EMIT changed();
}
