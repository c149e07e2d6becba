/*
 * Runs the course form's reads and writes as jobs on the database queue. The public coroutines
 * copy their arguments into a job, await it, then update revisions or reload the lists of the
 * courses view model. The static methods taking a Database hold the SQL and run inside those jobs,
 * so that several of them can share one. Writes ask CourseWriteGate before queueing anything. Most
 * single loads turn a failure into an empty result, whereas readCourseForm lets it through.
 */
#include "services/courses/CourseWritesStore.h"

#include <algorithm>

#include <QPointer>

#include "db/BoundValue.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Record.h"
#include "models/common/FrenchCollation.h"
#include "models/common/TextRules.h"
#include "platform/Uuid.h"
#include "services/access/CourseTeamStore.h"
#include "services/core/DatabaseService.h"
#include "services/courses/BoundValues.h"
#include "services/courses/CourseWriteGate.h"
#include "services/courses/CoursesError.h"
#include "services/courses/CoursesViewModel.h"
#include "services/courses/FreeCodes.h"
#include "services/sync/LocalOnly.h"

// The view model is kept by reference and must outlive this store.
CourseWritesStore::CourseWritesStore(CoursesViewModel& courses)
    : m_courses(courses)
{
}

// ---------------------------------------------------------------- course form

void CourseWritesStore::bumpTeamRevision()
{
    ++m_teamRevision;
    Q_EMIT teamRevisionChanged(m_teamRevision);
}

// Without a team the stored team stays as it is, whereas the option rows and prerequisites are
// written at every save, so an empty list removes them. All arguments are taken by value because
// the coroutine still uses them after it has been suspended.
QCoro::Task<Course> CourseWritesStore::saveCourseForm(std::optional<Course> editing,
    CourseDraft draft,
    std::optional<CourseTeamDraft> team,
    QList<std::pair<int, QString>> branches,
    QList<PrerequisiteTarget> prerequisites)
{
    // The store may be destroyed while the write is awaited; the pointer then reads as null.
    QPointer<CourseWritesStore> self(this);
    CourseWriteGate::require(
        m_courses.access(), QStringLiteral("courses"), editing ? std::optional<QString>(editing->id) : std::nullopt);
    // Taken before the job is queued, so a change of year while it waits does not alter the course
    // being saved.
    const std::optional<QString> year = m_courses.workingYearId();
    auto job = [editing, draft, team, branches, prerequisites, year](Database& db) {
        Course saved;
        if (!editing) {
            // Only a new course needs a year, for createdInYearId; an existing one can be saved
            // without any.
            if (!year) {
                throw CoursesError::noActiveYear();
            }
            const QString code = draft.storedCode();
            // Checked in the same job as the insert, so that the answer still holds when the row
            // is written.
            if (db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM courses WHERE code = ?"), { code }).toLongLong()
                > 0) {
                throw CourseCodeAlreadyExistsError(code);
            }
            Course fresh;
            fresh.id = Uuid::generate();
            fresh.createdInYearId = *year;
            fresh.code = code;
            saved = CourseDraft::applying(draft, fresh);
            Records::insert(db, saved);
        } else {
            saved = CourseDraft::applying(draft, *editing);
            // False means that the row is gone. Throwing here stops the job before team, option or
            // prerequisite rows are written for a course that no longer exists.
            if (!Records::update(db, saved)) {
                throw DatabaseError(QStringLiteral("Ce cours n'existe plus."));
            }
        }
        if (team) {
            QList<TeamLink> links = team->links;
            // A new course gets its id only in this job, so the form's links cannot carry it yet,
            // and writeTeam refuses links of another course.
            for (TeamLink& link : links) {
                link.courseId = saved.id;
            }
            writeTeam(db, saved.id, team->yearId, links);
        }
        // The option rows are replaced as a whole, unlike the team and the prerequisites, which
        // are compared with what is stored.
        db.execute(QStringLiteral("DELETE FROM course_branches WHERE course_id = ?"), { saved.id });
        for (const auto& [number, code] : branches) {
            db.execute(
                QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, ?, ?)"),
                { saved.id, number, code });
        }
        writePrerequisites(db, prerequisites, saved.id);
        return saved;
    };
    const Course saved = co_await m_courses.database().queue().write(job);
    // The course is already written at this point, so it is still returned; only the members of
    // the store must not be touched.
    if (!self) {
        co_return Course(saved);
    }
    // Announced only when a team was handed over. The prerequisites below are written at each
    // save, so their revision goes up each time.
    if (team) {
        bumpTeamRevision();
    }
    ++m_prerequisitesRevision;
    Q_EMIT prerequisitesRevisionChanged(m_prerequisitesRevision);
    Q_EMIT m_courses.alertRefreshRequested();
    // Awaited before returning, so that the caller gets the course once the reload has finished.
    co_await m_courses.loadCourses();
    co_return Course(saved);
}

