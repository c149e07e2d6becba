#include "services/alerts/AlertCenter.h"

#include <utility>

#include <qcoro/qcorofuture.h>

#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "models/alerts/AlertSettings.h"
#include "models/alerts/CrossCourseAlerts.h"
#include "platform/DateTexts.h"
#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/access/CourseTeamStore.h"
#include "services/alerts/PreparedSignals.h"
#include "services/core/StampedMemo.h"
#include "services/core/StoreLoads.h"

Q_LOGGING_CATEGORY(lcAlerts, "org.quillbrook.Quillbrook.alerts")

namespace {

constexpr std::chrono::milliseconds kRefreshDelay { 300 };

} // namespace

QString AlertCenter::noTeacherText()
{
    return QStringLiteral("Choisissez votre profil enseignant dans Préférences.");
}

AlertCenter::AlertCenter(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.today) {
        m_deps.today = []() { return CourseTeamStore::today(); };
    }
    if (!m_deps.now) {
        m_deps.now = []() { return DateTexts::isoNow(); };
    }
    if (!m_deps.delay) {
        m_deps.delay = std::make_unique<TimerRefreshDelay>();
    }
    if (!m_deps.options) {
        m_deps.options = []() { return OptionFilter(); };
    }
    if (m_deps.loads) {
        // The other signals are read beside the queue, so that the alerts screen finds
        // them ready; no later load waits for them. An import writes records no store
        // wrote: the badge is computed again once every area has read them.
        m_deps.loads->add(
            this,
            StoreLoads::Stage::Later,
            [this]() -> QCoro::Task<> {
                prepareSignals();
                co_return;
            },
            [this]() -> QCoro::Task<> {
                setNeedsRefresh();
                prepareSignals();
                co_return;
            });
    }
}

AlertCenter::~AlertCenter()
{
    m_deps.delay->cancel();
}

void AlertCenter::setNeedsRefresh()
{
    dropComputed();
    QPointer<AlertCenter> self(this);
    m_deps.delay->start(kRefreshDelay, [self]() {
        if (self) {
            self->refresh();
        }
    });
}

AlertThresholds AlertCenter::thresholds() const
{
    return m_deps.settings ? AlertSettings::crossCourse(*m_deps.settings) : AlertThresholds();
}

QCoro::Task<> AlertCenter::refresh()
{
    const int ticket = ++m_generation;
    const quint64 order = ++m_started;
    m_newestRefresh = order;
    const std::optional<QString> me = m_deps.teacherId ? m_deps.teacherId() : std::nullopt;
    const std::optional<QString> yearId = m_deps.activeYearId ? m_deps.activeYearId() : std::nullopt;
    QPointer<AlertCenter> self(this);
    QList<CrossAlert> alerts;
    try {
        alerts = co_await computeFor(keyFor(me, yearId), false);
    } catch (const std::exception& error) {
        qCCritical(lcAlerts, "AlertCenter.refresh: %s", qUtf8Printable(AppError::messageOf(error)));
        if (self && m_generation == ticket) {
            markBadgeLoaded(me, yearId);
        }
        co_return;
    }
    if (!self || m_generation != ticket) {
        co_return;
    }
    if (order > m_published) {
        m_published = order;
        publishBadge(me, yearId, alerts);
    }
    raiseRevision();
}

void AlertCenter::publishBadge(
    const std::optional<QString>& me, const std::optional<QString>& yearId, const QList<CrossAlert>& alerts)
{
    const bool hasMe = me.has_value();
    if (m_hasMe != hasMe) {
        m_hasMe = hasMe;
        Q_EMIT hasMeChanged(m_hasMe);
    }
    QList<CrossAlert> badge;
    for (const CrossAlert& alert : alerts) {
        if (alert.isActive() && alert.rule != AlertRule::AbsencesRepeated) {
            badge.append(alert);
        }
    }
    if (badge != m_badgeAlerts) {
        m_badgeAlerts = std::move(badge);
        Q_EMIT badgeAlertsChanged();
    }
    const int count = CrossCourseAlerts::badgeCount(alerts);
    if (count != m_badgeCount) {
        m_badgeCount = count;
        Q_EMIT badgeCountChanged(count);
    }
    markBadgeLoaded(me, yearId);
}

