/*
 * Reads and writes the teachers table through the database queue, and keeps the lists a teacher
 * screen shows in memory. Writes check their input first, run one closure on the queue and then
 * reload, so the lists follow the database rather than being patched by hand. A reload replaces
 * the shown teachers, all the teachers and the deletable ids from one read, then signals the
 * change. The reads for a single teacher return their result to the caller and leave those lists
 * alone. Work that resumes after an await may find the store destroyed, which the tickets and the
 * guarded pointer are there to detect.
 */
#include "services/teachers/TeachersViewModel.h"

#include <algorithm>
#include <tuple>

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QPointer>

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/LenientFetch.h"
#include "db/Record.h"
#include "models/common/FrenchCollation.h"
#include "models/common/SingleLineText.h"
#include "models/students/RosterSQL.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/access/CourseTeamStore.h"
#include "services/access/CurrentTeacher.h"
#include "services/core/DatabaseService.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include <QFile>

#include "services/sync/PortraitStore.h"
#include "services/teachers/TeacherPortraits.h"

namespace {

// The names and e-mail as they are stored: control characters dropped; a direction
// override or a text above the limit throws TextFieldError.
struct TeacherFields
{
    QString firstName;
    QString lastName;
    // None when the teacher has no e-mail; updateTeacher then writes NULL.
    std::optional<QString> email;
};

// createTeacher and updateTeacher call this before they touch the queue, so a refused text throws
// while the database is still unchanged.
TeacherFields acceptedFields(const QString& firstName, const QString& lastName, const std::optional<QString>& email)
{
    TeacherFields out;
    out.firstName = SingleLineText::accepted(firstName, QStringLiteral("Prénom"));
    out.lastName = SingleLineText::accepted(lastName, QStringLiteral("Nom"));
    if (email) {
        out.email = SingleLineText::accepted(*email, QStringLiteral("Email"));
    }
    return out;
}

// The conditions refer to the outer row as `t`, so a statement that uses them must give teachers
// that alias. loadTeachers and canDelete share this text, which keeps the deletable ids and the
// final check on the same rule.
const QString noHistory = QStringLiteral("NOT EXISTS (SELECT 1 FROM course_teachers WHERE teacher_id = t.id)\n"
                                         "AND NOT EXISTS (SELECT 1 FROM student_notes WHERE author_teacher_id = t.id)\n"
                                         "AND NOT EXISTS (SELECT 1 FROM alert_events WHERE teacher_id = t.id)");

// A teacher's students in the order of the students list: last name, then first name.
// A teacher's students as stored; one that does not decode is left out, not the list.
QList<Student> decodableStudents(Database& db, const QString& sql, const QVariantList& args)
{
    // Collects one reason for each row that could not be decoded, so that a missing student can be
    // traced in the log.
    QStringList leftOut;
    QList<Student> students = Records::fetchDecodable<Student>(db, sql, args, leftOut);
    for (const QString& reason : std::as_const(leftOut)) {
        qWarning() << "teachers: student left out:" << reason;
    }
    return students;
}

// By last name, then the first name the student goes by, in the French order;
// names it leaves tied by their stored texts, then by id.
QList<Student> byStudentName(QList<Student> students)
{
    FrenchCollation::sortBy(
        students, [](const Student& s) { return QStringList { s.lastName, s.effectiveFirstName() }; },
        [](const Student& a, const Student& b) {
            // Settles students whose collation keys are equal: the stored first name decides, then
            // the id, so namesakes keep the same order from one read to the next.
            return std::tie(a.lastName, a.firstName, a.id) < std::tie(b.lastName, b.firstName, b.id);
        });
    return students;
}

// Carries the three results out of the read closure as one value, so the store replaces them
// together once the read has ended.
struct Loaded
{
    QList<Teacher> shown;
    QList<Teacher> all;
    // Ids of the teachers that meet noHistory.
    QSet<QString> deletable;
};

// Fills the empty functions once, at construction, so the accessors can call them without testing
// for null. The defaults are functions rather than values: a change of year or options is seen at
// the next call. Settings are left alone here, as settings() chooses between the given object and
// the shared one.
TeachersViewModel::Inputs completed(TeachersViewModel::Inputs inputs, DatabaseService& database)
{
    if (!inputs.queue) {
        // Holds the service by reference, so the database service must outlive the store.
        inputs.queue = [&database]() -> DatabaseQueue& { return database.queue(); };
    }
    if (!inputs.filter) {
        inputs.filter = []() { return ActiveOptions::shared().filter(); };
    }
    if (!inputs.yearId) {
        inputs.yearId = []() { return YearService::shared().yearOnScreenId(); };
    }
    if (!inputs.currentTeacher) {
        inputs.currentTeacher = []() { return CurrentTeacher::id(); };
    }
    if (!inputs.today) {
        inputs.today = []() { return CourseTeamStore::today(); };
    }
    return inputs;
}

// Reads an optional day: both NULL and empty text give none. Only the first ten characters are
// kept, so "2024-09-02 08:00:00" becomes "2024-09-02".
std::optional<QString> presentText(const Row& row, const QString& column)
{
    const QVariant value = row.value(column);
    if (value.isNull()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text.left(10);
}

} // namespace

QString TeachersViewModel::deletionRefusal()
{
    return QStringLiteral(
        "Cet enseignant a un historique (cours, notes ou alertes) : marquez-le inactif plutôt que de le supprimer.");
}

QString TeachersViewModel::futureDayRefusal()
{
    return QStringLiteral("La date ne peut pas être postérieure à aujourd'hui.");
}

TeachersViewModel::TeachersViewModel(DatabaseService& database, QObject* parent)
    : TeachersViewModel(database, Inputs {}, parent)
{
}

TeachersViewModel::TeachersViewModel(DatabaseService& database, Inputs inputs, QObject* parent, StoreLoads& loads)
    : StoreBase(database, parent, loads)
    , m_inputs(completed(std::move(inputs), database))
{
}

DatabaseQueue& TeachersViewModel::queue() const
{
    return m_inputs.queue();
}

Settings& TeachersViewModel::settings() const
{
    return m_inputs.settings ? *m_inputs.settings : Settings::shared();
}

OptionFilter TeachersViewModel::currentFilter() const
{
    return m_inputs.filter();
}

std::optional<QString> TeachersViewModel::currentYearId() const
{
    return m_inputs.yearId();
}

// Turns an empty id into none, so callers have a single case to test for a computer without its
// own teacher.
std::optional<QString> TeachersViewModel::currentTeacherId() const
{
    auto id = m_inputs.currentTeacher();
    if (id && id->isEmpty()) {
        return std::nullopt;
    }
    return id;
}

// Searches the shown teachers only: one left out by the options is not found here, even though
// allTeachers() holds it.
std::optional<Teacher> TeachersViewModel::teacher(const QString& id) const
{
    for (const Teacher& t : m_teachers) {
        if (t.id == id) {
            return t;
        }
    }
    return std::nullopt;
}

QList<Teacher> TeachersViewModel::visibleTeachers(const QString& search) const
{
    const bool showInactive = settings().boolValue(QStringLiteral("filter.teachers.showInactive"), false);
    QList<Teacher> out;
    for (const Teacher& t : m_teachers) {
        if (!showInactive && t.isInactive()) {
            continue;
        }
        // Each field is tested on its own against the whole search text. For Marie Dupont, "mar"
        // and "dup" both match, but "Marie Dupont" does not unless one field contains it all.
        if (!search.isEmpty() && !t.firstName.contains(search, Qt::CaseInsensitive)
            && !t.lastName.contains(search, Qt::CaseInsensitive)
            && !t.email.value_or(QString()).contains(search, Qt::CaseInsensitive)) {
            continue;
        }
        out.append(t);
    }
    // Pinning comes after the filters, so this computer's teacher is moved to the front only when
    // still in the list; an inactive or unmatched one is not brought back.
    return pinningMyProfile(std::move(out), currentTeacherId());
}

// Moves the teacher with this id to the front and keeps the others in order: with C as the id, A,
// B, C, D becomes C, A, B, D. The list comes back unchanged when there is no id, when the id is
// absent or when it is already first.
QList<Teacher> TeachersViewModel::pinningMyProfile(QList<Teacher> teachers, const std::optional<QString>& id)
{
    if (!id || id->isEmpty()) {
        return teachers;
    }
    const auto it = std::find_if(teachers.begin(), teachers.end(), [&](const Teacher& t) { return t.id == *id; });
    if (it != teachers.end() && it != teachers.begin()) {
        // Copied before the erase, which destroys the element and invalidates the iterator.
        const Teacher mine = *it;
        teachers.erase(it);
        teachers.prepend(mine);
    }
    return teachers;
}

// Takes the filter, own id and year before the read and passes copies to the closure, so the read
// does not reach into the store. All three lists come from the same closure. A failure is logged
// and treated as an empty result, so callers that reload after a write get no exception from this
// read.
QCoro::Task<> TeachersViewModel::loadTeachers()
{
    // Taken before the first await, so that the code after it can tell whether the store still
    // exists.
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    setLoading(true);
    const OptionFilter filter = currentFilter();
    const QString me = currentTeacherId().value_or(QString());
    const std::optional<QString> year = currentYearId();
    Loaded loaded;
    try {
        loaded = co_await queue().read([filter, me, year](Database& db) {
            Loaded out;
            // The own id is joined with OR, so this computer's teacher is listed even when the
            // option filter excludes them.
            out.shown = Records::fetchAll<Teacher>(db,
                QStringLiteral("SELECT * FROM teachers t WHERE t.id = ? OR ")
                    + filter.teacherClause(QStringLiteral("t.id"), year)
                    + QStringLiteral(" ORDER BY t.last_name, t.first_name"),
                { me });
            out.all = Records::fetchAll<Teacher>(
                db, QStringLiteral("SELECT * FROM teachers ORDER BY last_name, first_name"));
            out.deletable = db.fetchStringSet(QStringLiteral("SELECT t.id FROM teachers t WHERE ") + noHistory);
            // SQLite's default text order compares bytes and would put "Élan" after "Zola", so
            // both lists are sorted again in the French order.
            const auto byName = [](const Teacher& t) { return QStringList { t.lastName, t.firstName }; };
            FrenchCollation::sortBy(out.shown, byName);
            FrenchCollation::sortBy(out.all, byName);
            return out;
        });
    } catch (const std::exception& error) {
        qWarning() << "teachers: load failed:" << error.what();
        // Drops whatever was there, so a failed read empties the lists rather than leaving old
        // rows on screen.
        loaded = Loaded {};
    }
    // Members must not be touched once the owner is gone, so this test stands before the first
    // assignment.
    if (!ticket.ownerAlive()) {
        co_return;
    }
    m_teachers = loaded.shown;
    m_allTeachers = loaded.all;
    Q_EMIT teachersChanged();
    // Signalled only when the set differs, unlike teachersChanged, which follows every load that
    // gets this far.
    if (m_deletableIds != loaded.deletable) {
        m_deletableIds = loaded.deletable;
        Q_EMIT deletableIdsChanged();
    }
    setLoading(false);
}

// Returns the teacher as built here, not as read back, so the caller gets the new id even when the
// current options keep the teacher out of the shown list. The reload has ended by then.
QCoro::Task<Teacher> TeachersViewModel::createTeacher(QString firstName, QString lastName, std::optional<QString> email)
{
    const TeacherFields fields = acceptedFields(firstName, lastName, email);
    Teacher teacher;
    teacher.id = Uuid::generate();
    teacher.firstName = fields.firstName;
    teacher.lastName = fields.lastName;
    teacher.email = fields.email;
    co_await queue().write([teacher](Database& db) { Records::insert(db, teacher); });
    co_await loadTeachers();
    co_return Teacher(teacher);
}

QCoro::Task<> TeachersViewModel::updateTeacher(
    Teacher teacher, QString firstName, QString lastName, std::optional<QString> email)
{
    // Only the three edited columns: a portrait or an inactivity written meanwhile stays.
    const QString id = teacher.id;
    const TeacherFields fields = acceptedFields(firstName, lastName, email);
    co_await queue().write([id, fields](Database& db) {
        // A missing e-mail is bound as a null QVariant, which clears the column.
        db.execute(QStringLiteral("UPDATE teachers SET first_name = ?, last_name = ?, email = ? WHERE id = ?"),
            { fields.firstName, fields.lastName, fields.email ? QVariant(*fields.email) : QVariant(), id });
        // SQLite counts the rows an UPDATE matches, even when the values stay the same, so zero
        // means that no row has this id.
        if (db.changes() == 0) {
            throw TeacherNotFoundError(QStringLiteral("Cet enseignant n'existe plus."));
        }
    });
    co_await loadTeachers();
}

// Asks the database whether the row exists and has no history. A teacher already deleted gives
// false, and so does a failed read: in doubt, deletion is refused.
QCoro::Task<bool> TeachersViewModel::canDelete(Teacher teacher)
{
    const QString id = teacher.id;
    try {
        const bool result = co_await queue().read([id](Database& db) {
            return db.fetchValue(QStringLiteral("SELECT EXISTS (SELECT 1 FROM teachers t WHERE t.id = ? AND ")
                             + noHistory + QStringLiteral(")"),
                         { id })
                       .toLongLong()
                != 0;
        });
        co_return bool(result);
    } catch (const std::exception& error) {
        qWarning() << "teachers: deletion check failed:" << error.what();
        co_return false;
    }
}

QCoro::Task<> TeachersViewModel::deleteTeacher(Teacher teacher)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    // Asks the database again instead of trusting deletableIds(), which dates from the last load
    // and may miss a course, note or alert added since.
    const bool allowed = co_await canDelete(teacher);
    if (!allowed) {
        throw TeacherDeletionError(deletionRefusal());
    }
    const QString id = teacher.id;
    co_await queue().write([id](Database& db) {
        db.execute(QStringLiteral("DELETE FROM student_notes WHERE author_teacher_id = ? AND is_private = 1"), { id });
        db.execute(QStringLiteral("DELETE FROM teachers WHERE id = ?"), { id });
    });
    // Only a file of the photos folder is ever removed; another path counts as no portrait.
    if (teacher.photo) {
        // The file goes after the rows: if the write throws, the teacher stays and so does the
        // portrait. This step uses no member of the store, so it also runs when the store was
        // destroyed during the write.
        TeacherPortraits::deleteStored(*teacher.photo);
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    Q_EMIT alertsNeedRefresh();
    co_await loadTeachers();
}

QCoro::Task<> TeachersViewModel::setInactive(Teacher teacher, QString day)
{
    // The days are compared as text, which follows the calendar only for year-month-day strings:
    // "2025-03-10" is after "2025-03-09". Today itself is accepted.
    if (day > m_inputs.today()) {
        throw InactiveDayError(futureDayRefusal());
    }
    const QString id = teacher.id;
    co_await queue().write([id, day](Database& db) {
        db.execute(QStringLiteral("UPDATE teachers SET inactive_since = ? WHERE id = ?"), { day, id });
    });
    // Becomes null if the store is destroyed while the reload is awaited.
    QPointer<TeachersViewModel> self(this);
    Q_EMIT alertsNeedRefresh();
    co_await loadTeachers();
    // The pointer is tested first, because the follower is a member and can be read only while the
    // store exists.
    if (self && m_inactivityFollower) {
        co_await m_inactivityFollower();
    }
}

// Clears the day set by setInactive, then signals and reloads in the same way; the inactivity
// follower is not awaited here.
QCoro::Task<> TeachersViewModel::reactivate(Teacher teacher)
{
    const QString id = teacher.id;
    co_await queue().write([id](Database& db) {
        db.execute(QStringLiteral("UPDATE teachers SET inactive_since = NULL WHERE id = ?"), { id });
    });
    Q_EMIT alertsNeedRefresh();
    co_await loadTeachers();
}

// Portraits are written and removed through the portrait store, like the synchronised
// ones: the hash is that of the web copy, and a removal is remembered for the
// reconciliation with the server.
QCoro::Task<> TeachersViewModel::setPhoto(QString teacherId, QString sourceFile)
{
    QFile source(sourceFile);
    if (!source.open(QIODevice::ReadOnly)) {
        throw PortraitError(QStringLiteral("Le fichier choisi ne peut pas être lu."));
    }
    const QByteArray bytes = source.readAll();
    // The type comes from the content, not from the file name: a JPEG named "portrait.png" is
    // stored with the extension "jpg".
    const auto extension = TeacherPortraits::imageExtension(bytes);
    if (!extension) {
        throw PortraitError(QStringLiteral("Le fichier choisi n'est pas une image PNG ou JPEG."));
    }
    // The path itself is not used; the call serves to refuse an id that cannot name a file, before
    // the portrait store writes anything.
    if (!TeacherPortraits::storedPath(teacherId, *extension)) {
        throw PortraitError(QStringLiteral("Identifiant d'enseignant invalide."));
    }
    co_await PortraitStore::setBytes(m_inputs.queue, QStringLiteral("teachers"), teacherId, bytes, *extension);
    co_await loadTeachers();
}

QCoro::Task<> TeachersViewModel::removePhoto(QString teacherId)
{
    co_await PortraitStore::remove(m_inputs.queue, QStringLiteral("teachers"), teacherId);
    co_await loadTeachers();
}

QCoro::Task<QString> TeachersViewModel::portraitRemovalMessage()
{
    co_return co_await PortraitStore::removalMessage(m_inputs.queue);
}

// Reads one row per link between the teacher and a course, then gathers the rows by year. A course
// taught in two years appears in both groups, each time with that year's role and dates.
QList<TeacherYearCourses> TeachersViewModel::readCourses(
    Database& db, const QString& teacherId, const std::optional<QString>& viewingYearId, const OptionFilter& filter)
{
    // The link columns get their own names so that they cannot be confused with the columns of
    // courses.*, which Course is decoded from.
    const QString sql = QStringLiteral("SELECT courses.*, ct.year_id AS link_year_id, y.label AS link_year_label, "
                                       "ct.role AS link_role,\n"
                                       "ct.start_date AS link_start, ct.end_date AS link_end\n"
                                       "FROM course_teachers ct\n"
                                       "JOIN courses ON courses.id = ct.course_id\n"
                                       "JOIN academic_years y ON y.id = ct.year_id\n"
                                       "WHERE ct.teacher_id = ? AND ")
        + filter.courseClause(QStringLiteral("courses.id")) + QStringLiteral("\nORDER BY courses.name");
    const QList<Row> rows = db.fetchAll(sql, { teacherId });
    QList<TeacherYearCourses> groups;
    // Maps a year id to its position in `groups`. The positions hold only while groups are
    // appended, so the groups are sorted after this loop.
    QHash<QString, qsizetype> index;
    for (const Row& row : rows) {
        TeacherYearCourses::Entry entry;
        entry.course = Records::decode<Course>(row);
        entry.link.courseId = entry.course.id;
        entry.link.teacherId = teacherId;
        entry.link.yearId = row.value(QStringLiteral("link_year_id")).toString();
        // Any role other than "suppleant", NULL included, is read as Titulaire.
        entry.link.role = row.value(QStringLiteral("link_role")).toString() == QLatin1String("suppleant")
            ? TeacherRole::Suppleant
            : TeacherRole::Titulaire;
        entry.link.startDate = presentText(row, QStringLiteral("link_start"));
        entry.link.endDate = presentText(row, QStringLiteral("link_end"));
        const auto found = index.constFind(entry.link.yearId);
        if (found == index.constEnd()) {
            // The size is taken before the append, so it is the position the new group is about to
            // get.
            index.insert(entry.link.yearId, groups.size());
            groups.append({ entry.link.yearId, row.value(QStringLiteral("link_year_label")).toString(), { entry } });
        } else {
            groups[*found].entries.append(entry);
        }
    }
    for (TeacherYearCourses& group : groups) {
        FrenchCollation::sortBy(
            group.entries, [](const TeacherYearCourses::Entry& e) { return QStringList { e.course.name }; });
    }
    // The viewed year comes first, then the others by descending label. When viewing 2023-2024,
    // the order is 2023-2024, 2024-2025, 2022-2023; with no viewed year, it is the labels alone.
    std::stable_sort(groups.begin(), groups.end(), [&](const TeacherYearCourses& a, const TeacherYearCourses& b) {
        const bool aViewed = viewingYearId && a.yearId == *viewingYearId;
        const bool bViewed = viewingYearId && b.yearId == *viewingYearId;
        if (aViewed != bViewed) {
            return aViewed;
        }
        return a.yearLabel > b.yearLabel;
    });
    return groups;
}

// Builds a list of the teacher's courses, then keeps the students with an enrolment that follows
// one of them in the same year. Without a path, the class group must fit the course's level, and a
// missing group or level fits; with a path, the path must name that course for that year. The SQL
// holds "--" comments, so their line breaks must stay: without them, the rest of the statement
// would become a comment.
QList<Student> TeachersViewModel::readStudents(
    Database& db, const QString& teacherId, const std::optional<QString>& yearId, const OptionFilter& filter)
{
    // The teacher's courses (of the year, or of every year) with the level of their
    // unit, gathered once: the test of each enrolment then reads this short list
    // instead of looking every team row, course and unit up again.
    const QString mine = QStringLiteral("WITH mine AS MATERIALIZED (SELECT ct.year_id, c.id AS course_id,\n"
                                        "  tu.study_level AS level\n"
                                        "FROM course_teachers ct\n"
                                        "JOIN courses c ON c.id = ct.course_id\n"
                                        "LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id\n"
                                        "WHERE ct.teacher_id = ? AND ")
        + (yearId ? QStringLiteral("ct.year_id = ? AND ") : QString()) + filter.courseClause(QStringLiteral("c.id"))
        + QStringLiteral(")\n");
    // Whether the enrolment `se` follows one of the teacher's courses of its year.
    const QString follows = QStringLiteral(
                                "EXISTS (SELECT 1 FROM mine m WHERE m.year_id = se.year_id\n"
                                "-- A student on an annual path belongs to a course through that path, never through\n"
                                "-- the class group: the group would drop them from courses above their level and keep\n"
                                "-- them on courses of their level that they no longer follow. Everyone else follows\n"
                                "-- the courses of their group's level (or of a unit without a level).\n"
                                "AND ((se.has_pae = 0 AND (m.level IS NULL OR se.class_group IS NULL OR ")
        + RosterSQL::groupClause(QStringLiteral("m.level"), QStringLiteral("se.class_group"))
        + QStringLiteral(
            "))\n"
            "  OR (se.has_pae = 1 AND EXISTS (SELECT 1 FROM student_path_courses p\n"
            "      WHERE p.student_id = se.student_id AND p.year_id = se.year_id AND p.course_id = m.course_id))))");
    // Shared by both forms of the statement, so archived students and those outside the options
    // are left out with or without a year.
    const QString shown = QStringLiteral("s.is_archived = 0 AND ") + filter.studentClause(QStringLiteral("s"));
    // Each student is listed once, by asking whether an enrolment follows one of the
    // teacher's courses rather than joining every enrolment to every course and
    // removing the repeated rows. For one year the year's enrolments lead (a student
    // has at most one a year); for every year, the students. The rows come unsorted:
    // sorting whole rows in SQLite costs more than the page's own sort below.
    QString sql;
    // Arguments follow the order of the question marks: the teacher in `mine`, then, for one year,
    // the year in `mine` and the year of the enrolments.
    QVariantList args { teacherId };
    if (yearId) {
        sql = mine
            + QStringLiteral("SELECT s.* FROM student_enrollments se\n"
                             "JOIN students s ON s.id = se.student_id\n"
                             "WHERE se.year_id = ? AND ")
            + shown + QStringLiteral("\nAND ") + follows;
        args << *yearId << *yearId;
    } else {
        sql = mine + QStringLiteral("SELECT s.* FROM students s\nWHERE ") + shown
            + QStringLiteral("\nAND EXISTS (SELECT 1 FROM student_enrollments se\nWHERE se.student_id = s.id AND ")
            + follows + QStringLiteral(")");
    }
    return byStudentName(decodableStudents(db, sql, args));
}

// Finds the evaluations of courses on whose team the teacher was in the evaluation's own year,
// then splits them into the asked year and the others. Without a year, every row is flagged 1 and
// `others` stays empty.
TeacherEvaluations TeachersViewModel::readEvaluations(
    Database& db, const QString& teacherId, const std::optional<QString>& yearId, const OptionFilter& filter)
{
    // The span of each year, made once per statement rather than once per evaluation
    // and team row; the year of a day is the latest one whose span holds it.
    const QString spans = QStringLiteral("WITH spans AS MATERIALIZED (SELECT year_id, MIN(date(start_date)) AS first,\n"
                                         "  MAX(date(end_date)) AS last FROM academic_periods GROUP BY year_id)\n");
    // If spans overlap, the one that starts last wins: with spans ending 2024-09-15 and starting
    // 2024-09-01, a test on 2024-09-10 goes to the second year. A day between two periods of a
    // year still falls in that year's span.
    const QString yearOfDate = QStringLiteral("(SELECT sp.year_id FROM spans sp\n"
                                              " WHERE sp.first <= date(e.date) AND sp.last >= date(e.date)\n"
                                              " ORDER BY sp.first DESC, sp.year_id DESC\n"
                                              " LIMIT 1)");
    // True for a day between the first start and last end of the year's periods, and also for a
    // day that no period of any year holds.
    const QString inYear = yearId
        ? QStringLiteral("date(e.date) BETWEEN (SELECT MIN(date(start_date)) FROM academic_periods WHERE year_id = ?) "
                         "AND (SELECT MAX(date(end_date)) FROM academic_periods WHERE year_id = ?) "
                         "OR NOT EXISTS (SELECT 1 FROM academic_periods p WHERE date(e.date) BETWEEN "
                         "date(p.start_date) AND date(p.end_date))")
        : QStringLiteral("1");
    // The year of an evaluation of another year is looked up in the same statement,
    // only for those rows: the year whose periods span its day.
    const QString sql = spans
        + QStringLiteral("SELECT a.*, CASE WHEN a.in_year = 0 THEN (SELECT y.id\n"
                         "  FROM academic_years y\n"
                         "  JOIN academic_periods p ON p.year_id = y.id\n"
                         "  GROUP BY y.id\n"
                         "  HAVING MIN(p.start_date) <= a.date AND MAX(p.end_date) >= a.date\n"
                         "  ORDER BY MIN(p.start_date) DESC, y.id DESC\n"
                         "  LIMIT 1) END AS other_year\n"
                         "FROM (SELECT DISTINCT e.*, (")
        + inYear
        + QStringLiteral(") AS in_year\n"
                         "FROM evaluations e\n"
                         "INNER JOIN course_teachers ct ON ct.course_id = e.course_id\n"
                         "    AND ct.year_id = COALESCE(")
        + yearOfDate
        + QStringLiteral(", ?)\n"
                         "WHERE ct.teacher_id = ?\n"
                         "AND ")
        + filter.courseClause(QStringLiteral("e.course_id")) + QStringLiteral(") a\nORDER BY a.date DESC, a.name");
    // The order is that of the question marks: two for the year's bounds, one for the fallback
    // year in COALESCE, then the teacher. Without a year the fallback is NULL, so an evaluation
    // whose day lies in no span matches no team row and is left out.
    const QVariantList args
        = yearId ? QVariantList { *yearId, *yearId, *yearId, teacherId } : QVariantList { QVariant(), teacherId };
    TeacherEvaluations out;
    const QList<Row> rows = db.fetchAll(sql, args);
    for (const Row& row : rows) {
        const QVariant flag = row.value(QStringLiteral("in_year"));
        // The flag is NULL when the asked year has no periods and the day lies in another year's
        // period; such a row counts as current.
        const bool other = !flag.isNull() && flag.toLongLong() == 0;
        std::optional<QString> otherYear;
        if (other) {
            const QVariant found = row.value(QStringLiteral("other_year"));
            if (!found.isNull()) {
                otherYear = found.toString();
            }
        }
        Evaluation evaluation;
        try {
            evaluation = Records::decode<Evaluation>(row);
        } catch (const std::exception& error) {
            // A row that does not decode is logged and left out, and the rest of the list is still
            // returned.
            qWarning() << "teachers: evaluation skipped:" << error.what();
            continue;
        }
        // Rows arrive newest first and are appended in turn, so both lists keep that order.
        if (other) {
            out.others.append({ evaluation, otherYear });
        } else {
            out.current.append(evaluation);
        }
    }
    return out;
}

// Takes the options before the read and gives the closure copies. A failure is logged and returned
// as an empty list, so the caller cannot tell it from a teacher without courses.
QCoro::Task<QList<TeacherYearCourses>> TeachersViewModel::coursesForTeacher(
    Teacher teacher, std::optional<QString> viewingYearId)
{
    const OptionFilter filter = currentFilter();
    const QString id = teacher.id;
    try {
        auto result = co_await queue().read(
            [id, viewingYearId, filter](Database& db) { return readCourses(db, id, viewingYearId, filter); });
        co_return QList<TeacherYearCourses>(result);
    } catch (const std::exception& error) {
        qWarning() << "teachers: courses read failed:" << error.what();
        co_return QList<TeacherYearCourses> {};
    }
}

// With no year, the students of all the teacher's years are returned, each once; a failed read
// gives an empty list.
QCoro::Task<QList<Student>> TeachersViewModel::studentsForTeacher(Teacher teacher, std::optional<QString> yearId)
{
    const OptionFilter filter = currentFilter();
    const QString id = teacher.id;
    try {
        auto result = co_await queue().read(
            [id, yearId, filter](Database& db) { return readStudents(db, id, yearId, filter); });
        co_return QList<Student>(result);
    } catch (const std::exception& error) {
        qWarning() << "teachers: students read failed:" << error.what();
        co_return QList<Student> {};
    }
}

// A failed read leaves both `current` and `others` empty, with the reason in the log.
QCoro::Task<TeacherEvaluations> TeachersViewModel::evaluationsForTeacher(Teacher teacher, std::optional<QString> yearId)
{
    const OptionFilter filter = currentFilter();
    const QString id = teacher.id;
    try {
        auto result = co_await queue().read(
            [id, yearId, filter](Database& db) { return readEvaluations(db, id, yearId, filter); });
        co_return TeacherEvaluations(result);
    } catch (const std::exception& error) {
        qWarning() << "teachers: evaluations read failed:" << error.what();
        co_return TeacherEvaluations {};
    }
}
