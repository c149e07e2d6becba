#include "services/students/StudentsViewModel.h"

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Record.h"
#include "models/students/RosterSQL.h"
#include "models/students/StudentTextOrder.h"
#include "platform/Settings.h"
#include "services/access/CurrentTeacher.h"
#include "services/core/DatabaseService.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentBulkStore.h"
#include "services/students/StudentEnrolmentFacts.h"
#include "services/students/StudentNotesStore.h"
#include "services/students/StudentRecordsStore.h"
#include "services/sync/LocalOnly.h"

namespace {

QString studentColumns()
{
    return QStringLiteral(
        "s.id, s.internal_code, s.last_name, s.first_name, s.chosen_first_name, s.email, s.phone, "
        "s.street_address, s.zip_code, s.city, s.country, e.class_group, s.gender, s.pronouns, s.photo_path, "
        "s.photo_hash, s.photo_local_hash, s.notes, s.created_at, s.is_archived, s.branch, s.is_erasmus");
}

QList<Student> keepShown(QList<Student> rows, const OptionFilter& filter)
{
    if (filter.active().isEmpty()) {
        return rows;
    }
    QList<Student> kept;
    kept.reserve(rows.size());
    for (Student& s : rows) {
        if (filter.isVisible(s.branch ? std::optional<int>(s.branch->number) : std::nullopt)) {
            kept.append(std::move(s));
        }
    }
    return kept;
}

QList<Student> readRoster(Database& db, const QString& yearId, const OptionFilter& filter)
{
    const QString sql = QStringLiteral("SELECT ") + studentColumns()
        + QStringLiteral(" FROM students s JOIN student_enrollments e ON e.student_id = s.id AND e.year_id = ? "
                         "ORDER BY s.last_name, s.first_name");
    return keepShown(Records::fetchAll<Student>(db, sql, { yearId }), filter);
}

QList<Student> readAllStudents(Database& db, const OptionFilter& filter)
{
    return keepShown(
        Records::fetchAll<Student>(db, QStringLiteral("SELECT * FROM students ORDER BY last_name, first_name")),
        filter);
}

// The enrolment facts of every year; none when the file has not changed since `known`.
struct EnrolmentRead
{
    DataStamp stamp;
    std::optional<StudentEnrolmentFacts> facts;
};

EnrolmentRead readEnrolmentFacts(Database& db, const std::optional<DataStamp>& known)
{
    EnrolmentRead read;
    read.stamp = db.stamp();
    if (known && *known == read.stamp) {
        return read;
    }
    read.facts = StudentEnrolmentFacts::read(db);
    return read;
}

QSet<QString> idSet(Database& db, const QString& sql, const QVariantList& args)
{
    QSet<QString> ids;
    db.visitRows(sql, args, [&ids](const RowValues& row) {
        if (row.kindAt(0) != ValueKind::Null) {
            ids.insert(row.textAt(0));
        }
        return true;
    });
    return ids;
}

struct RiskThresholds
{
    double grade = 10.0;
    double absence = 20.0;
    qint64 notes = 3;
};

struct AbsenceCount
{
    qint64 records = 0;
    qint64 absent = 0;
};

// The students whose share of absences among the attendance records of the window's
// sessions is above the threshold. Counted here rather than grouped in SQL: the
// window's records are walked session by session from the (session, status, student)
// index, and a hash on the student's id replaces the sort a GROUP BY would need.
QSet<QString> absentStudents(Database& db,
    const QString& yearId,
    const QString& start,
    const QString& end,
    double threshold,
    const OptionFilter& filter)
{
    // Only the year's enrolled, unarchived students that the option filter shows count.
    QHash<QByteArray, AbsenceCount> counts;
    db.visitRows(QStringLiteral("SELECT s.id FROM students s "
                                "JOIN student_enrollments e ON e.student_id = s.id AND e.year_id = ? "
                                "WHERE s.is_archived = 0 AND ")
            + filter.studentClause(QStringLiteral("s")),
        { yearId },
        [&counts](const RowValues& row) {
            if (row.kindAt(0) == ValueKind::Text) {
                counts.insert(row.bytesAt(0), {});
            }
            return true;
        });
    if (counts.isEmpty()) {
        return {};
    }
    db.visitRows(QStringLiteral("SELECT r.student_id, r.status = 'absent' FROM attendance_sessions se "
                                "CROSS JOIN attendance_records r ON r.session_id = se.id "
                                "WHERE se.date BETWEEN ? AND ? AND ")
            + filter.courseClause(QStringLiteral("se.course_id")),
        { start, end },
        [&counts](const RowValues& row) {
            if (row.kindAt(0) != ValueKind::Text) {
                return true;
            }
            const QAnyStringView id = row.textViewAt(0);
            // A view on the row's bytes: no copy for the look-up.
            const QByteArray key = QByteArray::fromRawData(static_cast<const char*>(id.data()), id.size_bytes());
            const auto found = counts.find(key);
            if (found != counts.end()) {
                ++found->records;
                if (row.integerAt(1) != 0) {
                    ++found->absent;
                }
            }
            return true;
        });
    QSet<QString> ids;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it->records > 0 && static_cast<double>(it->absent) / static_cast<double>(it->records) * 100.0 > threshold) {
            ids.insert(QString::fromUtf8(it.key()));
        }
    }
    return ids;
}

