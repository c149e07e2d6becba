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
    return read(std::move(yearId), std::move(statsPeriod), std::move(range), std::move(filter), false);
}

QCoro::Task<> DashboardStatsLoader::refresh(
    std::optional<QString> yearId, QString statsPeriod, std::optional<DashboardRange> range, OptionFilter filter)
{
    return read(std::move(yearId), std::move(statsPeriod), std::move(range), std::move(filter), true);
}

QCoro::Task<> DashboardStatsLoader::read(std::optional<QString> yearId,
    QString statsPeriod,
    std::optional<DashboardRange> range,
    OptionFilter filter,
    bool quiet)
{
    const LoadGuard::Ticket ticket = m_loads.begin(this);
    if (!yearId) {
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    // A refresh keeps the figures on screen (or the loading state already shown).
    if (!quiet) {
        m_loading = true;
        Q_EMIT changed();
    }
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
    // The figures shown were read from the file as it stands: nothing to say.
    if (quiet && !m_loading && read && m_hasLoaded && m_shownKey == key && m_shownStamp == read->stamp) {
        co_return;
    }
    m_shownKey = key;
    m_shownStamp = read ? std::optional<DataStamp>(read->stamp) : std::nullopt;
    DashboardStats result
        = read ? m_memo->settle(key, std::move(*read)).value_or(DashboardStats {}) : DashboardStats {};
    m_stats = std::move(result);
    m_loading = false;
    m_hasLoaded = true;
    Q_EMIT changed();
}
