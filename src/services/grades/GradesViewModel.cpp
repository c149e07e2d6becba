/*
 * Holds the courses, periods, evaluations and jury sessions, loads them through the database
 * queue, and carries out the writes to evaluations and jury sessions. Results enter the members
 * once a coroutine resumes, and a failed read gives an empty list instead of an error. Writes ask
 * the gate first, run as one job, let its errors reach the caller and then reload the list
 * concerned. Grouping by course uses the courses held, so a full load reads these first. The store
 * may be destroyed during a wait, hence the guards checked before members are used again.
 */
#include "services/grades/GradesViewModel.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include <QPointer>

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Record.h"
#include "models/common/FrenchCollation.h"
#include "models/common/TextRules.h"
#include "platform/DateTexts.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/access/StoreDefaults.h"
#include "services/core/DatabaseService.h"
#include "services/core/NewestFirstInParts.h"
#include "services/grades/GradesError.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/sync/LocalOnly.h"

namespace {

// The most parts a year's evaluations are read in at the same time.
constexpr int kMostEvaluationParts = 4;

// Works on its own copy, so the caller's dependencies stay as given. The clock falls back to the
// current UTC time only when none was supplied.
GradesViewModel::Dependencies filled(GradesViewModel::Dependencies d)
{
    StoreDefaults::fillShared(d);
    if (!d.now) {
        d.now = []() { return QDateTime::currentDateTimeUtc(); };
    }
    return d;
}

} // namespace

namespace {

// Sorts stably by name in the French order of titles.
template <typename T, typename Name> void sortByName(QList<T>& items, Name name)
{
    FrenchCollation::sortBy(items, [&name](const T& item) { return QStringList { name(item) }; });
}

} // namespace

namespace {

// The items under the owner their `ownerKey` names, in the owners' name order and
// each owner's items in name order; items of an owner not in `owners` are left out.
template <typename Group, typename Owner, typename Item>
QList<Group> groupedUnderOwners(const QList<Item>& items, QString Item::*ownerKey, const QList<Owner>& owners)
{
    // Owners are noted in order of first appearance because a QHash has no stable order. Items
    // keyed B, A, B give the order B, A, with two items under B; owners of equal name then keep
    // that order through the stable sort.
    QStringList order;
    QHash<QString, QList<Item>> byOwner;
    for (const Item& item : items) {
        const QString& key = item.*ownerKey;
        auto it = byOwner.find(key);
        if (it == byOwner.end()) {
            order.append(key);
            it = byOwner.insert(key, {});
        }
        it->append(item);
    }
    QList<std::pair<Owner, QList<Item>>> groups;
    for (const QString& key : order) {
        const auto owner = std::find_if(owners.cbegin(), owners.cend(), [&key](const Owner& o) { return o.id == key; });
        if (owner == owners.cend()) {
            continue;
        }
        QList<Item> list = byOwner.value(key);
        // The sort is stable, so items of equal name keep the order they came in: for evaluations
        // read newest first, the newest stays ahead.
        sortByName(list, [](const Item& i) { return i.name; });
        groups.append({ *owner, std::move(list) });
    }
    sortByName(groups, [](const std::pair<Owner, QList<Item>>& group) { return group.first.name; });
    QList<Group> out;
    out.reserve(groups.size());
    for (auto& [owner, list] : groups) {
        out.append({ std::move(owner), std::move(list) });
    }
    return out;
}

// The year's evaluations of `sql` (which takes the year, then the number of parts and the
// part), newest first and those of one day in table order, as one statement ordering by
// day would give them: each part of the table is read at the same time where the
// connection has helpers, since deciding whether an evaluation lies in the year compares
// its day with every period's, which costs more than reading it.
QList<Evaluation> readEvaluationsOfYear(Database& db, const QString& sql, const QVariant& year)
{
    // The alias `evaluation_rowid` must match the one selected by the statement in
    // loadEvaluations. The outer lambda makes a new decoder on each call, with its own column
    // positions, so decoders share no state.
    return NewestFirstInParts::read<Evaluation>(
        db, sql, year, kMostEvaluationParts, QStringLiteral("evaluation_rowid"), []() {
            return [positions = std::optional<QList<int>>()](
                       const RowValues& row, Evaluation& into) mutable -> std::optional<QByteArray> {
                // Column names are resolved on a decoder's first row and the positions reused for
                // its later rows.
                if (!positions) {
                    positions = Records::columnPositions<Evaluation>(row.names());
                }
                Records::decodeInto(into, row, *positions);
                // The day is handed back as the sort key, and an undated evaluation has none. Days
                // written year first, such as 2024-09-30 and 2024-10-01, sort by their bytes as
                // they do by date.
                return into.date ? std::optional<QByteArray>(into.date->toUtf8()) : std::nullopt;
            };
        });
}

} // namespace