void AlertCenter::markBadgeLoaded(const std::optional<QString>& me, const std::optional<QString>& yearId)
{
    const bool known = hasLoadedBadge();
    m_badgeLoaded = true;
    m_badgeTeacher = me;
    m_badgeYear = yearId;
    if (!known && hasLoadedBadge()) {
        Q_EMIT badgeLoaded();
    }
}

bool AlertCenter::hasLoadedBadge() const
{
    // A badge counted before the teacher or the active year was known (at an unlock,
    // before the years are read) is not the count of the year on view.
    const std::optional<QString> me = m_deps.teacherId ? m_deps.teacherId() : std::nullopt;
    const std::optional<QString> yearId = m_deps.activeYearId ? m_deps.activeYearId() : std::nullopt;
    return m_badgeLoaded && m_badgeTeacher == me && m_badgeYear == yearId;
}

AlertCenter::ComputeKey AlertCenter::keyFor(std::optional<QString> me, std::optional<QString> yearId) const
{
    return ComputeKey { std::move(me), std::move(yearId), m_deps.options(), thresholds(), m_deps.today() };
}

QCoro::Task<QList<CrossAlert>> AlertCenter::compute(std::optional<QString> me, std::optional<QString> yearId)
{
    return computeFor(keyFor(me, yearId), false);
}

QCoro::Task<QList<CrossAlert>> AlertCenter::latest(std::optional<QString> me, std::optional<QString> yearId)
{
    return latestFor(keyFor(me, yearId), nullptr);
}

QCoro::Task<AlertCenter::Shown> AlertCenter::latestShown(std::optional<QString> me, std::optional<QString> yearId)
{
    const ComputeKey key = keyFor(me, yearId);
    QPointer<AlertCenter> self(this);
    std::optional<Computed> made;
    Shown shown;
    shown.alerts = co_await latestFor(key, &made);
    if (shown.alerts.isEmpty()) {
        co_return shown;
    }
    struct Read
    {
        DataStamp stamp;
        CrossAlertLookupLoad::RawLookup lookup;
    };
    std::shared_ptr<const CrossAlertLookupLoad::RawLookup> kept;
    QSet<QString> written;
    std::optional<DataStamp> madeStamp;
    if (made) {
        kept = made->lookup;
        written = made->lookupWritten;
        madeStamp = made->stamp;
    }
    // What the kept lookup still holds serves while the file is where the computation
    // read it; else everything is read as the file stands.
    Read read = co_await m_deps.queue().read([alerts = shown.alerts, kept, written, madeStamp](Database& db) {
        Read out;
        out.stamp = db.stamp();
        if (kept && madeStamp && *madeStamp == out.stamp) {
            out.lookup = CrossAlertLookupLoad::read(db, alerts, *kept, written);
        } else {
            out.lookup = CrossAlertLookupLoad::read(db, alerts);
        }
        return out;
    });
    if (self && madeStamp && *madeStamp == read.stamp && m_computed && m_computed->key == key
        && m_computed->stamp == read.stamp) {
        m_computed->lookup = std::make_shared<const CrossAlertLookupLoad::RawLookup>(read.lookup);
        m_computed->lookupWritten.clear();
    }
    shown.lookup = std::move(read.lookup);
    co_return shown;
}

QCoro::Task<QList<CrossAlert>> AlertCenter::latestFor(ComputeKey key, std::optional<Computed>* made)
{
    QPointer<AlertCenter> self(this);
    const quint64 order = ++m_started;
    bool fresh = false;
    QList<CrossAlert> alerts = co_await computeFor(key, true, &fresh, made);
    // The badge shows the same computation as the screen when it is the newest: a
    // refresh started since, or a computation started since and published, read the file
    // after this one and holds the badge.
    if (fresh && self && key.me && key.yearId && order > m_newestRefresh && order > m_published) {
        const std::optional<QString> badgeTeacher = m_deps.teacherId ? m_deps.teacherId() : std::nullopt;
        const std::optional<QString> activeYear = m_deps.activeYearId ? m_deps.activeYearId() : std::nullopt;
        if (keyFor(badgeTeacher, activeYear) == key && order > m_newestRefresh && order > m_published) {
            m_published = order;
            publishBadge(key.me, key.yearId, alerts);
        }
    }
    co_return alerts;
}

