#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include "models/courses/Course.h"
#include "models/courses/CourseBranch.h"
#include "models/courses/CourseDraft.h"
#include "models/courses/CoursePrerequisite.h"
#include "models/courses/CourseTeam.h"
#include "models/courses/TeachingUnit.h"
#include "models/teachers/Teacher.h"

class CoursesViewModel;
class Database;

// A course team member with its teacher record.
struct TeamMember
{
    TeamLink link;
    Teacher teacher;
};

// The team of a course for one year, as the course form hands it to the save.
struct CourseTeamDraft
{
    QString yearId;
    QList<TeamLink> links;
};

// The course form's reads and writes: saving a course with its team, option rows and
// prerequisites in one transaction, copying a course, and the teams, teachers and
// prerequisites that the course form and the course page read. Writes ask the edit
// rights before they start and end with a reload of the courses store.
class CourseWritesStore : public QObject
{
    Q_OBJECT

public:
    explicit CourseWritesStore(CoursesViewModel& courses);

    // --- course form
    // The team and prerequisites revisions go up after a save that wrote them, so that
    // open course pages read them again.
    int teamRevision() const { return m_teamRevision; }
    int prerequisitesRevision() const { return m_prerequisitesRevision; }
    // The main navigation adds one after carrying substitutes into a new year.
    void bumpTeamRevision();
    QCoro::Task<Course> saveCourseForm(std::optional<Course> editing,
        CourseDraft draft,
        std::optional<CourseTeamDraft> team,
        QList<std::pair<int, QString>> branches,
        QList<PrerequisiteTarget> prerequisites);
    QCoro::Task<Course> duplicateCourse(Course course);
    QCoro::Task<QList<CourseBranch>> loadBranchesForCourse(QString courseId);

    // What the course form starts from, read at once; unlike the single loads it
    // throws the database error, so that a form never saves over what it could not
    // read. Without a course only the year's span is read; without a year, no span
    // and no team.
    struct CourseFormData
    {
        std::optional<YearSpan> yearSpan;
        QList<TeamMember> team;
        QList<CourseBranch> branches;
        QList<CoursePrerequisite> prerequisites;
    };
    QCoro::Task<CourseFormData> readCourseForm(std::optional<QString> courseId, std::optional<QString> yearId);

    // How many records of the course exist on this computer only: over the tables that
    // hold local-only marks, the marked rows with a column referring to the course.
    // 0 at once when nothing is marked; 0 when the read fails.
    QCoro::Task<int> keptWorkCount(QString courseId);
    static int fetchKeptWorkCount(Database& db, const QString& courseId);

    // --- teams
    QCoro::Task<QList<TeamMember>> loadTeam(QString courseId, QString yearId);
    // The course's team of that year, in team order (members whose teacher is gone left out).
    static QList<TeamMember> fetchTeam(Database& db, const QString& courseId, const QString& yearId);
    QCoro::Task<std::optional<YearSpan>> yearSpan(QString yearId);
    QCoro::Task<Teacher> createTeacher(QString firstName, QString lastName, std::optional<QString> email);
    // Every teacher, by last name then first name; empty on failure.
    QCoro::Task<QList<Teacher>> loadAllTeachers();
    static QList<Teacher> fetchAllTeachers(Database& db);
    // Checks the links, then writes the difference with the stored team of the year.
    static void writeTeam(Database& db, const QString& courseId, const QString& yearId, const QList<TeamLink>& links);

    // --- prerequisites
    struct Candidates
    {
        QList<TeachingUnit> units;
        QList<Course> courses;
    };
    Candidates prerequisiteCandidates(std::optional<StudyLevel> level, std::optional<QString> excludingCourse) const;
    QCoro::Task<QList<CoursePrerequisite>> loadPrerequisites(QString courseId);
    static void writePrerequisites(Database& db, const QList<PrerequisiteTarget>& targets, const QString& courseId);

Q_SIGNALS:
    void teamRevisionChanged(int revision);
    void prerequisitesRevisionChanged(int revision);

private:
    CoursesViewModel& m_courses;
    int m_teamRevision = 0;
    int m_prerequisitesRevision = 0;
};