GradesViewModel::GradesViewModel(DatabaseService& database, QObject* parent)
    : GradesViewModel(database, Dependencies {}, parent)
{
}

// The gate receives `*this` while the store is still being built. That works because its
// constructor only keeps the reference and reads the evaluations later, when a right is asked; it
// must not read them earlier.
GradesViewModel::GradesViewModel(DatabaseService& database, Dependencies dependencies, QObject* parent)
    : StoreBase(database, parent, *filled(dependencies).loads)
    , m_years(*filled(dependencies).years)
    , m_options(*filled(dependencies).options)
    , m_access(*filled(dependencies).access)
    , m_gate(*this, database, m_access)
    , m_comments(database, m_gate)
    , m_grading(database, m_gate, m_comments, m_years, *filled(dependencies).settings, filled(dependencies).now)
    , m_groups(database, m_gate)
{
    // Passes the grading store's request on under this store's own signal, which evaluation
    // changes and deletions emit too, so a listener needs one connection.
    connect(&m_grading, &GradingStore::alertRefreshRequested, this, &GradesViewModel::alertRefreshRequested);
}

// Courses come first because loadEvaluations groups by the courses held when it starts.
QCoro::Task<> GradesViewModel::loadAfterUnlock()
{
    QPointer<GradesViewModel> self(this);
    co_await loadCourses();
    if (!self) {
        co_return;
    }
    co_await loadYearParts();
}

QCoro::Task<> GradesViewModel::reloadAfterYearChange()
{
    // When the last course read failed, or none has finished, a year change makes the full load,
    // which retries the courses. Otherwise they are kept and only the year's parts are read.
    if (!m_coursesRead) {
        co_await loadAfterUnlock();
        co_return;
    }
    co_await loadYearParts();
}

QCoro::Task<> GradesViewModel::loadYearParts()
{
    // The guard turns null if the store is destroyed while a load is suspended; it is checked
    // before each further load, which would use the members.
    QPointer<GradesViewModel> self(this);
    co_await loadPeriods();
    if (!self) {
        co_return;
    }
    co_await loadEvaluations();
    if (!self) {
        co_return;
    }
    co_await loadJurySessions();
}

QCoro::Task<> GradesViewModel::reloadAfterImport()
{
    QPointer<GradesViewModel> self(this);
    co_await loadCourses();
    if (!self) {
        co_return;
    }
    co_await loadEvaluations();
    if (!self) {
        co_return;
    }
    co_await loadJurySessions();
}

std::optional<QString> GradesViewModel::viewedYearId() const
{
    return m_years.yearOnScreenId();
}

OptionFilter GradesViewModel::optionFilter() const
{
    return m_options.filter();
}

void GradesViewModel::setLocalOnly(QSet<QString> ids)
{
    // The signal is sent only when the set differs, so a reload with the same marks does not
    // disturb listeners.
    if (ids != m_localOnlyEvaluationIds) {
        m_localOnlyEvaluationIds = std::move(ids);
        Q_EMIT localOnlyEvaluationIdsChanged();
    }
}

// ---------------------------------------------------------------- loads

