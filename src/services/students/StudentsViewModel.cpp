/*
 * Reads and holds what the student lists show for the viewed year. A load takes a ticket, reads on
 * the database queue, and once resumed publishes through a setter only if its ticket still holds.
 * With a year on screen, one job reads everything and receives the stamps of what is already held,
 * so that unchanged parts need not be read again. Without a year, the parts are read one after the
 * other. The per-year lookups answer from the enrolment facts in memory and query nothing.
 */
#include "services/students/StudentsViewModel.h"

#include <algorithm>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "models/students/StudentTextOrder.h"
#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/access/CurrentTeacher.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentBulkStore.h"
#include "services/students/StudentEnrolmentFacts.h"
#include "services/students/StudentNotesStore.h"
#include "services/students/StudentRecordsStore.h"
#include "services/students/StudentYearRead.h"
#include "services/students/StudentsAtRisk.h"
#include "services/sync/LocalOnly.h"

namespace {

// The year and the options shown: what a roster and its at-risk students are read for.
QString memoKey(const QString& yearId, const OptionFilter& filter)
{
    // Sorted so that the same options give the same key whatever order the filter lists them in:
    // year "y1" with options 3 and 1 gives "y1,1,3".
    QList<int> options(filter.active().cbegin(), filter.active().cend());
    std::sort(options.begin(), options.end());
    QString key = yearId;
    for (int option : std::as_const(options)) {
        key += QLatin1Char(',') + QString::number(option);
    }
    return key;
}

} // namespace

// Members are initialised in the order the class declares them, so m_settings and m_teacherId must
// stay declared before m_noteStore, which is built from them. The record and bulk stores receive
// *this while it is still being built: their constructors cannot count on the stores made after
// them.
StudentsViewModel::StudentsViewModel(
    DatabaseService& database, QObject* parent, StoreLoads& loads, Collaborators collaborators)
    : StoreBase(database, parent, loads)
    , m_years(collaborators.years ? collaborators.years : &YearService::shared())
    , m_options(collaborators.options ? collaborators.options : &ActiveOptions::shared())
    , m_settings(collaborators.settings ? collaborators.settings : &Settings::shared())
    , m_access(collaborators.access ? collaborators.access : &EditAccess::shared())
    , m_teacherId(collaborators.currentTeacherId
              ? collaborators.currentTeacherId
              : std::function<std::optional<QString>()>([]() { return CurrentTeacher::id(); }))
    , m_noteStore(std::make_unique<StudentNotesStore>(database, *m_settings, m_teacherId))
    , m_recordStore(std::make_unique<StudentRecordsStore>(*this, database))
    , m_bulkStore(std::make_unique<StudentBulkStore>(*this, database))
{
    connect(m_noteStore.get(), &StudentNotesStore::alertsNeedRefresh, this, &StudentsViewModel::alertsNeedRefresh);
    // The at-risk marks read every grade and attendance record of the year: after an
    // unlock or a change of year they are read once every area has its records, so
    // that the first screen does not wait for them.
    loads.add(this, StoreLoads::Stage::Later, [this]() { return loadAtRiskStudentIds(); });
    // The teacher's students are those of the personal teacher of the moment: a new
    // choice reads them again at once.
    connect(m_settings, &Settings::changed, this, [this](const QString& key) {
        // The returned task is dropped: a QCoro task starts at once and goes on without its
        // handle, and m_personalLoads lets only the newest of several quick changes publish.
        if (key == QLatin1String(SettingsKeys::personalTeacherId)) {
            loadPersonalTeacherStudentIds();
        }
    });
}

// Defined here because the header only declares the three owned stores, and a unique_ptr needs the
// complete type to delete one.
StudentsViewModel::~StudentsViewModel() = default;

QCoro::Task<> StudentsViewModel::loadAfterUnlock()
{
    // Leaves the at-risk students out: the constructor registered their read for the later stage.
    return loadRoster(false);
}