QSet<QString> readAtRisk(Database& db, const QString& yearId, const RiskThresholds& t, const OptionFilter& filter)
{
    const auto window = db.fetchOne(
        QStringLiteral("SELECT MIN(start_date) AS s, MAX(end_date) AS e FROM academic_periods WHERE year_id = ?"),
        { yearId });
    QString start = QStringLiteral("0001-01-01");
    QString end = QStringLiteral("9999-12-31");
    bool bounded = false;
    if (window) {
        if (window->value(QStringLiteral("s")).isValid()) {
            start = window->value(QStringLiteral("s")).toString();
            bounded = true;
        }
        if (window->value(QStringLiteral("e")).isValid()) {
            end = window->value(QStringLiteral("e")).toString();
            bounded = true;
        }
    }
    const QString students = filter.studentClause(QStringLiteral("s"));
    // A year's window holds a fraction of the evaluations: the grades are reached
    // through the evaluations of the window (a small table) rather than through every
    // grade of every enrolled student. Without a window every evaluation counts, and
    // walking the enrolled students' grades is the cheaper order. The CROSS JOIN only
    // fixes the order of the join; the rows and the groups are the same either way.
    const QString gradesFrom = bounded ? QStringLiteral("SELECT s.id FROM evaluations ev "
                                                        "CROSS JOIN grades g ON g.evaluation_id = ev.id ")
                                       : QStringLiteral("SELECT s.id FROM grades g "
                                                        "JOIN evaluations ev ON ev.id = g.evaluation_id ");
    QSet<QString> ids = idSet(db,
        gradesFrom
            + QStringLiteral("JOIN courses c ON c.id = ev.course_id "
                             "JOIN students s ON s.id = g.student_id "
                             "JOIN student_enrollments e ON e.student_id = s.id AND e.year_id = ? "
                             "WHERE s.is_archived = 0 AND ")
            + students + QStringLiteral(" AND ") + filter.courseClause(QStringLiteral("c.id"))
            + QStringLiteral(" AND ev.date BETWEEN ? AND ? "
                             "GROUP BY s.id, c.id HAVING AVG(g.score * 20.0 / ev.max_score) < ?"),
        { yearId, start, end, t.grade });
    ids.unite(absentStudents(db, yearId, start, end, t.absence, filter));
    ids.unite(idSet(db,
        QStringLiteral("SELECT s.id FROM student_notes n "
                       "JOIN students s ON s.id = n.student_id "
                       "JOIN student_enrollments e ON e.student_id = s.id AND e.year_id = ? "
                       "WHERE n.type = 'concerning' AND s.is_archived = 0 AND ")
            + students + QStringLiteral(" GROUP BY s.id HAVING COUNT(*) >= ?"),
        { yearId, t.notes }));
    return ids;
}

} // namespace