QCoro::Task<> GradesViewModel::loadCourses()
{
    // Loads overlap when the course catalogue changes during a load: the newest wins.
    const LoadGuard::Ticket ticket = m_courseLoads.begin(this);
    // The filter becomes SQL text before the job starts, so the job captures a string and does not
    // touch the store from the queue.
    const QString sql
        = QStringLiteral("SELECT c.* FROM courses c WHERE ") + optionFilter().courseClause(QStringLiteral("c.id"));
    QList<Course> courses;
    bool read = false;
    try {
        courses = co_await database().queue().read([sql](Database& db) {
            QList<Course> read = Records::fetchAll<Course>(db, sql);
            // Courses of equal name are ordered by code.
            FrenchCollation::sortBy(read, [](const Course& c) { return QStringList { c.name, c.code }; });
            return read;
        });
        // Tells a successful read without courses from a failed one. Both publish an empty list,
        // but only the failure leaves `m_coursesRead` false and makes the next year change try
        // again.
        read = true;
    } catch (...) {
        courses.clear();
    }
    // Checked before any member is written, so an overtaken load changes nothing and emits
    // nothing.
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_coursesRead = read;
    setCourses(std::move(courses));
    Q_EMIT coursesChanged();
}

// Reads the periods of all years, not just the one viewed; periodsForYear narrows them afterwards.
QCoro::Task<> GradesViewModel::loadPeriods()
{
    QPointer<GradesViewModel> self(this);
    QList<AcademicPeriod> periods;
    try {
        periods = co_await database().queue().read([](Database& db) {
            return Records::fetchAll<AcademicPeriod>(
                db, QStringLiteral("SELECT * FROM academic_periods ORDER BY name"));
        });
    } catch (...) {
        periods.clear();
    }
    if (!self) {
        co_return;
    }
    m_periods = std::move(periods);
    Q_EMIT periodsChanged();
}