DatabaseQueue& StudentsViewModel::queue() const
{
    return database().queue();
}

std::optional<QString> StudentsViewModel::viewedYearId() const
{
    return m_years->yearOnScreenId();
}

std::optional<QString> StudentsViewModel::yearOr(const std::optional<QString>& yearId) const
{
    return yearId ? yearId : viewedYearId();
}

OptionFilter StudentsViewModel::optionFilter() const
{
    return m_options->filter();
}

// --- state ---

void StudentsViewModel::setRoster(StudentRoster roster)
{
    // The keys belong to these very students, so both are replaced before the signal. The signal
    // goes out without a comparison, even for an identical roster, and the left-out count follows
    // it: a slot of studentsChanged still reads the former count.
    m_students = std::move(roster.students);
    m_nameKeys = std::move(roster.keys);
    Q_EMIT studentsChanged();
    if (roster.leftOut.size() != m_leftOut) {
        m_leftOut = int(roster.leftOut.size());
        Q_EMIT leftOutCountChanged();
    }
}

void StudentsViewModel::setPersonal(QSet<QString> ids)
{
    // Announced only when the set differs, so that a reload finding the same students does not
    // make the lists rebuild.
    if (ids != m_personal) {
        m_personal = std::move(ids);
        Q_EMIT personalTeacherStudentIdsChanged();
    }
}

void StudentsViewModel::setAtRisk(QSet<QString> ids, const QString& key)
{
    // Recorded even when the students are the same: two years can have equal sets, and loadYear
    // compares this key to know whether the marks shown belong to the year it loads.
    m_atRiskKey = key;
    if (ids != m_atRisk) {
        m_atRisk = std::move(ids);
        Q_EMIT atRiskStudentIdsChanged();
    }
}

void StudentsViewModel::setLocalOnly(QSet<QString> ids)
{
    if (ids != m_localOnly) {
        m_localOnly = std::move(ids);
        Q_EMIT localOnlyStudentIdsChanged();
    }
}

// The outcomes and the enrolments each announce their own change, the outcomes first.
void StudentsViewModel::setOutcomes(const StudentEnrolmentFacts& facts)
{
    if (!facts.sameOutcomes(m_facts)) {
        m_facts.takeOutcomes(facts);
        Q_EMIT enrolmentFactsChanged();
    }
}

void StudentsViewModel::setEnrolments(const StudentEnrolmentFacts& facts)
{
    if (!facts.sameEnrolments(m_facts)) {
        m_facts.takeEnrolments(facts);
        Q_EMIT enrolmentFactsChanged();
    }
}

void StudentsViewModel::clearPerYear()
{
    // The stamps go with the facts. A stamp left behind would tell the next loadYear that the
    // facts are still held, and the empty ones would stay on show.
    m_outcomeStamp.reset();
    m_enrolmentStamp.reset();
    StudentEnrolmentFacts none;
    setOutcomes(none);
    setEnrolments(none);
}

// --- lookups ---

bool StudentsViewModel::isEnrolled(const QString& studentId, const std::optional<QString>& yearId) const
{
    const auto year = yearOr(yearId);
    return year && m_facts.isEnrolled(studentId, *year);
}

std::optional<ClassGroup> StudentsViewModel::classGroup(
    const QString& studentId, const std::optional<QString>& yearId) const
{
    const auto year = yearOr(yearId);
    if (!year) {
        return std::nullopt;
    }
    return m_facts.classGroup(studentId, *year);
}

bool StudentsViewModel::hasPAE(const QString& studentId, const std::optional<QString>& yearId) const
{
    const auto year = yearOr(yearId);
    return year && m_facts.hasPAE(studentId, *year);
}

QSet<QString> StudentsViewModel::pathCourseIds(const QString& studentId, const std::optional<QString>& yearId) const
{
    const auto year = yearOr(yearId);
    if (!year) {
        return {};
    }
    return m_facts.pathCourseIds(studentId, *year);
}