// Copies the course and its option rows under a new id and a free code, for the year on screen;
// the team and the prerequisites are not copied.
QCoro::Task<Course> CourseWritesStore::duplicateCourse(Course course)
{
    CourseWriteGate::require(m_courses.access(), QStringLiteral("courses"), std::nullopt);
    const std::optional<QString> year = m_courses.workingYearId();
    if (!year) {
        throw CoursesError::noActiveYear();
    }
    const QString code = co_await FreeCodes::next(m_courses.database(), course.code, QStringLiteral("courses"));
    // These rows come from the lists already loaded, not from the database; a course without
    // option rows gives an empty list.
    const QList<CourseBranch> rows = m_courses.courseBranchesByCourseId().value(course.id);
    Course copy = course;
    copy.id = Uuid::generate();
    copy.createdInYearId = *year;
    copy.code = code;
    auto job = [copy, rows](Database& db) {
        Records::insert(db, copy);
        // Taken by value because the captured list is const, and each row must point to the copy
        // before it is inserted.
        for (CourseBranch row : rows) {
            row.courseId = copy.id;
            Records::insert(db, row);
        }
    };
    co_await m_courses.database().queue().write(job);
    co_await m_courses.loadCourses();
    co_return Course(copy);
}

// An empty list can mean no option rows or a failed read, so it must not be the base of a save;
// readCourseForm is the one that reports the error.
QCoro::Task<QList<CourseBranch>> CourseWritesStore::loadBranchesForCourse(QString courseId)
{
    try {
        auto job = [courseId](Database& db) {
            return Records::fetchAll<CourseBranch>(
                db, QStringLiteral("SELECT * FROM course_branches WHERE course_id = ?"), { courseId });
        };
        co_return co_await m_courses.database().queue().read(job);
    } catch (...) {
        co_return QList<CourseBranch>();
    }
}

QCoro::Task<CourseWritesStore::CourseFormData> CourseWritesStore::readCourseForm(
    std::optional<QString> courseId, std::optional<QString> yearId)
{
    // One job reads everything, so the parts of the form are not gathered from separate visits to
    // the queue. A year id that matches no span leaves yearSpan empty without an error.
    auto job = [courseId, yearId](Database& db) {
        CourseFormData out;
        if (yearId) {
            for (const YearSpan& span : CourseTeamStore::yearSpans(db)) {
                if (span.id == *yearId) {
                    out.yearSpan = span;
                }
            }
        }
        // Comes after the span and before the rest, because the form of a new course still needs
        // the limits of the year.
        if (!courseId) {
            return out;
        }
        if (yearId) {
            out.team = fetchTeam(db, *courseId, *yearId);
        }
        out.branches = Records::fetchAll<CourseBranch>(
            db, QStringLiteral("SELECT * FROM course_branches WHERE course_id = ?"), { *courseId });
        out.prerequisites = Records::fetchAll<CoursePrerequisite>(
            db, QStringLiteral("SELECT * FROM course_prerequisites WHERE course_id = ?"), { *courseId });
        return out;
    };
    CourseFormData data = co_await m_courses.database().queue().read(job);
    co_return CourseFormData(data);
}

QCoro::Task<int> CourseWritesStore::keptWorkCount(QString courseId)
{
    try {
        auto job = [courseId](Database& db) { return fetchKeptWorkCount(db, courseId); };
        co_return co_await m_courses.database().queue().read(job);
    } catch (...) {
        co_return 0;
    }
}

