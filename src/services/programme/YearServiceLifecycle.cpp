// Year creation and deletion, and the carry-over of substitute teachers.
#include <algorithm>

#include <QPointer>

#include "db/Database.h"
#include "db/Record.h"
#include "models/common/FrenchCollation.h"
#include "models/common/TextRules.h"
#include "models/programme/BranchCatalog.h"
#include "models/students/Student.h"
#include "platform/Uuid.h"
#include "services/access/CourseTeamStore.h"
#include "services/programme/YearService.h"

void YearService::insertLinks(Database& db, const QList<TeamLink>& links)
{
    for (const TeamLink& link : links) {
        // An unset date is bound as an empty QVariant, that is NULL. The statement has no conflict
        // clause, so callers filter out pairs already linked, as carrySuppleants does.
        db.execute(
            QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role, start_date, end_date)\n"
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            { link.courseId,
                link.teacherId,
                link.yearId,
                enumText(link.role),
                link.startDate ? QVariant(*link.startDate) : QVariant(),
                link.endDate ? QVariant(*link.endDate) : QVariant() });
    }
}

QCoro::Task<AcademicYear> YearService::createYear(QString label)
{
    // Spaces and tabs only: line breaks stay.
    const QString trimmed = AcademicYear::canonicalLabel(TextRules::trimHorizontal(label));
    // Runs before the format check, so a label already in use is reported with its existing year.
    // Both sides are canonicalised and lowercased, and the comparison is made against the years as
    // last loaded.
    for (const AcademicYear& year : m_years) {
        if (AcademicYear::canonicalLabel(year.label).toLower() == trimmed.toLower()) {
            throw YearAlreadyExistsError(year);
        }
    }
    if (const std::optional<QString> refused = AcademicYear::labelRefusal(trimmed)) {
        throw YearLabelError(*refused);
    }
    // Taken before the write, because loadYears below replaces m_activeYear with the new year.
    const std::optional<QString> previous = m_activeYear ? std::optional<QString>(m_activeYear->id) : std::nullopt;
    QSet<int> offered;
    for (const BranchInfo& info : BranchCatalog::current().offered()) {
        offered.insert(info.number);
    }
    const AcademicYear created { Uuid::generate(), trimmed, true };

    QPointer<YearService> self(this);
    auto job = [created, previous, offered](Database& db) {
        // Clears the flag on every stored year before the insert; in the other order the update
        // would clear the new year's flag too.
        db.execute(QStringLiteral("UPDATE academic_years SET is_active = 0"));
        Records::insert(db, created);
        // Without a previous active year there is nothing to copy, and groupCount answers with its
        // defaults for the new year.
        if (!previous) {
            return;
        }
        const QList<Row> counts = db.fetchAll(
            QStringLiteral(
                "SELECT branch, level, group_count FROM year_level_groups WHERE year_id = ? ORDER BY branch, level"),
            { *previous });
        for (const Row& row : counts) {
            const QVariant branch = row.value(QStringLiteral("branch"));
            // Counts of options no longer offered stay behind: with 1 and 2 offered, a row for
            // option 3 is not copied.
            if (!offered.contains(int(branch.toLongLong()))) {
                continue;
            }
            db.execute(
                QStringLiteral(
                    "INSERT INTO year_level_groups (id, year_id, branch, level, group_count) VALUES (?, ?, ?, ?, ?)"),
                { Uuid::generate(),
                    created.id,
                    branch,
                    row.value(QStringLiteral("level")),
                    row.value(QStringLiteral("group_count")) });
        }
        const QList<TeamLink> links = CourseTeamStore::links(db, *previous);
        const QSet<QString> inactive = CourseTeamStore::inactiveTeacherIds(db);
        // The empty set stands where carrySuppleants passes its chosen links, so no substitute is
        // selected here; they are left to the offer made after the reload.
        insertLinks(db, CourseTeam::carryOver(links, created.id, inactive, {}));
    };
    co_await m_queue().write(job);
    // The year is already written by now, so it is returned even when the service is gone and
    // nothing can be reloaded.
    if (!self) {
        co_return created;
    }
    co_await loadYears();
    // The service is tested again after each wait. The offer is made only when the previous year
    // has a substitute whose teacher is active, so the user is not asked about an empty list.
    if (self && previous) {
        const QList<TeamLink> pending = co_await pendingSuppleants(*previous);
        if (self && !pending.isEmpty()) {
            setSuppleantOffer(SuppleantOffer { *previous, created.id });
        }
    }
    co_return created;
}

QCoro::Task<QList<TeamLink>> YearService::pendingSuppleants(QString fromYear)
{
    try {
        auto job1 = [fromYear](Database& db) {
            const QSet<QString> inactive = CourseTeamStore::inactiveTeacherIds(db);
            QList<TeamLink> out;
            for (const TeamLink& link : CourseTeamStore::links(db, fromYear)) {
                if (link.role == TeacherRole::Suppleant && !inactive.contains(link.teacherId)) {
                    out.append(link);
                }
            }
            return out;
        };
        // Neither the job nor the code after it touches the service, so no QPointer is needed. A
        // failed read looks like a year without substitutes, and createYear then makes no offer.
        co_return co_await m_queue().read(job1);
    } catch (...) {
        co_return QList<TeamLink> {};
    }
}

