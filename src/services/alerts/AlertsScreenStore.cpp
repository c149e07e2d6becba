/*
 * Fills the state behind the alerts screen with two independent coroutines, one for the
 * cross-course alerts and one for the other signals. Each takes a ticket from its own LoadGuard
 * and tests it after each co_await, so a run overtaken by a newer one leaves without publishing. A
 * change of year empties what is held before anything is awaited, and the change signals tell the
 * view to read the getters again. For the other signals, the read and the threshold selection are
 * separate steps joined by a shared basis.
 */
#include "services/alerts/AlertsScreenStore.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "models/alerts/AlertSettings.h"
#include "models/students/Student.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/alerts/AlertCenter.h"
#include "services/alerts/CrossAlertLookupLoad.h"
#include "services/alerts/PreparedSignals.h"

AlertsScreenStore::AlertsScreenStore(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.options) {
        m_deps.options = []() { return OptionFilter(); };
    }
}

QCoro::Task<> AlertsScreenStore::loadCrossAlerts(std::optional<QString> yearId)
{
    // Taken before the test for a year, so that asking for no year also outdates a run in flight;
    // otherwise that run would later publish its alerts over the cleared lists.
    const LoadGuard::Ticket ticket = m_crossLoads.begin(this);
    if (!yearId) {
        clearCrossFor(yearId);
        m_crossReady = true;
        Q_EMIT crossAlertsChanged();
        co_return;
    }
    // Another year's alerts are not shown while this year's are computed.
    if (m_crossYear != std::optional<std::optional<QString>>(yearId)) {
        // Read before the clearing, which resets both: the view is told only if it had something
        // to drop. A reload of the same year skips this block, so its alerts stay on screen until
        // the new ones arrive.
        const bool shown = m_crossReady || !m_crossAlerts.isEmpty();
        clearCrossFor(yearId);
        if (shown) {
            Q_EMIT crossAlertsChanged();
        }
    }
    const std::optional<QString> me = m_deps.teacherId ? m_deps.teacherId() : std::nullopt;
    QList<CrossAlert> alerts;
    CrossAlertLookup lookup;
    // Kept for after the try block, so that the ticket is tested before a failure changes any
    // member.
    std::optional<QString> failure;
    try {
        AlertCenter::Shown shown = co_await m_deps.center->latestShown(me, yearId);
        if (!ticket.isCurrent()) {
            co_return;
        }
        alerts = std::move(shown.alerts);
        lookup = CrossAlertLookupLoad::compose(std::move(shown.lookup), *m_deps.settings);
    } catch (const std::exception& error) {
        failure = QStringLiteral("Impossible de lire les alertes : ") + AppError::messageOf(error);
    }
    // An exception jumps over the test inside the try block, so a failed run is tested here.
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (failure) {
        m_crossAlerts.clear();
        m_crossLookup = {};
        m_crossError = failure;
        m_crossReady = true;
        Q_EMIT crossAlertsChanged();
        co_return;
    }
    setCrossAlerts(std::move(alerts), std::move(lookup));
}

// Emits nothing: the callers decide whether the view must be told. Recording the year here is what
// makes the next load of the same year keep its lists.
void AlertsScreenStore::clearCrossFor(const std::optional<QString>& yearId)
{
    m_crossAlerts.clear();
    m_crossLookup = {};
    m_crossError.reset();
    m_crossReady = false;
    m_crossYear = yearId;
}

void AlertsScreenStore::setCrossAlerts(QList<CrossAlert> alerts, CrossAlertLookup lookup)
{
    m_crossAlerts.clear();
    for (CrossAlert& alert : alerts) {
        // The test reads the parameter, so the lookup can be moved into the member only after this
        // loop.
        if (lookup.students.contains(alert.studentId)) {
            m_crossAlerts.append(std::move(alert));
        }
    }
    m_crossLookup = std::move(lookup);
    m_crossError.reset();
    m_crossReady = true;
    Q_EMIT crossAlertsChanged();
}