// Makes two reads, the evaluations with their grouping and then their local-only marks, and
// publishes after both. Failures are caught, so a load whose store still exists reaches the end
// and clears the loading state.
QCoro::Task<> GradesViewModel::loadEvaluations()
{
    QPointer<GradesViewModel> self(this);
    setLoading(true);
    // Taken once, before the first wait, and stored with the result. If another year is chosen
    // during the read, evaluationsOfAnotherYear can tell that the list belongs to the earlier one.
    const std::optional<QString> year = viewedYearId();
    const QString courseCondition = optionFilter().courseClause(QStringLiteral("e.course_id"));
    QString sql;
    QVariantList args;
    // The remainder test gives each row to one part: with 4 parts, rowid 10 falls to part 2, since
    // 10 % 4 = 2. The placeholders must stay in the order year, number of parts, part.
    if (year) {
        // Within the year's span of periods, or on a day no period of any year covers
        // (no date, holidays): such evaluations show in every year. Each period's days
        // are computed once for the statement, not once per evaluation; an evaluation, the
        // year's span or a period whose date is not a date compares as before (an
        // evaluation without a date lies in no period). Read in parts (see below).
        sql = QStringLiteral(
                  "WITH spans(first, last) AS MATERIALIZED (SELECT date(start_date), date(end_date) FROM "
                  "academic_periods), year_span(first, last) AS MATERIALIZED (SELECT MIN(date(start_date)), "
                  "MAX(date(end_date)) FROM academic_periods WHERE year_id = ?) "
                  "SELECT e.*, e.rowid AS evaluation_rowid FROM evaluations e CROSS JOIN year_span y WHERE "
                  "e.rowid % ? = ? AND (date(e.date) BETWEEN y.first AND y.last "
                  "OR NOT EXISTS (SELECT 1 FROM spans p WHERE date(e.date) BETWEEN p.first AND p.last)) AND ")
            + courseCondition;
        // Holds only the year; the number of parts and the part are supplied by the reading in
        // parts. An empty list marks the statement without a year, which the job below reads in
        // one go.
        args = { *year };
    } else {
        // SQLite treats NULL as the smallest value, so undated evaluations come last.
        sql = QStringLiteral("SELECT e.* FROM evaluations e WHERE ") + courseCondition
            + QStringLiteral(" ORDER BY e.date DESC");
    }
    QList<Evaluation> evaluations;
    // The grouping the browser shows, made on the queue's thread with the courses held
    // now: kept below when the courses have not changed meanwhile.
    const QList<Course> courses = m_courses;
    QList<CourseEvaluations> grouped;
    bool failed = false;
    try {
        std::tie(evaluations, grouped) = co_await database().queue().read([sql, args, courses](Database& db) {
            QList<Evaluation> read
                = args.isEmpty() ? Records::fetchAll<Evaluation>(db, sql) : readEvaluationsOfYear(db, sql, args.first());
            // Must run before `read` is moved into the result. It uses the captured courses, never
            // the member, which belongs to the store's thread.
            QList<CourseEvaluations> groups
                = groupedUnderOwners<CourseEvaluations>(read, &Evaluation::courseId, courses);
            return std::pair { std::move(read), std::move(groups) };
        });
    } catch (...) {
        failed = true;
    }
    if (!self) {
        co_return;
    }
    QSet<QString> local;
    // With no evaluations there is nothing to look up, and the second job is skipped.
    if (!failed && !evaluations.isEmpty()) {
        QStringList ids;
        ids.reserve(evaluations.size());
        for (const Evaluation& evaluation : evaluations) {
            ids.append(evaluation.id);
        }
        try {
            local = co_await database().queue().read(
                [ids](Database& db) { return LocalOnly::localIds(db, QStringLiteral("evaluations"), ids); });
        } catch (...) {
            // Losing the marks does not lose the list: the evaluations are still published, none
            // of them marked local-only.
            local.clear();
        }
        if (!self) {
            co_return;
        }
    }
    // Has to precede the assignment of `m_evaluationsByCourse` below, because it clears that
    // cache.
    setEvaluations(failed ? QList<Evaluation>() : std::move(evaluations));
    m_evaluationsYear = year;
    // The copy shares its data with `m_courses` until a course load replaces the member, so
    // sharing shows that the grouping still fits. Otherwise it is dropped and evaluationsByCourse
    // rebuilds it on demand. Keeping the copy alive also prevents its memory from being reused by
    // a newer list.
    if (!failed && m_courses.isSharedWith(courses)) {
        m_evaluationsByCourse = std::move(grouped);
    }
    Q_EMIT evaluationsChanged();
    setLocalOnly(std::move(local));
    setLoading(false);
}

QCoro::Task<> GradesViewModel::loadJurySessions()
{
    QPointer<GradesViewModel> self(this);
    // Kept with the sessions, as for evaluations, so a list read for a year since left can be
    // recognised. Without a year the sessions of all years are read.
    const std::optional<QString> year = viewedYearId();
    QList<JurySession> sessions;
    try {
        sessions = co_await database().queue().read([year](Database& db) {
            if (year) {
                return Records::fetchAll<JurySession>(
                    db, QStringLiteral("SELECT * FROM jury_sessions WHERE year_id = ? ORDER BY date DESC"), { *year });
            }
            return Records::fetchAll<JurySession>(db, QStringLiteral("SELECT * FROM jury_sessions ORDER BY date DESC"));
        });
    } catch (...) {
        sessions.clear();
    }
    if (!self) {
        co_return;
    }
    m_jurySessions = std::move(sessions);
    m_jurySessionsYear = year;
    Q_EMIT jurySessionsChanged();
}

bool GradesViewModel::evaluationsOfAnotherYear() const
{
    // Compares the year recorded by the last load with the one on screen now. It is therefore true
    // between a change of year and the end of the reload; with nothing recorded it is false.
    return m_evaluationsYear && *m_evaluationsYear != viewedYearId();
}

bool GradesViewModel::jurySessionsOfAnotherYear() const
{
    return m_jurySessionsYear && *m_jurySessionsYear != viewedYearId();
}