// Finds the tables to count from the foreign keys of the schema, so a new table referring to
// courses is followed without a change here. Only direct references count: a row that reaches the
// course through another table is not included.
int CourseWritesStore::fetchKeptWorkCount(Database& db, const QString& courseId)
{
    if (!LocalOnly::hasMarks(db)) {
        return 0;
    }
    // Table and column names cannot be bound as values, so they go into the SQL text as quoted
    // identifiers, with inner quotes doubled: a"b becomes "a""b".
    const auto quoted = [](const QString& name) {
        return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    };
    int total = 0;
    for (const QString& table :
        db.fetchStrings(QStringLiteral("SELECT DISTINCT entity FROM local_only ORDER BY entity"))) {
        // Only tables of the schema, and only rows with an id, are followed.
        if (!db.tableExists(table) || !db.columns(table).contains(QStringLiteral("id"))) {
            continue;
        }
        // The tests and the arguments grow together. The table name comes first, for the entity
        // placeholder, then the course id once per referring column: two columns give two tests
        // and three arguments. The tests are joined with OR, so a row matching both is counted
        // once.
        QStringList tests;
        QVariantList args { table };
        for (const Row& key : db.fetchAll(QStringLiteral("SELECT * FROM pragma_foreign_key_list(?)"), { table })) {
            if (key.value(QStringLiteral("table")).toString() == QLatin1String("courses")) {
                tests.append(quoted(key.value(QStringLiteral("from")).toString()) + QStringLiteral(" = ?"));
                args.append(courseId);
            }
        }
        // Without a test the query would end in empty parentheses, which is a syntax error.
        if (tests.isEmpty()) {
            continue;
        }
        // Both texts go through a single arg() call, so a percent sign followed by a digit in a
        // name is not taken for a placeholder.
        total += int(db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id IN (SELECT record_id FROM "
                                                  "local_only WHERE entity = ?) AND (%2)")
                                       .arg(quoted(table), tests.join(QStringLiteral(" OR "))),
                           args)
                         .toLongLong());
    }
    return total;
}

// ---------------------------------------------------------------- teams

QCoro::Task<QList<TeamMember>> CourseWritesStore::loadTeam(QString courseId, QString yearId)
{
    try {
        auto job = [courseId, yearId](Database& db) { return fetchTeam(db, courseId, yearId); };
        co_return co_await m_courses.database().queue().read(job);
    } catch (...) {
        co_return QList<TeamMember>();
    }
}

QList<TeamMember> CourseWritesStore::fetchTeam(Database& db, const QString& courseId, const QString& yearId)
{
    QList<TeamLink> links;
    // The links come for the whole year and are narrowed to the course here.
    for (const TeamLink& link : CourseTeamStore::links(db, yearId)) {
        if (link.courseId == courseId) {
            links.append(link);
        }
    }
    QHash<QString, Teacher> teachers;
    // An empty team needs no teacher query.
    if (!links.isEmpty()) {
        QVariantList ids;
        for (const TeamLink& link : links) {
            ids.append(link.teacherId);
        }
        for (const Teacher& t : Records::fetchAll<Teacher>(db,
                 QStringLiteral("SELECT * FROM teachers WHERE id IN (%1)").arg(BoundValues::placeholders(ids.size())),
                 ids)) {
            teachers.insert(t.id, t);
        }
    }
    QList<TeamMember> members;
    // The query returns teachers in no set order, so the order comes from the links and the hash
    // serves only for lookup.
    for (const TeamLink& link : CourseTeam::ordered(links)) {
        const auto it = teachers.constFind(link.teacherId);
        if (it != teachers.constEnd()) {
            members.append({ link, *it });
        }
    }
    return members;
}

// Nothing is returned both for an unknown year and for a failed read.
QCoro::Task<std::optional<YearSpan>> CourseWritesStore::yearSpan(QString yearId)
{
    try {
        auto job = [yearId](Database& db) {
            for (const YearSpan& span : CourseTeamStore::yearSpans(db)) {
                if (span.id == yearId) {
                    return std::optional<YearSpan>(span);
                }
            }
            return std::optional<YearSpan>();
        };
        co_return co_await m_courses.database().queue().read(job);
    } catch (...) {
        co_return std::optional<YearSpan>();
    }
}

