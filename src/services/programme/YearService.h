#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "models/courses/CourseTeam.h"
#include "models/programme/AcademicYear.h"
#include "models/programme/ClassGroupRules.h"
#include "models/programme/StudyLevel.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/core/QueueSource.h"

// An academic year with that label (compared without case and surrounding blanks) exists.
class YearAlreadyExistsError : public AppError
{
public:
    explicit YearAlreadyExistsError(AcademicYear existing)
        : AppError(QStringLiteral("L'année « ") + existing.label + QStringLiteral(" » existe déjà."))
        , m_existing(std::move(existing))
    {
    }
    const AcademicYear& existingYear() const { return m_existing; }

private:
    AcademicYear m_existing;
};

// The store of academic years: the list, the active year, the viewed year (memory
// only) and the number of class groups per year, option and level. It also creates
// and deletes years and carries substitute teachers into a new year.
class YearService : public QObject
{
    Q_OBJECT

public:
    QB_DECLARE_ERROR(GroupCountOutOfRange, AppError)
    QB_DECLARE_ERROR(LastYearError, AppError)
    QB_DECLARE_ERROR(YearLabelError, AppError)

    // The pending offer to carry the substitutes of `fromYear` into `toYear`.
    struct SuppleantOffer
    {
        QString fromYear;
        QString toYear;
        friend bool operator==(const SuppleantOffer&, const SuppleantOffer&) = default;
    };

    // What deleting a year removes.
    // The rows that deleting a year removes with it, by kind (its courses move to
    // another year and are not counted).
    struct YearDeletionImpact
    {
        int enrollments = 0;
        int jurySessions = 0;
        int juryGrades = 0;
        int teamLinks = 0; // course_teachers of the year
        int pathCourses = 0;
        int periods = 0;
        int scheduleSlots = 0; // of the year's periods
        int scheduleExceptions = 0;
        int teachingUnits = 0;
        int unitPrerequisites = 0; // prerequisites on the year's units
        int groupCounts = 0;
        int optionSettings = 0;
        bool isEmpty() const { return *this == YearDeletionImpact {}; }
        friend bool operator==(const YearDeletionImpact&, const YearDeletionImpact&) = default;
    };

    // One substitute link of the offer with its label "teacher — course".
    struct SuppleantLine
    {
        TeamLink link;
        QString label;
    };

    // year id -> option number -> level -> group count
    using GroupCountMap = QHash<QString, QHash<int, LevelCounts>>;

    static YearService& shared();

    explicit YearService(
        QueueSource queue = sharedQueue(), Settings& settings = Settings::shared(), QObject* parent = nullptr);

    const QList<AcademicYear>& years() const { return m_years; }
    const std::optional<AcademicYear>& activeYear() const { return m_activeYear; }
    const std::optional<QString>& viewingYearId() const { return m_viewingYearId; }
    void setViewingYearId(const std::optional<QString>& id);
    // The viewed year: the active one when no id is set, else the loaded year with
    // that id (none when no loaded year has it).
    std::optional<AcademicYear> viewingYear() const;
    // The id of the year on screen: the one viewed, else the active one; none without either.
    std::optional<QString> yearOnScreenId() const;
    const GroupCountMap& groupCountsByYear() const { return m_groupCounts; }
    const std::optional<SuppleantOffer>& suppleantOffer() const { return m_suppleantOffer; }
    void setSuppleantOffer(const std::optional<SuppleantOffer>& offer);

    // Reloads years, active year and group counts; never fails.
    QCoro::Task<> loadYears();

    // The stored count, else 2 for BAC1 and 1 for BAC2 and BAC3.
    int groupCount(const std::optional<QString>& yearId, const std::optional<int>& branch, StudyLevel level) const;
    LevelCounts groupCounts(const std::optional<QString>& yearId, const std::optional<int>& branch) const;
    static int defaultGroupCount(StudyLevel level);
    // Stores one count (1 to 8, else GroupCountOutOfRange) and patches the cache.
    QCoro::Task<> setGroupCount(int count, QString yearId, int branch, StudyLevel level);

    // Creates the next year, active, with the group counts of the current options and
    // the titulaires of the previous active year (without days). A label already used
    // throws YearAlreadyExistsError; one that is not two consecutive years
    // ("2026-2027") YearLabelError.
    QCoro::Task<AcademicYear> createYear(QString label);
    // The substitute links of the year whose teacher is active; empty on failure.
    QCoro::Task<QList<TeamLink>> pendingSuppleants(QString fromYear);
    QCoro::Task<QList<SuppleantLine>> pendingSuppleantLines(QString fromYear);
    // Copies the chosen substitutes into `toYear`, skipping pairs already linked there.
    QCoro::Task<> carrySuppleants(QSet<TeamLink> links, QString toYear);
    // What a deletion would remove; none when it could not be measured.
    QCoro::Task<std::optional<YearDeletionImpact>> deletionImpact(AcademicYear year);
    // The year that becomes active if `year`, the active one, is deleted; none when it
    // is not active, is the only year, or the read fails.
    QCoro::Task<std::optional<AcademicYear>> successorIfDeleted(AcademicYear year);
    // Deletes the year after moving its courses to the remaining year with the greatest
    // label. When it is the active year, the remaining year that starts last becomes
    // active in the same write, so that the school always keeps an active year.
    QCoro::Task<> deleteYear(AcademicYear year);

    // Inserts team links one by one inside the caller's write.
    static void insertLinks(Database& db, const QList<TeamLink>& links);

Q_SIGNALS:
    void yearsChanged();
    void activeYearChanged();
    void viewingYearIdChanged();
    void groupCountsChanged();
    void suppleantOfferChanged();

private:
    void setGroupCounts(const GroupCountMap& counts);

    QueueSource m_queue;
    Settings& m_settings;
    QList<AcademicYear> m_years;
    std::optional<AcademicYear> m_activeYear;
    std::optional<QString> m_viewingYearId;
    GroupCountMap m_groupCounts;
    std::optional<SuppleantOffer> m_suppleantOffer;
};