// ---------------------------------------------------------------- derived lists

QList<GradesViewModel::CourseEvaluations> GradesViewModel::evaluationsByCourse() const
{
    // Filled on first use after a change, even though the method is const. setEvaluations and
    // setCourses empty it, so either list must be replaced through them or the grouping would go
    // stale.
    if (!m_evaluationsByCourse) {
        m_evaluationsByCourse = groupedUnderOwners<CourseEvaluations>(m_evaluations, &Evaluation::courseId, m_courses);
    }
    return *m_evaluationsByCourse;
}

void GradesViewModel::setEvaluations(QList<Evaluation> evaluations)
{
    m_evaluations = std::move(evaluations);
    m_evaluationsByCourse.reset();
}

// Clears the grouping as well, since its owners, their names and their order come from the
// courses.
void GradesViewModel::setCourses(QList<Course> courses)
{
    m_courses = std::move(courses);
    m_evaluationsByCourse.reset();
}

QList<GradesViewModel::PeriodJurySessions> GradesViewModel::jurySessionsByPeriod() const
{
    // Built anew on each call, unlike the grouping by course, so it needs no clearing when periods
    // or sessions are reloaded.
    return groupedUnderOwners<PeriodJurySessions>(m_jurySessions, &JurySession::periodId, m_periods);
}

QList<Course> GradesViewModel::coursesInJury(const QString& jurySessionId) const
{
    // Course ids are gathered in a set first, so a course with several evaluations in the jury
    // appears once: evaluations in A, A and B give A and B. Only the loaded evaluations count.
    QSet<QString> ids;
    for (const Evaluation& evaluation : m_evaluations) {
        if (evaluation.jurySessionId == jurySessionId) {
            ids.insert(evaluation.courseId);
        }
    }
    QList<Course> out;
    for (const Course& course : m_courses) {
        if (ids.contains(course.id)) {
            out.append(course);
        }
    }
    sortByName(out, [](const Course& c) { return c.name; });
    return out;
}

// The result keeps the order of `m_periods`, which loadPeriods reads by name.
QList<AcademicPeriod> GradesViewModel::periodsForYear(const QString& yearId) const
{
    QList<AcademicPeriod> out;
    for (const AcademicPeriod& period : m_periods) {
        if (period.yearId == yearId) {
            out.append(period);
        }
    }
    return out;
}

// ---------------------------------------------------------------- evaluations

namespace {

// Lets a blank description be stored as absent instead of as an empty text.
std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The evaluation columns a draft decides.
void applyDraft(Evaluation& row, const EvaluationDraft& draft)
{
    // The draft must have a course; both callers throw before coming here without one. Fields not
    // set below, such as `sessionId` and `isVisibleToExport`, keep the row's values.
    row.courseId = *draft.courseId;
    // Only a formal evaluation keeps a jury session; changing to another type drops the link even
    // if the draft still carries one.
    row.jurySessionId = draft.evalType == EvalType::Formal ? draft.jurySessionId : std::nullopt;
    row.name = draft.storedName();
    row.evalType = draft.evalType;
    row.date = DateTexts::plainDay(draft.date);
    row.maxScore = draft.effectiveMaxScore();
    row.coefficient = draft.coefficient;
    row.description = nonEmpty(draft.description);
    row.mode = draft.mode;
}

} // namespace