// Asks for the right to add a teacher, not to edit a course, and returns the record so that the
// caller has its new id.
QCoro::Task<Teacher> CourseWritesStore::createTeacher(QString firstName, QString lastName, std::optional<QString> email)
{
    CourseWriteGate::require(m_courses.access(), QStringLiteral("teachers"), std::nullopt);
    Teacher teacher;
    teacher.id = Uuid::generate();
    teacher.firstName = firstName;
    teacher.lastName = lastName;
    teacher.email = email;
    auto job = [teacher](Database& db) { Records::insert(db, teacher); };
    co_await m_courses.database().queue().write(job);
    co_return Teacher(teacher);
}

QCoro::Task<QList<Teacher>> CourseWritesStore::loadAllTeachers()
{
    try {
        auto job = [](Database& db) { return fetchAllTeachers(db); };
        co_return co_await m_courses.database().queue().read(job);
    } catch (...) {
        co_return QList<Teacher>();
    }
}

QList<Teacher> CourseWritesStore::fetchAllTeachers(Database& db)
{
    QList<Teacher> teachers = Records::fetchAll<Teacher>(db, QStringLiteral("SELECT * FROM teachers"));
    // Sorted here because SQLite's default collation compares bytes, which would put "É" after
    // "Z".
    FrenchCollation::sortBy(teachers, [](const Teacher& t) { return QStringList { t.lastName, t.firstName }; });
    return teachers;
}

// Makes all its checks before the first statement that changes a row, then removes, updates or
// inserts only what differs. It opens no transaction, so the caller's job must provide one.
void CourseWritesStore::writeTeam(
    Database& db, const QString& courseId, const QString& yearId, const QList<TeamLink>& links)
{
    // A link of another course or year is refused with the same error as reversed dates. Equal
    // dates pass, and so does a link lacking either date.
    for (const TeamLink& link : links) {
        if (link.courseId != courseId || link.yearId != yearId
            || (link.startDate && link.endDate && *link.endDate < *link.startDate)) {
            throw CoursesError::invalidTeam();
        }
    }
    std::optional<YearSpan> span;
    for (const YearSpan& s : CourseTeamStore::yearSpans(db)) {
        if (s.id == yearId) {
            span = s;
            break;
        }
    }
    // An unknown year sets no limits, nor does a missing start or end of the span. The limits
    // themselves are allowed: in a year ending on 30 June, an end date of 30 June passes and 1
    // July is refused.
    if (span) {
        for (const TeamLink& link : links) {
            for (const auto& day : { link.startDate, link.endDate }) {
                if (!day) {
                    continue;
                }
                if ((span->start && *day < *span->start) || (span->end && *day > *span->end)) {
                    throw CoursesError::teamOutsideYear();
                }
            }
        }
    }
    // Keyed by teacher, since within one course and year the statements below find a row by its
    // teacher alone.
    QHash<QString, TeamLink> current;
    for (const TeamLink& link : CourseTeamStore::links(db, yearId)) {
        if (link.courseId == courseId) {
            current.insert(link.teacherId, link);
        }
    }
    // In the order of the placeholders: course, year, then the teachers who stay, so three links
    // bind five values.
    QVariantList args { courseId, yearId };
    for (const TeamLink& link : links) {
        args.append(link.teacherId);
    }
    db.execute(
        QStringLiteral("DELETE FROM course_teachers\nWHERE course_id = ? AND year_id = ? AND teacher_id NOT IN (%1)")
            .arg(BoundValues::placeholders(links.size())),
        args);
    for (const TeamLink& link : links) {
        const QString role = enumText(link.role);
        const auto it = current.constFind(link.teacherId);
        if (it != current.constEnd()) {
            // An identical link is left alone, so saving an unchanged team updates no row.
            if (*it == link) {
                continue;
            }
            db.execute(QStringLiteral("UPDATE course_teachers SET role = ?, start_date = ?, end_date = ?\n"
                                      "WHERE course_id = ? AND teacher_id = ? AND year_id = ?"),
                { role, optionalText(link.startDate), optionalText(link.endDate), courseId, link.teacherId, yearId });
        } else {
            db.execute(QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role, start_date, "
                                      "end_date)\nVALUES (?, ?, ?, ?, ?, ?)"),
                { courseId, link.teacherId, yearId, role, optionalText(link.startDate), optionalText(link.endDate) });
        }
    }
}

