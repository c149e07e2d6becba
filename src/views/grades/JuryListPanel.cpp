/*
 * Feeds a calendar list with the jury sessions of the grades store. The constructor passes no
 * records, so the list is filled by the first refresh() of the owner, and each later change of
 * filter, data or selection needs another one. refresh() narrows the sessions through
 * shownSessions(), while the list asks for each row widget by id through a callback.
 */
#include "views/grades/JuryListPanel.h"

#include <QGridLayout>

#include "services/courses/CoursesViewModel.h"
#include "services/grades/GradesViewModel.h"
#include "views/grades/EvaluationRowView.h"
#include "views/grades/GradesBrowserRules.h"
#include "views/lists/CalendarRecordList.h"
#include "views/widgets/EmptyState.h"

JuryListPanel::JuryListPanel(GradesViewModel& store, CoursesViewModel& courses, MenuFiller fillMenu, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_courses(courses)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_list = new CalendarRecordList(
        QStringLiteral("juries.list"),
        FutureMonths::Collapsed,
        &GradesBrowserRules::juryCount,
        [this](const QString& id) -> QWidget* {
            // The row is built from the session as the store holds it at that moment; an id no
            // longer found there gives a null row.
            const std::optional<JurySession> s = jurySession(id);
            return s ? new JurySessionRowView(*s) : nullptr;
        },
        std::move(fillMenu),
        this);
    grid->addWidget(m_list, 0, 0);
    m_noResult = new EmptyState(QStringLiteral("magnifyingglass"),
        QStringLiteral("Aucun résultat"),
        QStringLiteral("Aucun jury pour ces filtres."));
    // The note shares the list's grid cell, so it lies over the list and does not push it aside.
    grid->addWidget(m_noResult, 0, 0, Qt::AlignCenter);
}

std::optional<JurySession> JuryListPanel::jurySession(const QString& id) const
{
    for (const JurySession& session : m_store.jurySessions()) {
        if (session.id == id) {
            return session;
        }
    }
    return std::nullopt;
}

void JuryListPanel::refresh(bool myCoursesOnly, const std::optional<QString>& selected)
{
    const QList<JurySession> sessions = shownSessions(myCoursesOnly);
    // The first argument holds what the filter leaves, the second every session of the store.
    m_list->setRecords(
        GradesBrowserRules::sessionRecords(sessions), GradesBrowserRules::sessionRecords(m_store.jurySessions()));
    m_list->setSelectedId(selected);
    m_noResult->setVisible(sessions.isEmpty());
}

QList<JurySession> JuryListPanel::shownSessions(bool myCoursesOnly) const
{
    // filterSessions() works on its own group type, so the store's groups are converted first and
    // the filtered ones flattened afterwards.
    QList<GradesBrowserRules::PeriodSessions> groups;
    for (const auto& group : m_store.jurySessionsByPeriod()) {
        groups.append({ group.period, group.sessions });
    }
    const GradesViewModel* store = &m_store;
    QList<JurySession> sessions;
    for (const auto& group : GradesBrowserRules::filterSessions(
             groups, myCoursesOnly, m_courses.personalTeacherCourseIds(), [store](const QString& id) {
                 return store->coursesInJury(id);
             })) {
        sessions.append(group.sessions);
    }
    return sessions;
}