EnrollmentOutcome StudentsViewModel::outcome(const QString& studentId, const std::optional<QString>& yearId) const
{
    const auto year = yearOr(yearId);
    if (!year) {
        return EnrollmentOutcome::Pending;
    }
    return m_facts.outcome(studentId, *year);
}

QString StudentsViewModel::outcomeComment(const QString& studentId, const std::optional<QString>& yearId) const
{
    const auto year = yearOr(yearId);
    if (!year) {
        return {};
    }
    return m_facts.outcomeComment(studentId, *year);
}

std::optional<StudyLevel> StudentsViewModel::repeatedLevel(
    const QString& studentId, const std::optional<QString>& yearId) const
{
    const auto year = yearOr(yearId);
    if (!year) {
        return std::nullopt;
    }
    // `year` is passed on already resolved, so the group and the annual path are looked up in the
    // same year.
    const auto group = classGroup(studentId, year);
    if (!group || hasPAE(studentId, year)) {
        return std::nullopt;
    }
    QString label;
    bool found = false;
    // The facts know a year by its id alone; its label, which orders the years, comes from the
    // year list. An id missing from that list has no place in the order and gives no answer.
    for (const AcademicYear& y : m_years->years()) {
        if (y.id == *year) {
            label = y.label;
            found = true;
            break;
        }
    }
    if (!found) {
        return std::nullopt;
    }
    for (const AcademicYear& y : m_years->years()) {
        // The comparison is strict, which also leaves out the year itself: for "2024-2025",
        // "2023-2024" passes while "2024-2025" and "2025-2026" are skipped. The order is that of
        // the text, so it follows time only as long as the labels are written alike.
        if (!StudentTextOrder::codePointLess(y.label, label)) {
            continue;
        }
        const auto earlier = classGroup(studentId, y.id);
        // One match in any earlier year is enough, not only in the year just before, so the order
        // of the list does not matter.
        if (earlier && earlier->level() == group->level()) {
            return group->level();
        }
    }
    return std::nullopt;
}

// --- loads ---

QCoro::Task<> StudentsViewModel::loadStudents()
{
    return loadRoster(true);
}

QCoro::Task<> StudentsViewModel::loadRoster(bool withRisk)
{
    // Retires the roster load still running, if there is one. The ticket is tested again after
    // each wait, since a newer load may have begun meanwhile.
    const LoadGuard::Ticket ticket = m_rosterLoads.begin(this);
    setLoading(true);
    // Taken once, before the first wait, so that the read and the keys made from it describe the
    // same options even if the choice changes meanwhile.
    const OptionFilter filter = optionFilter();
    if (const std::optional<QString> year = viewedYearId()) {
        co_await loadYear(ticket, *year, filter, withRisk);
        co_return;
    }
    std::optional<StudentRoster> roster;
    try {
        roster = co_await queue().read([filter](Database& db) { return StudentYearRead::allStudents(db, filter); });
    } catch (...) {
        roster.reset();
    }
    if (!ticket) {
        // Loading stays on: the newer load has set it and turns it off when it ends.
        co_return;
    }
    setRoster(roster ? std::move(*roster) : StudentRoster {});
    // This path reads no enrolment facts, so those of an earlier year load are dropped instead of
    // standing beside a roster they were not read with.
    clearPerYear();
    // Takes its own ticket from m_personalLoads: a newer personal load can replace its result
    // without ending this roster load.
    co_await loadPersonalTeacherStudentIds();
    if (!ticket) {
        co_return;
    }
    if (withRisk) {
        // Looks at the viewed year afresh; with still none, it clears the marks and reads nothing.
        co_await loadAtRiskStudentIds();
        if (!ticket) {
            co_return;
        }
    }
    QSet<QString> local;
    try {
        local = co_await queue().read([](Database& db) { return LocalOnly::localIds(db, QStringLiteral("students")); });
    } catch (...) {
        local = {};
    }
    if (!ticket) {
        co_return;
    }
    setLocalOnly(std::move(local));
    setLoading(false);
}