// ---------------------------------------------------------------- prerequisites

CourseWritesStore::Candidates CourseWritesStore::prerequisiteCandidates(
    std::optional<StudyLevel> level, std::optional<QString> excludingCourse) const
{
    Candidates out;
    // No level comes before Bac1, so there is nothing to offer, as when the level is not known.
    if (!level || *level == StudyLevel::Bac1) {
        return out;
    }
    // Bac3 gives Bac2; any other level that gets this far gives Bac1.
    const StudyLevel previous = *level == StudyLevel::Bac3 ? StudyLevel::Bac2 : StudyLevel::Bac1;
    for (const TeachingUnit& unit : m_courses.teachingUnits()) {
        if (unit.studyLevel == previous && !unit.isArchived) {
            out.units.append(unit);
        }
    }
    for (const Course& course : m_courses.courses()) {
        // Keeps the course being edited from being offered as its own prerequisite.
        if (excludingCourse && course.id == *excludingCourse) {
            continue;
        }
        // The lookup knows only the units of the options shown, so a course without a unit, or
        // with one outside them, is left out.
        const auto unit = m_courses.teachingUnit(course.teachingUnitId);
        if (unit && unit->studyLevel == previous) {
            out.courses.append(course);
        }
    }
    // Code points, not the locale: upper case before lower case.
    std::stable_sort(out.units.begin(), out.units.end(), [](const TeachingUnit& a, const TeachingUnit& b) {
        // Digits are compared one by one as well, so "INF10" comes before "INF2".
        return a.code.toUcs4() < b.code.toUcs4();
    });
    std::stable_sort(out.courses.begin(), out.courses.end(), [](const Course& a, const Course& b) {
        return a.code.toUcs4() < b.code.toUcs4();
    });
    return out;
}

// A failed read looks the same as a course without prerequisites.
QCoro::Task<QList<CoursePrerequisite>> CourseWritesStore::loadPrerequisites(QString courseId)
{
    try {
        auto job = [courseId](Database& db) {
            return Records::fetchAll<CoursePrerequisite>(
                db, QStringLiteral("SELECT * FROM course_prerequisites WHERE course_id = ?"), { courseId });
        };
        co_return co_await m_courses.database().queue().read(job);
    } catch (...) {
        co_return QList<CoursePrerequisite>();
    }
}

// Rows that are still wanted keep their id. With A, A and B stored and A and C asked, the first A
// stays, the second A and B are deleted, and C is inserted.
void CourseWritesStore::writePrerequisites(
    Database& db, const QList<PrerequisiteTarget>& targets, const QString& courseId)
{
    QSet<PrerequisiteTarget> wanted(targets.begin(), targets.end());
    const QList<CoursePrerequisite> current = Records::fetchAll<CoursePrerequisite>(
        db, QStringLiteral("SELECT * FROM course_prerequisites WHERE course_id = ?"), { courseId });
    QSet<PrerequisiteTarget> kept;
    for (const CoursePrerequisite& row : current) {
        const auto target = row.target();
        // Also removes a row that yields no target, and a second row for a target already kept.
        if (!target || !wanted.contains(*target) || kept.contains(*target)) {
            db.execute(QStringLiteral("DELETE FROM course_prerequisites WHERE id = ?"), { row.id });
        } else {
            kept.insert(*target);
        }
    }
    // Inserted in the order asked, so that the rows follow the form's list.
    for (const PrerequisiteTarget& target : targets) {
        // Covers the stored rows that stayed and a target listed twice in the request, since each
        // insert is added to the same set.
        if (kept.contains(target)) {
            continue;
        }
        kept.insert(target);
        Records::insert(db, CoursePrerequisite::make(Uuid::generate(), courseId, target));
    }
}
