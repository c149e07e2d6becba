#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include "models/alerts/CrossAlert.h"
#include "models/programme/OptionFilter.h"
#include "platform/AppError.h"
#include "services/alerts/AlertInputs.h"
#include "services/alerts/CrossAlertLookupLoad.h"
#include "services/alerts/RefreshDelay.h"
#include "services/core/QueueSource.h"

class Settings;
class StoreLoads;
struct PreparedSignals;
class AlertBasis;

// A failure of the alert centre that is not the database's own.
QB_DECLARE_ERROR(AlertError, AppError)

// The cross-course alerts of the teacher who uses this computer. A refresh request
// (setNeedsRefresh: a store's write, a round, an import) recomputes the active year's
// alerts 0.3 s after the last request and publishes the badge. Only the newest
// computation publishes. It also computes the alerts of any year for the alerts
// screen, and records resolve and reopen events. The last computation is kept under
// the stamp of the file it was read from and answers only while the file is unchanged,
// whoever wrote to it. After writes through the queue that changed only students'
// records, notes, grades or events, those students alone are read again and the rules
// run over them alone, the others' alerts kept; any other change is read in full. The
// lookup of the alerts screen's rows is kept with the computation in the same way.
class AlertCenter : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        QueueSource queue;
        Settings* settings = nullptr;
        std::function<std::optional<QString>()> teacherId; // the current teacher
        std::function<std::optional<QString>()> activeYearId;
        std::function<OptionFilter()> options; // the options shown on this computer
        std::function<QString()> today; // local "yyyy-MM-dd"; CourseTeamStore::today when empty
        std::function<QString()> now; // ISO instant of an event; DateTexts::isoNow when empty
        AlertInputs::PersonalStudents personalStudents;
        std::unique_ptr<RefreshDelay> delay; // a timer when none
        // Where the centre registers its loads: once every area has its records, the
        // other signals are prepared for the alerts screen, and after an import the
        // badge is computed again. None: no registration.
        StoreLoads* loads = nullptr;
    };

    // The description of the refusal to record an event without a teacher.
    static QString noTeacherText();

    explicit AlertCenter(Dependencies dependencies, QObject* parent = nullptr);
    ~AlertCenter() override;

    const QList<CrossAlert>& badgeAlerts() const { return m_badgeAlerts; }
    int badgeCount() const { return m_badgeCount; }
    // Whether a computation of the badge has ended for the teacher and the active year of
    // now: published, or failed and left the badge empty. Until then the count is not known.
    bool hasLoadedBadge() const;
    bool hasMe() const { return m_hasMe; }
    int revision() const { return m_revision; }
    // How many badge computations started so far.
    int generation() const { return m_generation; }

    // Returns at once: cancels the pending delayed refresh and schedules a new one.
    void setNeedsRefresh();
    // Recomputes the active year's alerts and publishes them unless a newer refresh
    // started meanwhile; a failure is logged and publishes nothing.
    QCoro::Task<> refresh();
    // The alerts of `yearId` for the teacher `me`; empty without either. Database
    // errors pass on; nothing is published.
    QCoro::Task<QList<CrossAlert>> compute(std::optional<QString> me, std::optional<QString> yearId);
    // The same, answered by the last finished computation (a refresh's included) when
    // it was made for the same teacher, year, options, thresholds and day and the file
    // is still as it was read (one look at its stamp on the queue); computed otherwise.
    // A new computation for the badge's teacher, active year and options also
    // publishes the badge, unless a refresh started since or a newer computation
    // published meanwhile.
    QCoro::Task<QList<CrossAlert>> latest(std::optional<QString> me, std::optional<QString> yearId);
    // The alerts of `latest` with the lookup of their rows (CrossAlertLookupLoad::read),
    // its names not yet composed. The lookup read last is kept with the computation:
    // while the file is unchanged it answers without a read, and after writes that
    // changed only students' records, notes, grades or events only what it lacks and
    // the grades of those students are read. Database errors pass on.
    struct Shown
    {
        QList<CrossAlert> alerts;
        CrossAlertLookupLoad::RawLookup lookup;
    };
    QCoro::Task<Shown> latestShown(std::optional<QString> me, std::optional<QString> yearId);
    // Records "resolved" or "reopened" for the alert (the comment as given), raises
    // the revision at once, then refreshes. Fails without a teacher (nothing written).
    QCoro::Task<> append(CrossAlert alert, QString action, std::optional<QString> comment);

    // The thresholds of a computation, read from the settings now.
    AlertThresholds thresholds() const;

    // The other signals' basis read last for the alerts screen, which answers its next
    // opening while nothing was written since (see PreparedSignals); none at first.
    std::shared_ptr<const PreparedSignals> preparedSignals() const { return m_prepared; }
    void keepSignals(std::shared_ptr<const PreparedSignals> prepared);
    // Reads the other signals' basis of the active year, under the options and the
    // class-group filter of now, beside the database queue (PreparedSignals::load), and
    // keeps it: the screen's first opening then finds it ready. A failure is logged and
    // keeps nothing.
    QCoro::Task<> prepareSignals();