StudentsAtRisk::Thresholds StudentsViewModel::atRiskThresholds() const
{
    // Starts from the defaults of the struct (10, 20 and 3). A setting replaces its default only
    // when it is of the expected kind, and that test is what allows its value to be dereferenced.
    StudentsAtRisk::Thresholds t;
    if (m_settings->kind(QStringLiteral("alerts.gradeThreshold")) == Settings::Kind::Double) {
        t.grade = *m_settings->doubleValue(QStringLiteral("alerts.gradeThreshold"));
    }
    if (m_settings->kind(QStringLiteral("alerts.absenceThreshold")) == Settings::Kind::Double) {
        t.absence = *m_settings->doubleValue(QStringLiteral("alerts.absenceThreshold"));
    }
    if (m_settings->kind(QStringLiteral("alerts.concerningNotesThreshold")) == Settings::Kind::Int) {
        t.notes = *m_settings->intValue(QStringLiteral("alerts.concerningNotesThreshold"));
    }
    return t;
}

namespace {

QString atRiskKey(const QString& yearId, const OptionFilter& filter, const StudentsAtRisk::Thresholds& t)
{
    // The thresholds are part of the key so that changing one does not bring back students found
    // with another: options 1 and 3 of "y1" with the defaults give "y1,1,3|10|20|3". The numbers
    // are filled in before the year is joined on, so a percent sign in an id is not taken for a
    // place marker.
    return memoKey(yearId, filter) + QStringLiteral("|%1|%2|%3").arg(t.grade).arg(t.absence).arg(t.notes);
}

} // namespace

