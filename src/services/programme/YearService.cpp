/*
 * Holds the academic years and the group counts in memory and answers lookups from that copy
 * without a query. loadYears fills it from the database; setGroupCount writes one count and
 * patches the same map, and both finish in setGroupCounts, which signals only when the map
 * differs. The viewed year is kept as a bare id and matched against the loaded list when asked
 * for. The two coroutines hold a QPointer to the service and test it after each wait, since the
 * service may be destroyed while a job is pending.
 */
#include "services/programme/YearService.h"

#include <QPointer>

#include "db/Database.h"
#include "db/Record.h"
#include "platform/Uuid.h"
#include "services/core/StoreLoads.h"

YearService& YearService::shared()
{
    // Created on the first call and never deleted, so no destructor runs during program exit.
    static YearService* instance = new YearService();
    return *instance;
}

YearService::YearService(QueueSource queue, Settings& settings, QObject* parent)
    : QObject(parent)
    , m_queue(std::move(queue))
    , m_settings(settings)
{
    StoreLoads::shared().add(this, StoreLoads::Stage::Years, [this]() { return loadYears(); });
}

void YearService::setViewingYearId(const std::optional<QString>& id)
{
    if (id == m_viewingYearId) {
        return;
    }
    m_viewingYearId = id;
    Q_EMIT viewingYearIdChanged();
}

std::optional<QString> YearService::yearOnScreenId() const
{
    // The id is returned without checking that it is loaded; viewingYear() gives none for an id
    // that is not in the list.
    if (m_viewingYearId) {
        return m_viewingYearId;
    }
    if (m_activeYear) {
        return m_activeYear->id;
    }
    return std::nullopt;
}

std::optional<AcademicYear> YearService::viewingYear() const
{
    if (!m_viewingYearId) {
        return m_activeYear;
    }
    for (const AcademicYear& year : m_years) {
        if (year.id == *m_viewingYearId) {
            return year;
        }
    }
    return std::nullopt;
}

void YearService::setSuppleantOffer(const std::optional<SuppleantOffer>& offer)
{
    if (offer == m_suppleantOffer) {
        return;
    }
    m_suppleantOffer = offer;
    Q_EMIT suppleantOfferChanged();
}

void YearService::setGroupCounts(const GroupCountMap& counts)
{
    if (counts == m_groupCounts) {
        return;
    }
    m_groupCounts = counts;
    Q_EMIT groupCountsChanged();
}

QCoro::Task<> YearService::loadYears()
{
    QPointer<YearService> self(this);
    QList<AcademicYear> years;
    // Tells a failed read from an empty table, since both leave the list empty.
    bool yearsRead = true;
    try {
        auto job = [](Database& db) {
            return Records::fetchAll<AcademicYear>(
                db, QStringLiteral("SELECT * FROM academic_years ORDER BY label DESC"));
        };
        years = co_await m_queue().read(job);
    } catch (...) {
        yearsRead = false;
    }
    if (!self) {
        co_return;
    }
    m_years = years;
    // Cleared first, so that no stale active year survives when no row is flagged. If several were
    // flagged, the greatest label would win, as the list is in descending label order.
    m_activeYear.reset();
    for (const AcademicYear& year : m_years) {
        if (year.isActive) {
            m_activeYear = year;
            break;
        }
    }
    // Emitted once both fields are set, so a slot sees a list and an active year that agree; the
    // group counts are still the previous ones at this point.
    Q_EMIT yearsChanged();
    Q_EMIT activeYearChanged();
    if (!yearsRead) {
        setGroupCounts({});
        co_return;
    }

    std::optional<GroupCountMap> counts;
    try {
        auto job1 = [](Database& db) {
            GroupCountMap map;
            for (const Row& row :
                db.fetchAll(QStringLiteral("SELECT year_id, branch, level, group_count FROM year_level_groups"))) {
                const auto level = StudyLevels::fromRaw(row.value(QStringLiteral("level")).toString());
                if (!level) {
                    continue;
                }
                LevelCounts& levels = map[row.value(QStringLiteral("year_id")).toString()]
                                         [int(row.value(QStringLiteral("branch")).toLongLong())];
                // An invalid value means no stored count: the level is taken out of the map, and
                // groupCount falls back to the default.
                const QVariant count = row.value(QStringLiteral("group_count"));
                if (count.isValid()) {
                    levels.insert(*level, int(count.toLongLong()));
                } else {
                    levels.remove(*level);
                }
            }
            return map;
        };
        counts = co_await m_queue().read(job1);
    } catch (...) {
        counts.reset();
    }
    if (!self) {
        co_return;
    }
    setGroupCounts(counts.value_or(GroupCountMap {}));
}

int YearService::defaultGroupCount(StudyLevel level)
{
    return level == StudyLevel::Bac1 ? 2 : 1;
}

int YearService::groupCount(
    const std::optional<QString>& yearId, const std::optional<int>& branch, StudyLevel level) const
{
    if (yearId && branch) {
        const auto year = m_groupCounts.constFind(*yearId);
        if (year != m_groupCounts.constEnd()) {
            const auto option = year->constFind(*branch);
            // Tests for presence rather than for a value, so only a missing entry leads to the
            // default: BAC1 without a row gives 2.
            if (option != year->constEnd() && option->contains(level)) {
                return option->value(level);
            }
        }
    }
    return defaultGroupCount(level);
}

LevelCounts YearService::groupCounts(const std::optional<QString>& yearId, const std::optional<int>& branch) const
{
    LevelCounts counts;
    for (StudyLevel level : StudyLevels::all()) {
        counts.insert(level, groupCount(yearId, branch, level));
    }
    return counts;
}

QCoro::Task<> YearService::setGroupCount(int count, QString yearId, int branch, StudyLevel level)
{
    // Checked before anything is written: 1 and 8 pass, 0 and 9 throw.
    if (count < 1 || count > 8) {
        throw GroupCountOutOfRange(QStringLiteral("Le nombre de groupes doit être compris entre 1 et 8."));
    }
    QPointer<YearService> self(this);
    const QString levelText = StudyLevels::rawText(level);
    const QString newId = Uuid::generate();
    auto job2 = [count, yearId, branch, levelText, newId](Database& db) {
        db.execute(QStringLiteral(
                       "UPDATE year_level_groups SET group_count = ? WHERE year_id = ? AND branch = ? AND level = ?"),
            { count, yearId, branch, levelText });
        // No row matched the update, so this year, option and level had no count yet and the row
        // is inserted in the same job.
        if (db.changes() == 0) {
            db.execute(
                QStringLiteral(
                    "INSERT INTO year_level_groups (id, year_id, branch, level, group_count) VALUES (?, ?, ?, ?, ?)"),
                { newId, yearId, branch, levelText, count });
        }
    };
    co_await m_queue().write(job2);
    if (!self) {
        co_return;
    }
    // Patches a copy: changing m_groupCounts in place would make the comparison in setGroupCounts
    // find no difference and drop the signal.
    GroupCountMap counts = m_groupCounts;
    counts[yearId][branch].insert(level, count);
    setGroupCounts(counts);
}