QCoro::Task<Evaluation> GradesViewModel::createEvaluation(EvaluationDraft draft)
{
    if (!draft.courseId) {
        throw GradesError::noCourseSelected();
    }
    // A new evaluation has no local-only mark yet, so the right rests on the course alone.
    m_gate.gateActivity(QStringLiteral("evaluations"), GradeWriteGate::EvaluationReach { *draft.courseId, false });
    QPointer<GradesViewModel> self(this);
    Evaluation row;
    // The id is made here, not by the database, so the criteria can refer to it before anything is
    // written.
    row.id = Uuid::generate();
    applyDraft(row, draft);
    row.sessionId = std::nullopt;
    row.periodId = std::nullopt;
    row.isVisibleToExport = true;
    QList<EvaluationCriterion> criteria;
    // In other modes the criterion drafts are ignored. Their index becomes the sort order, so the
    // third draft gets 2, and each criterion receives a new id.
    if (draft.mode == EvaluationMode::Multi) {
        for (qsizetype i = 0; i < draft.criterionDrafts.size(); ++i) {
            const CriterionDraft& c = draft.criterionDrafts.at(i);
            criteria.append({ Uuid::generate(), row.id, c.storedName(), c.maxScore, int(i) });
        }
    }
    co_await database().queue().write([row, criteria](Database& db) {
        // The evaluation goes in before its criteria, which refer to it.
        Records::insert(db, row);
        for (const EvaluationCriterion& criterion : criteria) {
            Records::insert(db, criterion);
        }
    });
    // If the store is gone, only the reload is skipped; the row lives in the coroutine and is
    // still returned.
    if (self) {
        co_await loadEvaluations();
    }
    co_return Evaluation(row);
}

QCoro::Task<> GradesViewModel::updateEvaluation(Evaluation evaluation, EvaluationDraft draft)
{
    if (!draft.courseId) {
        throw GradesError::noCourseSelected();
    }
    // The new course, then the stored one; the local-only mark counts for the stored course.
    const bool local = m_localOnlyEvaluationIds.contains(evaluation.id);
    // Moving a local-only evaluation from course A to B asks for B without the mark, then for A
    // with it. If the course stays A, both questions are the same.
    m_gate.gateActivity(QStringLiteral("evaluations"),
        GradeWriteGate::EvaluationReach { *draft.courseId, local && *draft.courseId == evaluation.courseId });
    m_gate.gateActivity(QStringLiteral("evaluations"), GradeWriteGate::EvaluationReach { evaluation.courseId, local });
    QPointer<GradesViewModel> self(this);
    // Starts from the evaluation passed in, so columns the draft does not decide are written back
    // as they were.
    Evaluation row = evaluation;
    applyDraft(row, draft);
    const bool multi = draft.mode == EvaluationMode::Multi;
    const QList<CriterionDraft> criteria = draft.criterionDrafts;
    co_await database().queue().write([row, multi, criteria](Database& db) {
        // No updated row means the evaluation has been deleted meanwhile; throwing here stops the
        // job before any criterion is touched.
        if (!Records::update(db, row)) {
            throw DatabaseError(QStringLiteral("Cette évaluation n'existe plus."));
        }
        // Outside multi mode the stored criteria are left as they are.
        if (!multi) {
            return;
        }
        // Reconciles stored criteria with the draft by id. With a, b, c stored and c, a, d
        // drafted, b is deleted, c and a are updated to positions 0 and 1, and d is inserted at 2.
        const QSet<QString> stored = db.fetchStringSet(
            QStringLiteral("SELECT id FROM evaluation_criteria WHERE evaluation_id = ?"), { row.id });
        QSet<QString> kept;
        for (const CriterionDraft& c : criteria) {
            kept.insert(c.id);
        }
        for (const QString& id : stored) {
            if (!kept.contains(id)) {
                db.execute(QStringLiteral("DELETE FROM evaluation_criteria WHERE id = ?"), { id });
            }
        }
        for (qsizetype i = 0; i < criteria.size(); ++i) {
            const CriterionDraft& c = criteria.at(i);
            const QString name = c.storedName();
            // Updating in place keeps the criterion's id, so rows that refer to it stay attached;
            // deleting and inserting it again would not assure that.
            if (stored.contains(c.id)) {
                db.execute(QStringLiteral(
                               "UPDATE evaluation_criteria SET name = ?, max_score = ?, sort_order = ? WHERE id = ?"),
                    { name, c.maxScore, int(i), c.id });
            } else {
                // Keeps the draft's own id, unlike createEvaluation, so a later save of the same
                // draft finds the criterion stored and updates it.
                Records::insert(db, EvaluationCriterion { c.id, row.id, name, c.maxScore, int(i) });
            }
        }
    });
    if (!self) {
        co_return;
    }
    Q_EMIT alertRefreshRequested();
    co_await loadEvaluations();
    if (!self) {
        co_return;
    }
    // Raised after the reload, so a listener reacting to the new revision reads the reloaded list.
    ++m_evaluationsRevision;
    Q_EMIT evaluationsRevisionChanged(m_evaluationsRevision);
}