// The year as one job of the queue (StudentYearRead), published once it ends. Without
// `withRisk` the at-risk students kept for the year as the file stands are shown, and
// otherwise none of another year, until their own load.
QCoro::Task<> StudentsViewModel::loadYear(LoadGuard::Ticket ticket, QString year, OptionFilter filter, bool withRisk)
{
    // The single read also brings the personal and at-risk students, so it takes part in their
    // loads too: separate ones already running are retired, and one begun later wins over this
    // read.
    const LoadGuard::Ticket personalTicket = m_personalLoads.begin(this);
    const LoadGuard::Ticket riskTicket = m_riskLoads.begin(this);
    const QString rosterKey = memoKey(year, filter);
    const StudentsAtRisk::Thresholds thresholds = atRiskThresholds();
    const QString riskKey = atRiskKey(year, filter, thresholds);
    std::optional<StudentYearRead::Result> read;
    try {
        StudentYearRead::Inputs inputs;
        inputs.year = year;
        inputs.filter = filter;
        inputs.withRisk = withRisk;
        inputs.thresholds = thresholds;
        // Asked inside the try, so that a failure to find the teacher counts as a failed read.
        inputs.teacher = m_teacherId();
        inputs.knownRoster = m_rosterMemo.stampFor(rosterKey);
        inputs.knownOutcomes = m_outcomeStamp;
        inputs.knownFacts = m_enrolmentStamp;
        inputs.knownRisk = m_atRiskMemo.stampFor(riskKey);
        // The job gets a copy of its inputs and touches no member of this object while it runs.
        read = co_await queue().read([inputs](Database& db) { return StudentYearRead::run(db, inputs); });
    } catch (...) {
        read.reset();
    }
    // Tested before the memos, the stamps and the setters, so a replaced load leaves no trace.
    if (!ticket) {
        co_return;
    }
    std::optional<StudentRoster> roster;
    if (read && read->roster) {
        // Gives the roster to show, from the read or, when the file has not changed since the
        // known stamp, from the memo. No value counts below as a failed read.
        roster = m_rosterMemo.settle(rosterKey, std::move(*read->roster));
    }
    // Without the enrolments the roster is not shown either; without the outcomes, only
    // the outcomes are empty.
    if (roster && read->facts) {
        setRoster(std::move(*roster));
        // Three cases: no outcomes at all means their read failed, so they are emptied and the
        // stamp is dropped for the next load to read them in full; outcomes with facts replace
        // those held, with their stamp; outcomes without facts are unchanged, and what is held
        // stays. The enrolments below follow the last two cases, their failure being handled with
        // the roster's.
        if (!read->outcomes) {
            m_outcomeStamp.reset();
            StudentEnrolmentFacts none;
            setOutcomes(none);
        } else if (read->outcomes->facts) {
            setOutcomes(*read->outcomes->facts);
            m_outcomeStamp = read->outcomes->stamp;
        }
        if (read->facts->facts) {
            setEnrolments(*read->facts->facts);
            m_enrolmentStamp = read->facts->stamp;
        }
    } else {
        setRoster({});
        clearPerYear();
    }
    // A personal load begun during the read may be for a newly chosen teacher; its result must not
    // be overwritten by this one.
    if (personalTicket) {
        setPersonal(read && read->personal ? std::move(*read->personal) : QSet<QString> {});
    }
    if (riskTicket) {
        std::optional<QSet<QString>> atRisk;
        if (read && read->atRisk) {
            atRisk = m_atRiskMemo.settle(riskKey, std::move(*read->atRisk));
        }
        // Students found are shown. If none came, the marks are emptied when they were asked for
        // (the read failed) or when those on show have another key. What remains is a load without
        // `withRisk` for the same key: the marks on show stay.
        if (atRisk || withRisk || riskKey != m_atRiskKey) {
            setAtRisk(atRisk.value_or(QSet<QString> {}), riskKey);
        }
    }
    setLocalOnly(read && read->localOnly ? std::move(*read->localOnly) : QSet<QString> {});
    setLoading(false);
    // What the read made on its way and let go of (its rows, the at-risk counts, the
    // roster replaced) goes back to the system once it is all freed.
    read.reset();
    // Comes after the reset above because `read` would otherwise live until the coroutine ends,
    // past this call.
    MemoryTuning::giveBackFreedMemory();
}

QCoro::Task<> StudentsViewModel::loadPersonalTeacherStudentIds()
{
    // Begun before the teacher is tested: with no teacher left, an older load still reading must
    // not publish the former teacher's students over the empty set.
    const LoadGuard::Ticket ticket = m_personalLoads.begin(this);
    const auto teacher = m_teacherId();
    if (!teacher) {
        setPersonal({});
        co_return;
    }
    const auto year = viewedYearId();
    const OptionFilter filter = optionFilter();
    QSet<QString> ids;
    try {
        ids = co_await queue().read([t = *teacher, year, filter](Database& db) {
            return personalStudentIds(db, t, year, std::nullopt, filter);
        });
    } catch (...) {
        ids = {};
    }
    if (ticket) {
        setPersonal(std::move(ids));
    }
}

QCoro::Task<> StudentsViewModel::loadAtRiskStudentIds()
{
    const LoadGuard::Ticket ticket = m_riskLoads.begin(this);
    const auto year = viewedYearId();
    if (!year) {
        // An empty key equals none made by atRiskKey, which always holds the bars, so the next
        // year load does not take these marks for its own.
        setAtRisk({}, QString());
        co_return;
    }
    const StudentsAtRisk::Thresholds t = atRiskThresholds();
    const OptionFilter filter = optionFilter();
    const QString key = atRiskKey(*year, filter, t);
    std::optional<Stamped<QSet<QString>>> read;
    try {
        read = co_await queue().read([y = *year, t, filter, known = m_atRiskMemo.stampFor(key)](Database& db) {
            // The search is handed over as a function so that it can be skipped when the file
            // still stands at the known stamp; settle then takes the students from the memo.
            return readStamped(db, known, [&]() { return StudentsAtRisk::read(db, y, t, filter); });
        });
    } catch (...) {
        read.reset();
    }
    if (ticket) {
        // A failed read and a memo without a value both end as an empty set, still recorded under
        // this key.
        setAtRisk(read ? m_atRiskMemo.settle(key, std::move(*read)).value_or(QSet<QString> {}) : QSet<QString> {}, key);
    }
}

