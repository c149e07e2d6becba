#include <gtest/gtest.h>

#include "models/programme/BranchCatalog.h"
#include "services/programme/OfferedGroups.h"
#include "services/programme/YearService.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

QStringList raw(const QList<ClassGroup>& groups)
{
    QStringList out;
    for (const ClassGroup& g : groups) {
        out.append(g.rawValue());
    }
    return out;
}

class OfferedGroupsTest : public SchoolFixture
{
protected:
    void TearDown() override
    {
        storeCatalog(BranchCatalog::launchValues());
        SchoolFixture::TearDown();
    }
    static void storeCatalog(const QList<BranchInfo>& rows)
    {
        QMutexLocker locker(&BranchCatalog::current().lock());
        BranchCatalog::current().store(rows);
    }
};

} // namespace

// Every option of the catalogue counts, the archived ones too: a year whose groups
// were split for an option since archived still offers those groups.
TEST_F(OfferedGroupsTest, EveryOptionOfTheCatalogueArchivedOnesIncluded)
{
    QList<BranchInfo> rows = BranchCatalog::launchValues();
    for (BranchInfo& r : rows) {
        if (r.number == 2) {
            r.archivedAt = QStringLiteral("2025-01-01");
        }
    }
    storeCatalog(rows);
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    setGroupCount(year, 1, QStringLiteral("BAC1"), 1);
    setGroupCount(year, 2, QStringLiteral("BAC2"), 3); // the archived option
    setGroupCount(year, 3, QStringLiteral("BAC3"), 2);
    YearService years(fixedQueue(*m_queue), m_settings);
    TestSupport::await(years.loadYears());

    const QSet<ClassGroup> present { *ClassGroup::parse(QStringLiteral("BAC3X")) };
    const QStringList offered = raw(OfferedGroups::inYear(years, year, present));
    for (const char* wanted : { "BAC1", "BAC2", "BAC2A", "BAC2B", "BAC2C", "BAC3", "BAC3A", "BAC3B", "BAC3X" }) {
        EXPECT_TRUE(offered.contains(QString::fromLatin1(wanted)))
            << wanted << " in " << offered.join(' ').toStdString();
    }
    EXPECT_FALSE(offered.contains(QStringLiteral("BAC2D")));
    // Without a year, every option's default counts: BAC1 is split in two.
    EXPECT_TRUE(raw(OfferedGroups::inYear(years, std::nullopt, {})).contains(QStringLiteral("BAC1B")));
}
