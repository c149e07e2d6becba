#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QSet>

#include "models/alerts/CrossAlertLookup.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/OptionFilter.h"
#include "services/alerts/OtherSignals.h"
#include "services/core/LoadGuard.h"
#include "services/core/QueueSource.h"

class AlertCenter;
struct PreparedSignals;
class Settings;

// What the alerts screen shows for the year on screen: the cross-course alerts of
// the teacher with the lookup behind their rows, and the other signals. Each of the
// two loads publishes only its newest run; an outdated run publishes nothing, and
// `isLoading` follows the newest run of the other signals.
class AlertsScreenStore : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        QueueSource queue;
        Settings* settings = nullptr;
        AlertCenter* center = nullptr;
        std::function<std::optional<QString>()> teacherId;
        std::function<OptionFilter()> options;
    };

    explicit AlertsScreenStore(Dependencies dependencies, QObject* parent = nullptr);

    const QList<CrossAlert>& crossAlerts() const { return m_crossAlerts; }
    const CrossAlertLookup& crossLookup() const { return m_crossLookup; }
    const std::optional<QString>& crossError() const { return m_crossError; }
    const OtherSignals& otherSignals() const { return m_signals; }
    const QSet<ClassGroup>& presentGroups() const { return m_presentGroups; }
    bool isLoading() const { return m_loading; }
    // Whether a finished computation of the cross-course alerts of the year asked
    // last has published (its alerts, none, or its failure); false while the first
    // one for that year runs, so that the screen says it is loading, not "no alert".
    bool crossReady() const { return m_crossReady; }
    // The same for the other signals.
    bool signalsReady() const { return m_signalsReady; }
    AlertCenter* center() const { return m_deps.center; }

    // The alerts of the year for the current teacher and their lookup; the alerts
    // whose student the lookup does not know are dropped. A failure empties them and
    // says "Impossible de lire les alertes : " and why.
    QCoro::Task<> loadCrossAlerts(std::optional<QString> yearId);
    // Publishes computed alerts and their lookup, keeping those whose student the
    // lookup knows (the end of a load; also for showing a prepared list).
    void setCrossAlerts(QList<CrossAlert> alerts, CrossAlertLookup lookup);

    // The other signals of the year with the thresholds and the class-group filter
    // of the settings as they are now. Without a year nothing changes. What they are
    // selected from is read again only for another year, options or class group, or
    // once the file changed: a change of threshold alone selects on a worker.
    QCoro::Task<> loadSignals(std::optional<QString> yearId);

Q_SIGNALS:
    void crossAlertsChanged();
    void otherSignalsChanged();
    void presentGroupsChanged();
    void loadingChanged(bool loading);

private:
    void setLoading(bool loading);
    void clearCrossFor(const std::optional<QString>& yearId);

    Dependencies m_deps;
    LoadGuard m_crossLoads;
    LoadGuard m_signalLoads;
    QList<CrossAlert> m_crossAlerts;
    CrossAlertLookup m_crossLookup;
    std::optional<QString> m_crossError;
    OtherSignals m_signals;
    QSet<ClassGroup> m_presentGroups;
    bool m_loading = false;
    bool m_crossReady = false;
    bool m_signalsReady = false;
    std::optional<std::optional<QString>> m_crossYear; // the year of what the cross-course lists hold
    std::optional<QString> m_signalsYear; // the year of what the other signals hold
    std::shared_ptr<const PreparedSignals> m_prepared; // the last read, with its stamp
};