Q_SIGNALS:
    void badgeAlertsChanged();
    void badgeCountChanged(int count);
    // Emitted once, when the first computation of the badge ends.
    void badgeLoaded();
    void hasMeChanged(bool hasMe);
    void revisionChanged(int revision);

private:
    // One reading of prepareSignals; `self` tells whether the centre is still there.
    QCoro::Task<> prepareSignalsOnce(QPointer<AlertCenter> self);
    // What a computation depends on besides the data.
    struct ComputeKey
    {
        std::optional<QString> me;
        std::optional<QString> yearId;
        OptionFilter filter;
        AlertThresholds limits;
        QString today;
        friend bool operator==(const ComputeKey&, const ComputeKey&) = default;
    };
    struct Computed
    {
        ComputeKey key;
        DataStamp stamp;
        qint64 journal = 0; // where the connection's journal of written rows stood
        std::shared_ptr<const AlertBasis> basis;
        QList<CrossAlert> alerts;
        // Whether the alerts may answer while the stamp holds; once a write was announced
        // only the basis serves, brought up to date.
        bool answers = true;
        // The lookup read last for the alerts screen, for the alerts of this or an earlier
        // computation: it holds for the file at `stamp` but for the grades of the
        // students of `lookupWritten`, written since it was read. None at first.
        std::shared_ptr<const CrossAlertLookupLoad::RawLookup> lookup;
        QSet<QString> lookupWritten;
    };

    ComputeKey keyFor(std::optional<QString> me, std::optional<QString> yearId) const;
    // `latest` for `key`; `made` as for computeFor.
    QCoro::Task<QList<CrossAlert>> latestFor(ComputeKey key, std::optional<Computed>* made);
    // `fresh` says whether the answer was computed now rather than kept; `made`
    // receives the computation that answered (without a teacher or year, none).
    QCoro::Task<QList<CrossAlert>> computeFor(
        ComputeKey key, bool reuse, bool* fresh = nullptr, std::optional<Computed>* made = nullptr);
    // The badge and the teacher's presence of a computation of the active year.
    void publishBadge(
        const std::optional<QString>& me, const std::optional<QString>& yearId, const QList<CrossAlert>& alerts);
    void markBadgeLoaded(const std::optional<QString>& me, const std::optional<QString>& yearId);
    void raiseRevision();
    // The kept computation no longer answers; its basis stays, to be brought up to date.
    void dropComputed();
    // Nothing of the kept computation serves again.
    void forgetComputed();

    Dependencies m_deps;
    QList<CrossAlert> m_badgeAlerts;
    int m_badgeCount = 0;
    bool m_badgeLoaded = false;
    // Whom and which year the badge was counted for.
    std::optional<QString> m_badgeTeacher;
    std::optional<QString> m_badgeYear;
    bool m_hasMe = false;
    int m_revision = 0;
    int m_generation = 0;
    // The order in which the computations that may publish the badge started (refreshes
    // and the screen's), the newest refresh's and the last published one's: an older
    // computation never replaces what a newer one published or is about to publish.
    quint64 m_started = 0;
    quint64 m_newestRefresh = 0;
    quint64 m_published = 0;
    std::optional<Computed> m_computed;
    std::shared_ptr<const PreparedSignals> m_prepared;
    bool m_preparing = false; // a reading of the other signals is under way
    bool m_prepareAgain = false; // and another was asked meanwhile
};
