#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "models/courses/Course.h"
#include "models/courses/CourseBranch.h"
#include "models/courses/CourseDraft.h"
#include "models/courses/CourseListing.h"
#include "models/courses/CoursePrerequisite.h"
#include "models/courses/CourseTeam.h"
#include "models/courses/PeriodDraft.h"
#include "models/courses/TeacherAvatar.h"
#include "models/courses/TeachingUnit.h"
#include "models/programme/AcademicPeriod.h"
#include "models/teachers/Teacher.h"
#include "services/core/StoreBase.h"
#include "services/courses/CourseBulkStore.h"
#include "services/courses/CourseWritesStore.h"
#include "services/courses/PeriodWritesStore.h"
#include "services/courses/TeachingUnitWritesStore.h"

class ActiveOptions;
class EditAccess;
class Settings;
class YearService;

// The store of the course catalogue: the courses of the options shown on this
// computer with their option rows, the teaching units, the periods of the viewed year
// and, for the working year (the viewed year, else the active one), each course's
// team. It is the only writer of these tables; every write is one transaction, and
// the edit rights are asked before it starts.
class CoursesViewModel : public StoreBase
{
    Q_OBJECT

public:
    struct Dependencies
    {
        YearService* years = nullptr; // the shared instances when left empty
        ActiveOptions* options = nullptr;
        EditAccess* access = nullptr;
        Settings* settings = nullptr;
        StoreLoads* loads = nullptr;
        std::function<std::optional<QString>()> personalTeacherId; // CurrentTeacher::id()
    };

    explicit CoursesViewModel(DatabaseService& database, QObject* parent = nullptr);
    CoursesViewModel(DatabaseService& database, Dependencies dependencies, QObject* parent = nullptr);

    QCoro::Task<> loadAfterUnlock() override;
    // The year's periods and course teams; the catalogue, which no year changes, stays
    // (read whole when it never was).
    QCoro::Task<> reloadAfterYearChange() override;

    // --- state
    const QList<Course>& courses() const { return m_courses; }
    const QList<AcademicPeriod>& periods() const { return m_periods; }
    const QList<TeachingUnit>& teachingUnits() const { return m_units; }
    const QHash<QString, QString>& teacherNamesByCourseId() const { return m_teacherNames; }
    const QHash<QString, QSet<QString>>& courseIdsByTeacherId() const { return m_coursesByTeacher; }
    const QHash<QString, QList<TeacherAvatar>>& teacherAvatarsByCourseId() const { return m_avatars; }
    const QHash<QString, QList<CourseBranch>>& courseBranchesByCourseId() const { return m_branches; }
    const QSet<QString>& localOnlyCourseIds() const { return m_localOnly; }
    bool teacherNamesLoaded() const { return m_teacherNamesLoaded; }
    // Publishes courses without reading them (tests and tools seed the store with it).
    void setCourses(QList<Course> courses)
    {
        m_courses = std::move(courses);
        Q_EMIT coursesChanged();
    }

    // The viewed year's id, else the active year's; none without either.
    std::optional<QString> workingYearId() const;
    // The courses whose team includes the teacher using this computer.
    QSet<QString> personalTeacherCourseIds() const;
    EditAccess& access() const { return m_access; }
    Settings& settings() const { return m_settings; }
    YearService& years() const { return m_years; }
    ActiveOptions& options() const { return m_options; }
    // The operations on a set of courses at once.
    CourseBulkStore& bulk() { return m_bulk; }
    // The course form's reads and writes: courses, teams and prerequisites.
    CourseWritesStore& writes() { return m_writes; }
    // The writes of the working year's periods.
    PeriodWritesStore& periodWrites() { return m_periodWrites; }
    // The writes of the teaching units.
    TeachingUnitWritesStore& unitWrites() { return m_unitWrites; }