QCoro::Task<QList<YearService::SuppleantLine>> YearService::pendingSuppleantLines(QString fromYear)
{
    QPointer<YearService> self(this);
    const QList<TeamLink> links = co_await pendingSuppleants(fromYear);
    if (links.isEmpty() || !self) {
        co_return QList<SuppleantLine> {};
    }
    // The display settings are read before the job and captured by value, so the job itself does
    // not use the service.
    const bool lastNameFirst = m_settings.boolValue(DisplayNameSettings::lastNameFirstKey(), false);
    const bool lastNameUppercase = m_settings.boolValue(DisplayNameSettings::lastNameUppercaseKey(), false);
    // One map serves teachers and courses; the "t:" and "c:" prefixes keep a teacher and a course
    // with equal ids apart.
    QHash<QString, QString> names;
    try {
        auto job2 = [links, lastNameFirst, lastNameUppercase](Database& db) {
            QHash<QString, QString> map;
            for (const TeamLink& link : links) {
                if (const auto t
                    = db.fetchOne(QStringLiteral("SELECT first_name, last_name FROM teachers WHERE id = ?"),
                        { link.teacherId })) {
                    map.insert(QStringLiteral("t:") + link.teacherId,
                        DisplayNameSettings::compose(t->value(QStringLiteral("first_name")).toString(),
                            t->value(QStringLiteral("last_name")).toString(),
                            lastNameFirst,
                            lastNameUppercase));
                }
                if (const auto c
                    = db.fetchOne(QStringLiteral("SELECT name FROM courses WHERE id = ?"), { link.courseId })) {
                    map.insert(QStringLiteral("c:") + link.courseId, c->value(QStringLiteral("name")).toString());
                }
            }
            return map;
        };
        names = co_await m_queue().read(job2);
    } catch (...) {
        // A failed read does not drop the lines: with no names, the labels below are built from
        // the ids.
        names.clear();
    }
    QList<SuppleantLine> lines;
    for (const TeamLink& link : links) {
        // The id replaces a name that was not found: a teacher "T1" without a row and a course
        // named "Maths" give "T1 — Maths".
        const QString teacher = names.value(QStringLiteral("t:") + link.teacherId, link.teacherId);
        const QString course = names.value(QStringLiteral("c:") + link.courseId, link.courseId);
        lines.append(SuppleantLine { link, teacher + QStringLiteral(" — ") + course });
    }
    FrenchCollation::sortBy(lines, [](const SuppleantLine& line) { return QStringList { line.label }; });
    co_return lines;
}

QCoro::Task<> YearService::carrySuppleants(QSet<TeamLink> links, QString toYear)
{
    // Links of another role are dropped, and nothing is written when none remains.
    QList<TeamLink> kept;
    for (const TeamLink& link : links) {
        if (link.role == TeacherRole::Suppleant) {
            kept.append(link);
        }
    }
    if (kept.isEmpty()) {
        co_return;
    }
    // The same links twice: the list is what carryOver goes through, the set is what it receives
    // as the substitutes to keep.
    const QSet<TeamLink> keep(kept.begin(), kept.end());
    auto job3 = [kept, keep, toYear](Database& db) {
        // Read inside the write, so it reflects the teachers at that moment and not when the offer
        // was shown.
        const QSet<QString> inactive = CourseTeamStore::inactiveTeacherIds(db);
        // The key is course and teacher, without the role: a teacher who already holds course "C1"
        // in the target year under any role is not added again as its substitute. Adding each new
        // key in the loop below also drops a pair that occurs twice among the chosen links.
        QSet<QString> linked;
        for (const TeamLink& link : CourseTeamStore::links(db, toYear)) {
            linked.insert(link.courseId + QLatin1Char('|') + link.teacherId);
        }
        QList<TeamLink> toInsert;
        for (const TeamLink& link : CourseTeam::carryOver(kept, toYear, inactive, keep)) {
            const QString key = link.courseId + QLatin1Char('|') + link.teacherId;
            if (!linked.contains(key)) {
                linked.insert(key);
                toInsert.append(link);
            }
        }
        insertLinks(db, toInsert);
    };
    // An error of the write reaches the caller. The pending offer is left as it is; clearing it is
    // up to whoever calls setSuppleantOffer.
    co_await m_queue().write(job3);
}

