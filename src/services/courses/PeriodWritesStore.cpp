/*
 * Creates, changes and deletes academic periods through the courses store, which supplies the edit
 * rights, the working year, the write queue and the reload. Each operation asks for the right
 * first, then awaits one queued write, then has the courses store load its periods again. An
 * exception from the check or the write ends the coroutine before that reload.
 */
#include "services/courses/PeriodWritesStore.h"

#include <QPointer>

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Record.h"
#include "models/common/TextRules.h"
#include "platform/DateTexts.h"
#include "platform/Uuid.h"
#include "services/core/DatabaseService.h"
#include "services/courses/CourseWriteGate.h"
#include "services/courses/CoursesError.h"
#include "services/courses/CoursesViewModel.h"

PeriodWritesStore::PeriodWritesStore(CoursesViewModel& courses)
    : m_courses(courses)
{
}

QCoro::Task<AcademicPeriod> PeriodWritesStore::createPeriod(PeriodDraft draft)
{
    CourseWriteGate::require(m_courses.access(), QStringLiteral("academic_periods"), std::nullopt);
    const std::optional<QString> year = m_courses.workingYearId();
    if (!year) {
        throw CoursesError::noActiveYear();
    }
    AcademicPeriod period;
    period.id = Uuid::generate();
    period.yearId = *year;
    period.name = draft.storedName();
    period.type = draft.type;
    period.startDate = DateTexts::plainDay(draft.startDate.date());
    period.endDate = DateTexts::plainDay(draft.endDate.date());
    period.isActive = draft.isActive;
    auto job = [period](Database& db) { Records::insert(db, period); };
    co_await m_courses.database().queue().write(job);
    co_await m_courses.loadPeriods();
    co_return AcademicPeriod(period);
}

QCoro::Task<> PeriodWritesStore::updatePeriod(AcademicPeriod period, PeriodDraft draft)
{
    CourseWriteGate::require(m_courses.access(), QStringLiteral("academic_periods"), period.id);
    // Only the draft's fields are replaced: id and yearId stay those of the period passed in,
    // whatever the working year is now.
    period.name = draft.storedName();
    period.type = draft.type;
    period.startDate = DateTexts::plainDay(draft.startDate.date());
    period.endDate = DateTexts::plainDay(draft.endDate.date());
    period.isActive = draft.isActive;
    auto job = [period](Database& db) {
        // Without this throw, an edit of a period deleted meanwhile would end as if it had been
        // saved.
        if (!Records::update(db, period)) {
            throw DatabaseError(QStringLiteral("Cette période n'existe plus."));
        }
    };
    co_await m_courses.database().queue().write(job);
    co_await m_courses.loadPeriods();
}

QCoro::Task<> PeriodWritesStore::deletePeriod(AcademicPeriod period)
{
    CourseWriteGate::require(m_courses.access(), QStringLiteral("academic_periods"), period.id);
    const QString id = period.id;
    auto job = [id](Database& db) { db.execute(QStringLiteral("DELETE FROM academic_periods WHERE id = ?"), { id }); };
    co_await m_courses.database().queue().write(job);
    // This object may be destroyed while the reload is suspended, so the guard is tested before
    // m_courses, a member, is used again.
    QPointer<PeriodWritesStore> self(this);
    co_await m_courses.loadPeriods();
    if (!self) {
        co_return;
    }
    co_await m_courses.loadCourses();
}