QCoro::Task<> GradesViewModel::deleteEvaluation(Evaluation evaluation)
{
    m_gate.gateActivity(QStringLiteral("evaluations"),
        GradeWriteGate::EvaluationReach { evaluation.courseId, m_localOnlyEvaluationIds.contains(evaluation.id) });
    QPointer<GradesViewModel> self(this);
    const QString id = evaluation.id;
    // Deleting an evaluation that is already gone matches no row and is no error, whereas
    // updateEvaluation throws in that case.
    co_await database().queue().write(
        [id](Database& db) { db.execute(QStringLiteral("DELETE FROM evaluations WHERE id = ?"), { id }); });
    if (!self) {
        co_return;
    }
    Q_EMIT alertRefreshRequested();
    co_await loadEvaluations();
}

// ---------------------------------------------------------------- jury sessions

QCoro::Task<JurySession> GradesViewModel::createJurySession(JurySessionDraft draft)
{
    if (!draft.yearId || !draft.periodId) {
        throw GradesError::missingFields();
    }
    // No record id is given because the session does not exist yet; changes and deletions pass
    // theirs.
    m_gate.gateShared(QStringLiteral("jury_sessions"), std::nullopt);
    QPointer<GradesViewModel> self(this);
    JurySession row;
    row.id = Uuid::generate();
    row.yearId = *draft.yearId;
    row.periodId = *draft.periodId;
    row.name = draft.storedName();
    row.type = draft.type;
    row.date = DateTexts::plainDay(draft.date);
    // The draft does not decide these two fields: a new session starts as not external with weight
    // 0, and updateJurySession keeps whatever is stored in the session it receives.
    row.isExternal = false;
    row.externalWeight = 0.0;
    co_await database().queue().write([row](Database& db) { Records::insert(db, row); });
    if (self) {
        co_await loadJurySessions();
    }
    co_return JurySession(row);
}

QCoro::Task<> GradesViewModel::updateJurySession(JurySession session, JurySessionDraft draft)
{
    if (!draft.yearId || !draft.periodId) {
        throw GradesError::missingFields();
    }
    m_gate.gateShared(QStringLiteral("jury_sessions"), session.id);
    QPointer<GradesViewModel> self(this);
    // The copy carries over the id, by which the row is found, and the fields the draft leaves
    // alone.
    JurySession row = session;
    row.yearId = *draft.yearId;
    row.periodId = *draft.periodId;
    row.name = draft.storedName();
    row.type = draft.type;
    row.date = DateTexts::plainDay(draft.date);
    co_await database().queue().write([row](Database& db) {
        // A session deleted meanwhile yields no updated row; the error reaches the caller and the
        // reload below is not run.
        if (!Records::update(db, row)) {
            throw DatabaseError(QStringLiteral("Cette séance de jury n'existe plus."));
        }
    });
    if (self) {
        co_await loadJurySessions();
    }
}

QCoro::Task<> GradesViewModel::deleteJurySession(JurySession session)
{
    m_gate.gateShared(QStringLiteral("jury_sessions"), session.id);
    QPointer<GradesViewModel> self(this);
    const QString id = session.id;
    // As with evaluations, a session already gone is no error, and the reload then removes it from
    // the list.
    co_await database().queue().write(
        [id](Database& db) { db.execute(QStringLiteral("DELETE FROM jury_sessions WHERE id = ?"), { id }); });
    if (self) {
        co_await loadJurySessions();
    }
}
