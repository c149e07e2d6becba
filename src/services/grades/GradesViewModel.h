#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include "models/courses/Course.h"
#include "models/grades/Evaluation.h"
#include "models/grades/EvaluationDraft.h"
#include "models/grades/JurySession.h"
#include "models/grades/JurySessionDraft.h"
#include "models/programme/AcademicPeriod.h"
#include "models/programme/OptionFilter.h"
#include "services/core/LoadGuard.h"
#include "services/core/StoreBase.h"
#include "services/grades/GradeCommentsStore.h"
#include "services/grades/GradeGroupsStore.h"
#include "services/grades/GradeWriteGate.h"
#include "services/grades/GradingStore.h"

class ActiveOptions;
class EditAccess;
class Settings;
class YearService;

// The grades store: the evaluations, jury sessions, courses and periods that the
// grade screens show, and every write of evaluations and jury sessions. The grading,
// the groups and the comments of an evaluation are kept by the stores it makes
// (grading(), groups(), comments()), which ask the same rights.
//
// Loads never throw (a failed read gives an empty list). Each write is one
// transaction on the database queue, asks the edit rights first, and throws the
// database's or the store's error unchanged; lists it changes are reloaded before it
// returns.
class GradesViewModel : public StoreBase
{
    Q_OBJECT

public:
    // One course with its loaded evaluations, by name.
    struct CourseEvaluations
    {
        Course course;
        QList<Evaluation> evaluations;
    };

    // One period with its jury sessions, by name.
    struct PeriodJurySessions
    {
        AcademicPeriod period;
        QList<JurySession> sessions;
    };

    struct Dependencies
    {
        YearService* years = nullptr; // the shared instances when left empty
        ActiveOptions* options = nullptr;
        EditAccess* access = nullptr;
        Settings* settings = nullptr;
        StoreLoads* loads = nullptr;
        std::function<QDateTime()> now; // the current instant, for "graded_at"
    };

    explicit GradesViewModel(DatabaseService& database, QObject* parent = nullptr);
    GradesViewModel(DatabaseService& database, Dependencies dependencies, QObject* parent = nullptr);

    // loadCourses, loadPeriods, loadEvaluations and loadJurySessions, in that order;
    // the main navigation runs the same after a sync round.
    QCoro::Task<> loadAfterUnlock() override;
    // The same without loadPeriods.
    QCoro::Task<> reloadAfterImport() override;
    // The same without loadCourses: no year changes the courses (read when they never
    // were).
    QCoro::Task<> reloadAfterYearChange() override;

    // --- state
    // The viewed year's evaluations that the shown options allow, newest first.
    const QList<Evaluation>& evaluations() const { return m_evaluations; }
    // Raised by one after each successful updateEvaluation.
    int evaluationsRevision() const { return m_evaluationsRevision; }
    const QSet<QString>& localOnlyEvaluationIds() const { return m_localOnlyEvaluationIds; }
    // The viewed year's jury sessions, newest first.
    const QList<JurySession>& jurySessions() const { return m_jurySessions; }
    // The list held was read for another year than the one on screen now: a change of
    // year is being read, and the list must not stand under the new year's name.
    bool evaluationsOfAnotherYear() const;
    bool jurySessionsOfAnotherYear() const;
    // Every course the shown options allow, by name (then code).
    const QList<Course>& courses() const { return m_courses; }
    // Every period of every year, by name.
    const QList<AcademicPeriod>& periods() const { return m_periods; }
    // isLoading() (from StoreBase) is true while loadEvaluations runs.

    EditAccess& access() const { return m_access; }

    // --- the area's other stores, made with this one and sharing its rights
    GradingStore& grading() { return m_grading; }
    GradeGroupsStore& groups() { return m_groups; }
    GradeCommentsStore& comments() { return m_comments; }

    // --- loads (never fail; a failed read empties the list)
    QCoro::Task<> loadCourses();
    QCoro::Task<> loadPeriods();
    QCoro::Task<> loadEvaluations();
    QCoro::Task<> loadJurySessions();
    // What a change of year reads again: the periods, evaluations and jury sessions.
    QCoro::Task<> loadYearParts();

    // --- derived lists (memory only)
    // Kept until the evaluations or the courses change: the browser asks for it at
    // each refresh, and sorting thousands of names by the French collation is costly.
    QList<CourseEvaluations> evaluationsByCourse() const;
    // Computed at each call.
    QList<PeriodJurySessions> jurySessionsByPeriod() const;
    // The courses of the loaded evaluations linked to the session, by name.
    QList<Course> coursesInJury(const QString& jurySessionId) const;
    // The periods of the year, in the order of periods().
    QList<AcademicPeriod> periodsForYear(const QString& yearId) const;

    // --- evaluations and jury sessions
    QCoro::Task<Evaluation> createEvaluation(EvaluationDraft draft);
    QCoro::Task<> updateEvaluation(Evaluation evaluation, EvaluationDraft draft);
    QCoro::Task<> deleteEvaluation(Evaluation evaluation);
    QCoro::Task<JurySession> createJurySession(JurySessionDraft draft);
    QCoro::Task<> updateJurySession(JurySession session, JurySessionDraft draft);
    QCoro::Task<> deleteJurySession(JurySession session);

Q_SIGNALS:
    void evaluationsChanged();
    void evaluationsRevisionChanged(int revision);
    void localOnlyEvaluationIdsChanged();
    void jurySessionsChanged();
    void coursesChanged();
    void periodsChanged();
    // A write after which the alert centre should recompute (also one of the grading).
    void alertRefreshRequested();

private:
    std::optional<QString> viewedYearId() const;
    OptionFilter optionFilter() const;
    void setLocalOnly(QSet<QString> ids);

    YearService& m_years;
    ActiveOptions& m_options;
    EditAccess& m_access;
    GradeWriteGate m_gate;
    GradeCommentsStore m_comments;
    GradingStore m_grading;
    GradeGroupsStore m_groups;

    void setEvaluations(QList<Evaluation> evaluations);
    void setCourses(QList<Course> courses);

    QList<Evaluation> m_evaluations;
    mutable std::optional<QList<CourseEvaluations>> m_evaluationsByCourse;
    int m_evaluationsRevision = 0;
    QSet<QString> m_localOnlyEvaluationIds;
    QList<JurySession> m_jurySessions;
    // The year each list was last read for (absent before its first read).
    std::optional<std::optional<QString>> m_evaluationsYear;
    std::optional<std::optional<QString>> m_jurySessionsYear;
    QList<Course> m_courses;
    bool m_coursesRead = false; // the last course load read them
    LoadGuard m_courseLoads;
    QList<AcademicPeriod> m_periods;
};