    // --- loads (never fail)
    QCoro::Task<> loadCourses();
    QCoro::Task<> loadPeriods();
    QCoro::Task<> loadTeachingUnits();

    // --- list query (memory only)
    // The list's courses after the settings' filters, the search and the sort.
    QList<Course> visibleCourses(const QString& searchText) const;
    CourseListing::Choices listChoices() const;
    QList<StudyLevels::Section<Course>> groupedByLevel(const QList<Course>& courses) const;
    // Groups for course pickers; `personalOnly` keeps only the user's courses, and
    // `alwaysKept` (the course a record already has) whoever teaches it.
    QList<std::pair<QString, QList<Course>>> pickerGroups(
        const QList<Course>& courses, bool personalOnly, const std::optional<QString>& alwaysKept = std::nullopt) const;
    const QHash<QString, TeachingUnit>& unitsById() const { return m_unitsById; }
    std::optional<TeachingUnit> teachingUnit(const std::optional<QString>& id) const;

Q_SIGNALS:
    void coursesChanged();
    void periodsChanged();
    void teachingUnitsChanged();
    void teamsChanged(); // the three team maps or teacherNamesLoaded
    void localOnlyCourseIdsChanged();
    // A write that the alert centre should recompute after.
    void alertRefreshRequested();

private:
    struct TeamMaps
    {
        QHash<QString, QString> names;
        QHash<QString, QSet<QString>> coursesByTeacher;
        QHash<QString, QList<TeacherAvatar>> avatars;
        QByteArray rows; // what the maps were made from, to tell whether they changed
    };

    // What one load reads, already kept to the options shown.
    struct CatalogueRead
    {
        QList<Course> courses; // by name
        QHash<QString, QList<CourseBranch>> branches; // every course's
        QList<TeachingUnit> units; // by code
        QHash<QString, TeachingUnit> unitsById;
        QSet<QString> local;
        TeamMaps teams;
        bool teamsFailed = false;
    };

    // The team maps of the year on screen alone, as `loadCourses` reads them.
    QCoro::Task<> loadTeams();
    // The store is loading while any of its loads is under way (a load may run inside
    // another, or beside one): the last to end says it no longer is.
    void beginLoad();
    void endLoad();
    // Takes the maps over; `maps` is left with the ones they replace.
    void publishTeams(TeamMaps& maps, bool loaded);
    void publishUnits(QList<TeachingUnit> units);
    void publishUnits(QList<TeachingUnit> units, QHash<QString, TeachingUnit> byId);
    // The team maps of the year; `courseCount` (the courses read beside) sizes them.
    // When the rows read (and the settings) are those `shown` was made from, gives
    // `shown` back instead of making the same maps again.
    static TeamMaps buildTeamMaps(Database& db,
        const QString& yearId,
        bool lastNameFirst,
        bool uppercase,
        qsizetype courseCount,
        const TeamMaps& shown);

    YearService& m_years;
    ActiveOptions& m_options;
    EditAccess& m_access;
    Settings& m_settings;
    std::function<std::optional<QString>()> m_personalTeacherId;

    QList<Course> m_courses;
    QList<AcademicPeriod> m_periods;
    QList<TeachingUnit> m_units;
    QHash<QString, TeachingUnit> m_unitsById;
    QHash<QString, QString> m_teacherNames;
    QHash<QString, QSet<QString>> m_coursesByTeacher;
    QHash<QString, QList<TeacherAvatar>> m_avatars;
    QHash<QString, QList<CourseBranch>> m_branches;
    QSet<QString> m_localOnly;
    QByteArray m_teamRows;
    bool m_teacherNamesLoaded = false;
    bool m_catalogueRead = false; // the last catalogue load read it
    int m_loadsUnderWay = 0;

    CourseWritesStore m_writes { *this };
    CourseBulkStore m_bulk { *this };
    PeriodWritesStore m_periodWrites { *this };
    TeachingUnitWritesStore m_unitWrites { *this };
};