StudentsViewModel::StudentsViewModel(
    DatabaseService& database, QObject* parent, StoreLoads& loads, Collaborators collaborators)
    : StoreBase(database, parent, loads)
    , m_years(collaborators.years ? collaborators.years : &YearService::shared())
    , m_options(collaborators.options ? collaborators.options : &ActiveOptions::shared())
    , m_settings(collaborators.settings ? collaborators.settings : &Settings::shared())
    , m_teacherId(collaborators.currentTeacherId
              ? collaborators.currentTeacherId
              : std::function<std::optional<QString>()>([]() { return CurrentTeacher::id(); }))
    , m_noteStore(std::make_unique<StudentNotesStore>(database, *m_settings, m_teacherId))
    , m_recordStore(std::make_unique<StudentRecordsStore>(*this, database))
    , m_bulkStore(std::make_unique<StudentBulkStore>(*this, database))
{
    connect(m_noteStore.get(), &StudentNotesStore::alertsNeedRefresh, this, &StudentsViewModel::alertsNeedRefresh);
}

StudentsViewModel::~StudentsViewModel() = default;

QCoro::Task<> StudentsViewModel::loadAfterUnlock()
{
    return loadStudents();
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

void StudentsViewModel::setStudents(QList<Student> students)
{
    m_students = std::move(students);
    m_nameKeys = StudentNameKeys(m_students);
    Q_EMIT studentsChanged();
}

void StudentsViewModel::setPersonal(QSet<QString> ids)
{
    if (ids != m_personal) {
        m_personal = std::move(ids);
        Q_EMIT personalTeacherStudentIdsChanged();
    }
}

void StudentsViewModel::setAtRisk(QSet<QString> ids)
{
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
void StudentsViewModel::setEnrolmentFacts(StudentEnrolmentFacts facts)
{
    if (!facts.sameOutcomes(m_facts)) {
        m_facts.outcomes = std::move(facts.outcomes);
        m_facts.comments = std::move(facts.comments);
        Q_EMIT enrolmentFactsChanged();
    }
    if (!facts.sameEnrolments(m_facts)) {
        m_facts.pae = std::move(facts.pae);
        m_facts.enrolled = std::move(facts.enrolled);
        m_facts.groups = std::move(facts.groups);
        m_facts.paths = std::move(facts.paths);
        Q_EMIT enrolmentFactsChanged();
    }
}

void StudentsViewModel::clearPerYear()
{
    m_enrolmentStamp.reset();
    setEnrolmentFacts({});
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
    const auto group = classGroup(studentId, year);
    if (!group || hasPAE(studentId, year)) {
        return std::nullopt;
    }
    QString label;
    bool found = false;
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
        if (!StudentTextOrder::codePointLess(y.label, label)) {
            continue;
        }
        const auto earlier = classGroup(studentId, y.id);
        if (earlier && earlier->level() == group->level()) {
            return group->level();
        }
    }
    return std::nullopt;
}

// --- loads ---

QCoro::Task<> StudentsViewModel::loadStudents()
{
    const LoadGuard::Ticket ticket = m_rosterLoads.begin(this);
    setLoading(true);
    const OptionFilter filter = optionFilter();
    const std::optional<QString> year = viewedYearId();

    bool rosterFailed = false;
    if (year) {
        std::optional<QList<Student>> roster;
        try {
            roster = co_await queue().read([y = *year, filter](Database& db) { return readRoster(db, y, filter); });
        } catch (...) {
            rosterFailed = true;
        }
        if (!ticket) {
            co_return;
        }
        if (roster) {
            setStudents(std::move(*roster));
            std::optional<EnrolmentRead> facts;
            try {
                facts = co_await queue().read(
                    [known = m_enrolmentStamp](Database& db) { return readEnrolmentFacts(db, known); });
            } catch (...) {
                rosterFailed = true;
            }
            if (!ticket) {
                co_return;
            }
            if (facts && facts->facts) {
                setEnrolmentFacts(std::move(*facts->facts));
                m_enrolmentStamp = facts->stamp;
            }
        }
    } else {
        std::optional<QList<Student>> roster;
        try {
            roster = co_await queue().read([filter](Database& db) { return readAllStudents(db, filter); });
        } catch (...) {
            rosterFailed = true;
        }
        if (!ticket) {
            co_return;
        }
        if (roster) {
            setStudents(std::move(*roster));
            clearPerYear();
        }
    }
    if (rosterFailed) {
        setStudents({});
        clearPerYear();
    }

    co_await loadPersonalTeacherStudentIds();
    if (!ticket) {
        co_return;
    }
    co_await loadAtRiskStudentIds();
    if (!ticket) {
        co_return;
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

QCoro::Task<> StudentsViewModel::loadPersonalTeacherStudentIds()
{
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
        setAtRisk({});
        co_return;
    }
    RiskThresholds t;
    if (m_settings->kind(QStringLiteral("alerts.gradeThreshold")) == Settings::Kind::Double) {
        t.grade = *m_settings->doubleValue(QStringLiteral("alerts.gradeThreshold"));
    }
    if (m_settings->kind(QStringLiteral("alerts.absenceThreshold")) == Settings::Kind::Double) {
        t.absence = *m_settings->doubleValue(QStringLiteral("alerts.absenceThreshold"));
    }
    if (m_settings->kind(QStringLiteral("alerts.concerningNotesThreshold")) == Settings::Kind::Int) {
        t.notes = *m_settings->intValue(QStringLiteral("alerts.concerningNotesThreshold"));
    }
    const OptionFilter filter = optionFilter();
    QSet<QString> ids;
    try {
        ids = co_await queue().read([y = *year, t, filter](Database& db) { return readAtRisk(db, y, t, filter); });
    } catch (...) {
        ids = {};
    }
    if (ticket) {
        setAtRisk(std::move(ids));
    }
}

QCoro::Task<> StudentsViewModel::afterWrite(bool refreshAlerts)
{
    if (refreshAlerts) {
        Q_EMIT alertsNeedRefresh();
    }
    co_await loadStudents();
}

QList<Student> StudentsViewModel::visibleStudents(const QString& searchText) const
{
    return StudentListFilter::apply(
        m_students, StudentListSettings::read(*m_settings), searchText, m_personal, m_nameKeys);
}

// --- queries ---

QSet<QString> StudentsViewModel::personalStudentIds(Database& db,
    const QString& teacherId,
    const std::optional<QString>& yearId,
    const std::optional<QSet<QString>>& courseIds,
    const OptionFilter& filter)
{
    if (courseIds && courseIds->isEmpty()) {
        return {};
    }
    const QVariant year = yearId ? QVariant(*yearId) : QVariant();
    QVariantList args { teacherId, year, year };
    QString courses;
    if (courseIds) {
        QStringList sorted(courseIds->begin(), courseIds->end());
        std::sort(sorted.begin(), sorted.end());
        QStringList marks;
        for (const QString& id : sorted) {
            marks << QStringLiteral("?");
            args << id;
        }
        courses = QStringLiteral(" AND c.id IN (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    const QString sql = QStringLiteral("SELECT DISTINCT s.id FROM students s "
                                       "JOIN student_enrollments e ON e.student_id = s.id "
                                       "JOIN course_teachers ct ON ct.teacher_id = ? AND ct.year_id = e.year_id "
                                       "JOIN courses c ON c.id = ct.course_id "
                                       "LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id "
                                       "WHERE (? IS NULL OR e.year_id = ?)")
        + courses + QStringLiteral(" AND ") + filter.studentClause(QStringLiteral("s")) + QStringLiteral(" AND ")
        + filter.courseClause(QStringLiteral("c.id"))
        + QStringLiteral(" AND ((e.has_pae = 0 AND (tu.id IS NULL OR tu.study_level IS NULL OR e.class_group IS NULL "
                         "OR ")
        + RosterSQL::groupClause(QStringLiteral("tu.study_level"), QStringLiteral("e.class_group"))
        + QStringLiteral(")) OR (e.has_pae = 1 AND EXISTS (SELECT 1 FROM student_path_courses p "
                         "WHERE p.student_id = e.student_id AND p.year_id = e.year_id AND p.course_id = c.id)))");
    return idSet(db, sql, args);
}
