/*
 * Runs the writes on the teaching_units table and works out a code to offer for a new unit. Each
 * write checks the rights through CourseWriteGate, builds the row in memory, queues a job on the
 * database and then reloads the view model. A failed write leaves through co_await as an
 * exception, so the reload after it is skipped. The suggestion only reads and turns a failure into
 * an empty result.
 */
#include "services/courses/TeachingUnitWritesStore.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Record.h"
#include "models/common/TextRules.h"
#include "models/courses/TeachingUnitCodes.h"
#include "platform/Uuid.h"
#include "services/core/DatabaseService.h"
#include "services/courses/CourseWriteGate.h"
#include "services/courses/CoursesViewModel.h"
#include "services/courses/FreeCodes.h"

// The reference is used again after each suspension, so the view model must outlive every task
// still running.
TeachingUnitWritesStore::TeachingUnitWritesStore(CoursesViewModel& courses)
    : m_courses(courses)
{
}

// Arguments are taken by value because the coroutine's frame must own them once the caller's are
// gone.
QCoro::Task<TeachingUnit> TeachingUnitWritesStore::createTeachingUnit(
    QString code, QString name, std::optional<StudyLevel> level, std::optional<Branch> branch)
{
    // No row exists yet, so the gate gets no id; update and delete pass the unit's own.
    CourseWriteGate::require(m_courses.access(), QStringLiteral("teaching_units"), std::nullopt);
    TeachingUnit unit;
    unit.id = Uuid::generate();
    unit.code = code;
    unit.name = name;
    unit.studyLevel = level;
    unit.branch = branch;
    auto job = [unit](Database& db) { Records::insert(db, unit); };
    co_await m_courses.database().queue().write(job);
    co_await m_courses.loadTeachingUnits();
    co_return TeachingUnit(unit);
}

QCoro::Task<> TeachingUnitWritesStore::updateTeachingUnit(TeachingUnit unit,
    QString code,
    QString name,
    std::optional<StudyLevel> level,
    bool isArchived,
    std::optional<Branch> branch)
{
    CourseWriteGate::require(m_courses.access(), QStringLiteral("teaching_units"), unit.id);
    unit.code = TextRules::trimHorizontal(code);
    unit.name = TextRules::trimHorizontal(name);
    unit.studyLevel = level;
    unit.isArchived = isArchived;
    unit.branch = branch;
    auto job = [unit](Database& db) {
        // An update that finds no row, such as a unit deleted meanwhile, becomes an error instead
        // of passing silently.
        if (!Records::update(db, unit)) {
            throw DatabaseError(QStringLiteral("Cette unité d'enseignement n'existe plus."));
        }
    };
    co_await m_courses.database().queue().write(job);
    co_await m_courses.loadTeachingUnits();
}

QCoro::Task<TeachingUnit> TeachingUnitWritesStore::duplicateTeachingUnit(TeachingUnit unit)
{
    CourseWriteGate::require(m_courses.access(), QStringLiteral("teaching_units"), std::nullopt);
    // The copy can't reuse the source's code, so a new one is derived from it before the row is
    // built.
    const QString code = co_await FreeCodes::next(m_courses.database(), unit.code, QStringLiteral("teaching_units"));
    TeachingUnit copy;
    // isArchived is not carried over: the copy keeps the default of TeachingUnit.
    copy.id = Uuid::generate();
    copy.code = code;
    copy.name = unit.name;
    copy.studyLevel = unit.studyLevel;
    copy.branch = unit.branch;
    auto job = [copy](Database& db) { Records::insert(db, copy); };
    co_await m_courses.database().queue().write(job);
    co_await m_courses.loadTeachingUnits();
    co_return TeachingUnit(copy);
}

QCoro::Task<> TeachingUnitWritesStore::deleteTeachingUnit(TeachingUnit unit)
{
    CourseWriteGate::require(m_courses.access(), QStringLiteral("teaching_units"), unit.id);
    const QString id = unit.id;
    // An id that matches no row deletes nothing and raises no error, unlike the update.
    auto job = [id](Database& db) { db.execute(QStringLiteral("DELETE FROM teaching_units WHERE id = ?"), { id }); };
    co_await m_courses.database().queue().write(job);
    // The database cleared the unit from its courses: those in memory are read again
    // too, so that no course keeps the id of a unit that is gone.
    co_await m_courses.loadCourses();
}

QCoro::Task<std::optional<QString>> TeachingUnitWritesStore::suggestUECode(Branch branch, StudyLevel level)
{
    const QString prefix = TeachingUnitCodes::prefix(branch.number, level);
    try {
        auto job = [prefix](Database& db) {
            // The trailing % also matches the empty text, so a code equal to the bare prefix is
            // counted among those taken.
            return db.fetchStrings(
                QStringLiteral("SELECT code FROM teaching_units WHERE code LIKE ?"), { prefix + QLatin1Char('%') });
        };
        const QStringList codes = co_await m_courses.database().queue().read(job);
        co_return std::optional<QString>(TeachingUnitCodes::next(prefix, codes));
    } catch (...) {
        // Callers see no suggestion rather than an error.
        co_return std::optional<QString>();
    }
}