QCoro::Task<> AlertsScreenStore::loadSignals(std::optional<QString> yearId)
{
    if (!yearId) {
        co_return;
    }
    // Taken after the test for a year: a call without one leaves a running load current, and that
    // load still publishes.
    const LoadGuard::Ticket ticket = m_signalLoads.begin(this);
    // Options, thresholds and key are all taken before the first co_await, so one run works with a
    // single set of choices even if the settings change meanwhile.
    const OptionFilter filter = m_deps.options();
    const AlertSettings::OtherThresholds thresholds = AlertSettings::other(*m_deps.settings);
    const QString year = *yearId;
    const PreparedSignals::Key preparedKey = PreparedSignals::keyFor(*m_deps.settings, year, filter);
    const std::optional<QString> group = preparedKey.group;
    setLoading(true);
    // Another year's signals are not shown while this year's are read.
    if (m_signalsYear != yearId) {
        m_signalsYear = yearId;
        const bool shown = m_signalsReady || m_signals.totalCount() > 0;
        m_signals = OtherSignals();
        m_signalsReady = false;
        if (shown) {
            Q_EMIT otherSignalsChanged();
        }
    }

    // The basis read last answers while the file is unchanged (a change of threshold:
    // only the selection runs again); so does the one the centre keeps (prepared after
    // unlock, or read by an earlier screen). Else it is read now, in the same job.
    std::shared_ptr<const PreparedSignals> kept = m_prepared;
    // The store's own read is used only if its key equals the one wanted now. Otherwise the
    // centre's is tried whatever its key, and PreparedSignals::read receives it together with the
    // wanted key.
    if (!kept || !(kept->key == preparedKey)) {
        kept = m_deps.center ? m_deps.center->preparedSignals() : nullptr;
    }
    QSet<ClassGroup> present;
    std::shared_ptr<const OtherSignalsBasis> basis;
    std::shared_ptr<const PreparedSignals> prepared;
    try {
        // The job holds its own copies of the key and the shared pointer, so a newer run that
        // replaces m_prepared cannot free the basis under it.
        prepared = co_await m_deps.queue().read(
            [preparedKey, kept](Database& db) { return PreparedSignals::read(db, preparedKey, kept); });
        present = prepared->presentGroups;
        basis = prepared->basis;
    } catch (const std::exception&) {
        // The error goes no further: prepared stays null, which the code below takes as a failed
        // read.
        present.clear();
        basis.reset();
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (prepared) {
        m_prepared = prepared;
        if (m_deps.center) {
            m_deps.center->keepSignals(prepared);
        }
    } else {
        // With nothing kept here, the next run turns to the centre's copy.
        m_prepared.reset();
    }
    if (!basis) {
        basis = std::make_shared<const OtherSignalsBasis>(); // a failed read shows nothing
    }
    if (present != m_presentGroups) {
        m_presentGroups = std::move(present);
        Q_EMIT presentGroupsChanged();
    }

    // Both choices are read before the worker starts and captured by value, so the worker does not
    // touch the settings; the captured shared pointer keeps the basis alive.
    const bool lastNameFirst = m_deps.settings->boolValue(DisplayNameSettings::lastNameFirstKey(), false);
    const bool uppercase = m_deps.settings->boolValue(DisplayNameSettings::lastNameUppercaseKey(), false);
    // Thousands of rows and names on a large school: selected and composed on a worker.
    OtherSignals read = co_await QtConcurrent::run([basis, thresholds, lastNameFirst, uppercase]() {
        OtherSignals rows = OtherSignals::select(*basis, thresholds);
        rows.composeNames(lastNameFirst, uppercase);
        return rows;
    });
    // Leaves m_loading true on purpose: the newer run set it as well and turns it off when it
    // ends.
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_signals = std::move(read);
    m_signalsReady = true;
    Q_EMIT otherSignalsChanged();
    setLoading(false);
}

void AlertsScreenStore::setLoading(bool loading)
{
    if (m_loading != loading) {
        m_loading = loading;
        Q_EMIT loadingChanged(loading);
    }
}
