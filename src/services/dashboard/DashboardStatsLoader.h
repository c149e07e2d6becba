#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>

#include "services/core/LoadGuard.h"
#include "services/core/QueueSource.h"
#include "services/core/StampedMemo.h"
#include "services/dashboard/DashboardStats.h"

// The statistics of one dashboard screen: the figures, whether a load runs and
// whether one has published. Figures not kept are read beside the database queue and
// checked against the queue's stamp (read again on the queue when a write came in
// between); when loads overlap only the newest publishes, so a change of year or period
// during a read never shows the older figures.
class DashboardStatsLoader : public QObject
{
    Q_OBJECT

public:
    // Makes a loader for the screen `parent`, over the queue its maker was given.
    using Factory = std::function<DashboardStatsLoader*(QObject* parent)>;

    // The figures read for a year, period, range and options, kept while the file stays
    // unchanged; the loaders of one maker share them, so that a screen made again or a
    // year shown again reads them again only after a change.
    using Memo = StampedMemo<QString, DashboardStats>;

    explicit DashboardStatsLoader(QueueSource queue = sharedQueue(),
        QObject* parent = nullptr,
        std::shared_ptr<Memo> memo = std::make_shared<Memo>());

    static Factory over(QueueSource queue);

    const DashboardStats& stats() const { return m_stats; }
    bool isLoading() const { return m_loading; }
    bool hasLoaded() const { return m_hasLoaded; }

    // Without a year nothing is read and only `isLoading` falls. A failed read
    // publishes the empty figures.
    QCoro::Task<> load(
        std::optional<QString> yearId, QString statsPeriod, std::optional<DashboardRange> range, OptionFilter filter);
    // The same after the data may have changed, the figures staying on screen: nothing
    // is announced when the file is unchanged since the figures shown were read.
    QCoro::Task<> refresh(
        std::optional<QString> yearId, QString statsPeriod, std::optional<DashboardRange> range, OptionFilter filter);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> read(std::optional<QString> yearId,
        QString statsPeriod,
        std::optional<DashboardRange> range,
        OptionFilter filter,
        bool quiet);
    // The figures for `key` with the stamp they hold for: the kept ones while the file is
    // unchanged, else read.
    // None once `ticket` is no longer current.
    static QCoro::Task<std::optional<Stamped<DashboardStats>>> fetch(LoadGuard::Ticket ticket,
        QueueSource queue,
        std::shared_ptr<Memo> memo,
        QString key,
        QString yearId,
        QString statsPeriod,
        std::optional<DashboardRange> range,
        OptionFilter filter);

    QueueSource m_queue;
    std::shared_ptr<Memo> m_memo;
    LoadGuard m_loads;
    DashboardStats m_stats;
    std::optional<DataStamp> m_shownStamp; // where the file stood when the figures shown were read
    QString m_shownKey;
    bool m_loading = true;
    bool m_hasLoaded = false;
};