QCoro::Task<QList<CrossAlert>> AlertCenter::computeFor(
    ComputeKey key, bool reuse, bool* fresh, std::optional<Computed>* made)
{
    if (!key.me || !key.yearId) {
        co_return QList<CrossAlert>();
    }
    QPointer<AlertCenter> self(this);
    const OptionFilter filter = key.filter;
    const AlertThresholds limits = key.limits;
    const QString today = key.today;
    AlertInputs::PersonalStudents personal = m_deps.personalStudents;
    const QString teacher = *key.me;
    const QString year = *key.yearId;
    // What one job on the queue found: the file as the kept computation read it (no
    // basis), or the basis as the file stands, read again for the students written
    // since when the kept one allows it.
    struct Read
    {
        DataStamp stamp;
        qint64 journal = 0;
        std::shared_ptr<const AlertBasis> basis;
        // When the basis is the kept one brought up to date: the students written since
        // and, of them, those of the basis, read again.
        std::optional<QSet<QString>> written;
        QStringList again;
    };
    Read read;
    // The kept computation answers when the file is still where it was when read;
    // else the inputs are read in the same job, as the file stands.
    std::optional<Computed> known;
    if (m_computed && m_computed->key == key) {
        known = m_computed;
    }
    const bool answerKept = reuse && known && known->answers;
    for (;;) {
        std::optional<DataStamp> knownStamp;
        std::shared_ptr<const AlertBasis> knownBasis;
        qint64 knownJournal = 0;
        if (known) {
            knownStamp = known->stamp;
            knownBasis = known->basis;
            knownJournal = known->journal;
        }
        try {
            read = co_await m_deps.queue().read(
                [teacher, year, filter, today, limits, personal, knownStamp, knownBasis, knownJournal, answerKept](
                    Database& db) {
                    db.journalTables(AlertBasis::studentTables());
                    Read out;
                    out.stamp = db.stamp();
                    out.journal = db.journalPosition();
                    if (knownStamp && *knownStamp == out.stamp && answerKept) {
                        return out;
                    }
                    if (knownStamp && knownBasis) {
                        if (std::optional<QSet<QString>> students
                            = AlertBasis::changedStudents(db, *knownStamp, knownJournal)) {
                            out.basis = knownBasis->withStudents(db, *students, &out.again);
                            out.written = std::move(students);
                            return out;
                        }
                    }
                    out.basis = AlertBasis::read(db, teacher, year, filter, today, limits, personal);
                    return out;
                });
        } catch (...) {
            // What failed to read now may not be what was read before.
            if (self) {
                forgetComputed();
            }
            throw;
        }
        if (read.basis) {
            break;
        }
        if (self && m_computed && m_computed->key == key && m_computed->answers && m_computed->stamp == read.stamp) {
            if (made) {
                *made = m_computed;
            }
            QList<CrossAlert> kept = m_computed->alerts; // a copy: co_return may move from what it is given
            co_return kept;
        }
        known.reset(); // the kept computation went away meanwhile
    }
    // Each student's alerts come from that student's inputs alone: after a write, the
    // rules run over the students read again, and the others' alerts are kept.
    std::optional<QList<CrossAlert>> keptAlerts;
    if (read.written && known) {
        keptAlerts = known->alerts;
    }
    // The rules take tens of milliseconds for a thousand students: they run on a
    // worker, neither on the window's thread nor on the database queue.
    QList<CrossAlert> alerts
        = co_await QtConcurrent::run([basis = read.basis, limits, keptAlerts, again = read.again]() {
              if (!keptAlerts) {
                  const AlertInputs inputs = basis->inputs();
                  return CrossCourseAlerts::evaluate(
                      inputs.students, inputs.attendance, inputs.notes, inputs.grades, inputs.events, limits);
              }
              const AlertInputs inputs = basis->inputsOf(again);
              QList<CrossAlert> out = CrossCourseAlerts::evaluate(
                  inputs.students, inputs.attendance, inputs.notes, inputs.grades, inputs.events, limits);
              for (const CrossAlert& alert : *keptAlerts) {
                  if (!inputs.students.contains(alert.studentId)) {
                      out.append(alert);
                  }
              }
              std::sort(out.begin(), out.end(), &CrossCourseAlerts::comesBefore);
              return out;
          });
    if (self) {
        Computed computed { std::move(key), read.stamp, read.journal, read.basis, alerts };
        // The lookup read for the alerts before still holds but for the written students.
        if (read.written && known && known->lookup) {
            computed.lookup = known->lookup;
            computed.lookupWritten = known->lookupWritten + *read.written;
        }
        m_computed = std::move(computed);
        if (made) {
            *made = m_computed;
        }
    }
    if (fresh) {
        *fresh = true;
    }
    co_return alerts;
}

