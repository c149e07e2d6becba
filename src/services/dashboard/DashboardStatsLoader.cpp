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
        read = co_await fetch(ticket, m_queue, m_memo, key, *yearId, statsPeriod, range, filter);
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
    m_stats = read && read->value ? std::move(*read->value) : DashboardStats {};
    m_loading = false;
    m_hasLoaded = true;
    Q_EMIT changed();
}

QCoro::Task<std::optional<Stamped<DashboardStats>>> DashboardStatsLoader::fetch(LoadGuard::Ticket ticket,
    QueueSource queue,
    std::shared_ptr<Memo> memo,
    QString key,
    QString yearId,
    QString statsPeriod,
    std::optional<DashboardRange> range,
    OptionFilter filter)
{
    const auto stampOf = [](Database& db) { return db.stamp(); };
    const DataStamp start = co_await queue().read(stampOf);
    if (!ticket.isCurrent()) {
        co_return std::nullopt; // the screen is gone (and maybe its queue), or a newer load runs
    }
    if (const DashboardStats* kept = memo->find(key, start)) {
        co_return Stamped<DashboardStats> { start, *kept };
    }
    // Figures not kept (a year not shown since the last change) are read beside the queue,
    // so that the other areas' loads of the same moment, a change of year above all, do not
    // wait behind them. Every write goes through the queue's connection: the same stamp
    // after the read means that every part read the rows as they stood at the first one.
    DashboardStats beside = co_await queue().readBeside([yearId, statsPeriod, range, filter](Database& db) {
        return DashboardStatsRead::read(db, yearId, statsPeriod, range, filter);
    });
    if (!ticket.isCurrent()) {
        co_return std::nullopt;
    }
    if (co_await queue().read(stampOf) == start) {
        memo->keep(key, start, beside);
        co_return Stamped<DashboardStats> { start, std::move(beside) };
    }
    // A write came in between: read again in one job of the queue.
    if (!ticket.isCurrent()) {
        co_return std::nullopt;
    }
    Stamped<DashboardStats> again = co_await queue().read(
        [yearId, statsPeriod, range, filter, known = memo->stampFor(key)](Database& db) {
            return readStamped(
                db, known, [&]() { return DashboardStatsRead::read(db, yearId, statsPeriod, range, filter); });
        });
    const DataStamp stamp = again.stamp;
    co_return Stamped<DashboardStats> { stamp, memo->settle(key, std::move(again)) };
}