QCoro::Task<> StudentsViewModel::afterWrite(bool refreshAlerts)
{
    if (refreshAlerts) {
        // Sent before the reload, so that the alerts do not wait for it.
        Q_EMIT alertsNeedRefresh();
    }
    // The full load, at-risk students included, since a written change can move a student across a
    // threshold.
    co_await loadStudents();
}

QList<Student> StudentsViewModel::visibleStudents(const QString& searchText) const
{
    // The list settings are read on each call and the result is not kept, so the caller must ask
    // again after a change of settings, roster or personal students.
    return StudentListFilter::apply(
        m_students, StudentListSettings::read(*m_settings), searchText, m_personal, m_nameKeys);
}

QList<qsizetype> StudentsViewModel::visiblePositions(const QString& searchText, const QSet<QString>& keptIds) const
{
    return StudentListFilter::positions(
        m_students, StudentListSettings::read(*m_settings), searchText, m_personal, m_nameKeys, keptIds);
}

// --- queries ---

QSet<QString> StudentsViewModel::personalStudentIds(Database& db,
    const QString& teacherId,
    const std::optional<QString>& yearId,
    const std::optional<QSet<QString>>& courseIds,
    const OptionFilter& filter)
{
    // An empty set restricts to no course, hence no student; a missing one restricts nothing.
    if (courseIds && courseIds->isEmpty()) {
        return {};
    }
    // A student follows a course of the teacher in an enrolment's year: off an annual
    // path, when the course has no level or the enrolment no group, or the group starts
    // with the course's level; on an annual path, when the path of that year lists the
    // course. The teacher's courses are few: their levels and the students whose path
    // lists one of them are read first, then each enrolment is tested against them once,
    // instead of every enrolment of the year once per course.
    QVariantList args { teacherId };
    // The values in `args` must follow the order of the question marks in `teaching`: teacher,
    // year, then courses. The columns and joins passed to it must add none, as both queries share
    // these values.
    QString years;
    if (yearId) {
        years = QStringLiteral(" AND ct.year_id = ?");
        args << *yearId;
    }
    QString courses;
    if (courseIds) {
        // A set has no fixed order; sorting binds the same courses in the same order. Three of
        // them give " AND c.id IN (?, ?, ?)".
        QStringList sorted(courseIds->begin(), courseIds->end());
        std::sort(sorted.begin(), sorted.end());
        QStringList marks;
        for (const QString& id : sorted) {
            marks << QStringLiteral("?");
            args << id;
        }
        courses = QStringLiteral(" AND c.id IN (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    // The teacher's courses (alias c) of the year, or of every year, in `ct`.
    const auto teaching = [&](const QString& columns, const QString& joins) {
        // DISTINCT folds the rows that repeat when several courses share a year and a level, or
        // lie on the same student's path. No value is bound for the filter's clause, so its text
        // must be complete.
        return QStringLiteral("SELECT DISTINCT ") + columns
            + QStringLiteral(" FROM course_teachers ct JOIN courses c ON c.id = ct.course_id") + joins
            + QStringLiteral(" WHERE ct.teacher_id = ?") + years + courses + QStringLiteral(" AND ")
            + filter.courseClause(QStringLiteral("c.id"));
    };

    // Per year: whether a course of the teacher takes every group, and the levels of the others.
    struct Levels
    {
        bool any = false;
        QStringList prefixes;
    };
    QHash<QString, Levels> levels;
    // The LEFT JOIN keeps a course without a teaching unit: its tu.id is null, so the second
    // column is 1, as it is for a unit without a level.
    db.visitRows(teaching(QStringLiteral("ct.year_id, tu.id IS NULL OR tu.study_level IS NULL, tu.study_level"),
                     QStringLiteral(" LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id")),
        args,
        [&levels](const RowValues& row) {
            // Creates the year's entry even if the level turns out unusable: the year must be
            // known below for its annual paths and its enrolments without a group.
            Levels& l = levels[row.textAt(0)];
            if (row.integerAt(1) != 0) {
                l.any = true;
            } else if (row.kindAt(2) == ValueKind::Text && !row.textViewAt(2).isEmpty()) {
                // An empty level is kept out because every text starts with the empty text: as a
                // prefix it would take every group.
                l.prefixes.append(row.textAt(2));
            }
            return true;
        });
    // The path query starts from the same courses, so it could find no student either.
    if (levels.isEmpty()) {
        return {};
    }
    // The (year, student) pairs whose annual path lists a course of the teacher.
    QSet<std::pair<QString, QString>> onPath;
    // The path must be of the year in which the teacher gives the course: the same course on a
    // student's path of another year does not count.
    db.visitRows(teaching(QStringLiteral("ct.year_id, p.student_id"),
                     QStringLiteral(" JOIN student_path_courses p ON p.course_id = c.id AND p.year_id = ct.year_id")),
        args,
        [&onPath](const RowValues& row) {
            onPath.insert({ row.textAt(0), row.textAt(1) });
            return true;
        });

    QVariantList enrolmentArgs;
    QString enrolmentYears;
    if (yearId) {
        enrolmentYears = QStringLiteral("e.year_id = ? AND ");
        enrolmentArgs << *yearId;
    }
    QSet<QString> ids;
    QString year;
    // The entry of the last row's year, kept so that `levels` is searched only when the year
    // changes. Rows in another order cost more searches but give the same result. The pointer
    // holds because `levels` is no longer modified.
    const Levels* ofYear = nullptr;
    db.visitRows(QStringLiteral("SELECT e.year_id, s.id, e.class_group, e.has_pae "
                                "FROM student_enrollments e JOIN students s ON s.id = e.student_id WHERE ")
            + enrolmentYears + filter.studentClause(QStringLiteral("s")),
        enrolmentArgs,
        [&](const RowValues& row) {
            if (!ofYear || !QAnyStringView::equal(row.textViewAt(0), year)) {
                year = row.textAt(0);
                const auto found = levels.constFind(year);
                ofYear = found == levels.constEnd() ? nullptr : &*found;
                // The teacher has no course that year, so the row is passed over; with `ofYear`
                // null, the next row searches again.
                if (!ofYear) {
                    year.clear();
                    return true;
                }
            }
            // Only the integers 0 and 1 are understood below; an enrolment with anything else is
            // not counted for the teacher.
            if (row.kindAt(3) != ValueKind::Integer) {
                return true;
            }
            const qint64 pae = row.integerAt(3);
            bool follows = false;
            if (pae == 0) {
                // An enrolment without a group follows whatever the levels, as long as the teacher
                // has a course that year.
                follows = ofYear->any || row.kindAt(2) == ValueKind::Null;
                if (!follows && row.kindAt(2) == ValueKind::Text) {
                    const QString group = row.textAt(2);
                    // With the prefixes "1" and "2", the group "2B" follows and "3A" does not.
                    for (const QString& prefix : ofYear->prefixes) {
                        if (group.startsWith(prefix)) {
                            follows = true;
                            break;
                        }
                    }
                }
            } else if (pae == 1) {
                // On an annual path the group and the levels play no part; the listed courses
                // alone decide.
                follows = onPath.contains({ year, row.textAt(1) });
            }
            if (follows) {
                // Without a given year a student can come up once per enrolment; the set keeps one
                // id.
                ids.insert(row.textAt(1));
            }
            return true;
        });
    return ids;
}