QCoro::Task<> AlertCenter::append(CrossAlert alert, QString action, std::optional<QString> comment)
{
    const std::optional<QString> me = m_deps.teacherId ? m_deps.teacherId() : std::nullopt;
    if (!me) {
        throw AlertError(noTeacherText());
    }
    const QVariantList row { Uuid::generateOrdered(),
        alert.studentId,
        AlertRules::rawValue(alert.rule),
        alert.courseId ? QVariant(*alert.courseId) : QVariant(),
        action,
        *me,
        m_deps.now(),
        comment ? QVariant(*comment) : QVariant() };
    QPointer<AlertCenter> self(this);
    dropComputed();
    co_await m_deps.queue().write([row](Database& db) {
        db.execute(QStringLiteral("INSERT INTO alert_events (id, student_id, rule, course_id, action, teacher_id, at, "
                                  "comment) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            row);
    });
    if (!self) {
        co_return;
    }
    dropComputed();
    raiseRevision();
    co_await refresh();
}

void AlertCenter::keepSignals(std::shared_ptr<const PreparedSignals> prepared)
{
    if (prepared) {
        m_prepared = std::move(prepared);
    }
}

// One reading at a time: a call that comes during one asks for another once it ends,
// which then starts from what it read (answering at once when nothing was written),
// instead of a second reading of the whole year beside the first.
QCoro::Task<> AlertCenter::prepareSignals()
{
    if (m_preparing) {
        m_prepareAgain = true;
        co_return;
    }
    m_preparing = true;
    QPointer<AlertCenter> self(this);
    do {
        m_prepareAgain = false;
        co_await prepareSignalsOnce(self);
    } while (self && m_prepareAgain);
    if (self) {
        m_preparing = false;
    }
    // The rows of the year read on the way, and the basis replaced, are freed by now.
    MemoryTuning::giveBackFreedMemory();
}

QCoro::Task<> AlertCenter::prepareSignalsOnce(QPointer<AlertCenter> self)
{
    const std::optional<QString> yearId = m_deps.activeYearId ? m_deps.activeYearId() : std::nullopt;
    if (!yearId || !m_deps.settings) {
        co_return;
    }
    const PreparedSignals::Key key = PreparedSignals::keyFor(*m_deps.settings, *yearId, m_deps.options());
    std::shared_ptr<const PreparedSignals> read;
    try {
        // Handed over, not shared: a basis that no longer answers is let go of before
        // the year is read again (it is given back when it still answers).
        read = co_await PreparedSignals::load(m_deps.queue, key, std::exchange(m_prepared, nullptr));
    } catch (const std::exception& error) {
        qCWarning(lcAlerts, "AlertCenter.prepareSignals: %s", qUtf8Printable(AppError::messageOf(error)));
        co_return;
    }
    if (self) {
        keepSignals(std::move(read));
    }
}

void AlertCenter::dropComputed()
{
    if (m_computed) {
        m_computed->answers = false;
    }
}

void AlertCenter::forgetComputed()
{
    m_computed.reset();
}

void AlertCenter::raiseRevision()
{
    ++m_revision;
    Q_EMIT revisionChanged(m_revision);
}