QCoro::Task<std::optional<YearService::YearDeletionImpact>> YearService::deletionImpact(AcademicYear year)
{
    try {
        auto job4 = [id = year.id](Database& db) {
            // Each query binds the id once, as ?1. The numbered placeholder lets a query use it
            // several times, as the jury query does for the session's own year and again for its
            // periods.
            const auto number = [&db, &id](const QString& sql) { return int(db.fetchValue(sql, { id }).toLongLong()); };
            // Every row that the year's deletion removes through its foreign keys: the
            // year's own rows, and those that hang on its periods and its units.
            const QString periods = QStringLiteral("SELECT id FROM academic_periods WHERE year_id = ?1");
            // The subqueries nest: slots are found through the periods, and exceptions through the
            // slots. Two periods with three slots each give 2 periods and 6 slots.
            const QString slots = QStringLiteral("SELECT id FROM teaching_schedule_slots WHERE period_id IN (")
                + periods + QLatin1Char(')');
            // The OR sits in one SELECT, so a session tied to the year both directly and through a
            // period counts once.
            const QString juries = QStringLiteral("SELECT id FROM jury_sessions WHERE year_id = ?1 OR period_id IN (")
                + periods + QLatin1Char(')');
            const QString units = QStringLiteral("SELECT id FROM teaching_units WHERE year_id = ?1");
            YearDeletionImpact impact;
            impact.enrollments = number(QStringLiteral("SELECT COUNT(*) FROM student_enrollments WHERE year_id = ?1"));
            impact.jurySessions = number(QStringLiteral("SELECT COUNT(*) FROM (") + juries + QLatin1Char(')'));
            impact.juryGrades = number(QStringLiteral("SELECT COUNT(*) FROM jury_grades WHERE jury_session_id IN (")
                + juries + QLatin1Char(')'));
            impact.teamLinks = number(QStringLiteral("SELECT COUNT(*) FROM course_teachers WHERE year_id = ?1"));
            impact.pathCourses = number(QStringLiteral("SELECT COUNT(*) FROM student_path_courses WHERE year_id = ?1"));
            impact.periods = number(QStringLiteral("SELECT COUNT(*) FROM (") + periods + QLatin1Char(')'));
            impact.scheduleSlots = number(QStringLiteral("SELECT COUNT(*) FROM (") + slots + QLatin1Char(')'));
            impact.scheduleExceptions
                = number(QStringLiteral("SELECT COUNT(*) FROM teaching_schedule_exceptions WHERE slot_id IN (") + slots
                    + QLatin1Char(')'));
            impact.teachingUnits = number(QStringLiteral("SELECT COUNT(*) FROM (") + units + QLatin1Char(')'));
            impact.unitPrerequisites
                = number(QStringLiteral("SELECT COUNT(*) FROM course_prerequisites WHERE prereq_unit_id IN (") + units
                    + QLatin1Char(')'));
            impact.groupCounts = number(QStringLiteral("SELECT COUNT(*) FROM year_level_groups WHERE year_id = ?1"));
            impact.optionSettings
                = number(QStringLiteral("SELECT COUNT(*) FROM year_branch_settings WHERE year_id = ?1"));
            return std::optional<YearDeletionImpact>(impact);
        };
        co_return co_await m_queue().read(job4);
    } catch (...) {
        // Unknown, not empty: the confirmation must not claim the year holds nothing.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<AcademicYear>> YearService::successorIfDeleted(AcademicYear year)
{
    // Relies on the flag in the year passed in and so needs no read for an inactive year;
    // deleteYear reads the stored flag instead.
    if (!year.isActive) {
        co_return std::nullopt;
    }
    try {
        // The same rule as in deleteYear, so the year announced is the one that would be activated
        // as long as the data does not change in between.
        co_return co_await m_queue().read([id = year.id](Database& db) { return AcademicYear::successorOf(id, db); });
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> YearService::deleteYear(AcademicYear year)
{
    std::optional<QString> other;
    // loadYears sorts by label in descending order, so the first other year has the greatest
    // label. Among 2026-2027, 2025-2026 and 2024-2025, deleting the first moves its courses to
    // 2025-2026, and deleting the last moves them to 2026-2027.
    for (const AcademicYear& candidate : m_years) {
        if (candidate.id != year.id) {
            other = candidate.id;
            break;
        }
    }
    // Thrown before any write. An empty list, as after a failed load, ends here too.
    if (!other) {
        throw LastYearError(QStringLiteral("Impossible de supprimer la derniere annee academique."));
    }
    QPointer<YearService> self(this);
    auto job5 = [id = year.id, target = *other](Database& db) {
        // Moved before the delete, so that no course still refers to the year when its row is
        // removed.
        db.execute(
            QStringLiteral("UPDATE courses SET created_in_year_id = ? WHERE created_in_year_id = ?"), { target, id });
        // Read in the write: the flag as stored, not as last loaded.
        const bool active
            = db.fetchValue(QStringLiteral("SELECT is_active FROM academic_years WHERE id = ?"), { id }).toLongLong()
            == 1;
        if (active) {
            // The old flag needs no clearing, since its row is deleted just below in the same job.
            if (const std::optional<AcademicYear> successor = AcademicYear::successorOf(id, db)) {
                db.execute(QStringLiteral("UPDATE academic_years SET is_active = 1 WHERE id = ?"), { successor->id });
            }
        }
        db.execute(QStringLiteral("DELETE FROM academic_years WHERE id = ?"), { id });
    };
    co_await m_queue().write(job5);
    if (!self) {
        co_return;
    }
    // An id that is no longer loaded would make viewingYear() return none. Cleared, the view
    // follows the active year, which the reload below refreshes together with the list and the
    // counts.
    if (m_viewingYearId == year.id) {
        setViewingYearId(std::nullopt);
    }
    co_await loadYears();
}
