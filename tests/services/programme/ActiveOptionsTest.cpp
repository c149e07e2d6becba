/*
 * Checks which options are shown, offered for a choice or kept as filter choices, from two
 * sources: one stored boolean per option number, and the catalogue shared by the whole process. An
 * empty set of branches means no restriction, not that nothing is shown, and several rules tested
 * here follow from that. applyCatalog() compares the catalogue with a stored list of known numbers
 * to recognise new options. Tests that write to the settings directly do so before building
 * ActiveOptions, or call a reload afterwards.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "models/programme/BranchCatalog.h"
#include "services/programme/ActiveOptions.h"

namespace {

// Keeps the order of the list, so the comparisons below check the order of the options too.
QList<int> numbers(const QList<Branch>& branches)
{
    QList<int> out;
    for (const Branch& b : branches) {
        out.append(b.number);
    }
    return out;
}

// Options 1 to 6 of the built-in catalogue; some tests archive a few and put it back.
class ActiveOptionsTest : public ::testing::Test
{
protected:
    // The catalogue outlives the test, so an archived or added option would otherwise still be
    // there for the next one.
    void TearDown() override { storeCatalog(BranchCatalog::launchValues()); }
    static void storeCatalog(const QList<BranchInfo>& rows)
    {
        QMutexLocker locker(&BranchCatalog::current().lock());
        BranchCatalog::current().store(rows);
    }
    // Starts from the launch values on each call, so a second call replaces the first: after
    // archive({ 2, 5 }), archive({ 1 }) leaves only option 1 archived.
    static void archive(std::initializer_list<int> archived)
    {
        QList<BranchInfo> rows = BranchCatalog::launchValues();
        for (BranchInfo& r : rows) {
            if (std::find(archived.begin(), archived.end(), r.number) != archived.end()) {
                r.archivedAt = QStringLiteral("2025-01-01");
            }
        }
        storeCatalog(rows);
    }

    Settings m_settings;
};

TEST_F(ActiveOptionsTest, NoKeysShowsEverything)
{
    // An archived option is no longer offered but can still be filtered on.
    archive({ 6 });
    ActiveOptions options(m_settings);
    EXPECT_TRUE(options.branches().isEmpty());
    EXPECT_EQ(numbers(options.offered()), (QList<int> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(numbers(options.filterChoices()), (QList<int> { 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ(options.filter(), OptionFilter::unfiltered());
}

TEST_F(ActiveOptionsTest, HidingFromNoRestrictionWritesEveryKey)
{
    ActiveOptions options(m_settings);
    // With no restriction there is no key to switch off, so hiding option 4 has to write true for
    // the five others as well as false for 4.
    options.hide(Branch { 4 });
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(m_settings.boolValue(ActiveOptions::activeKey(n)), std::optional<bool>(n != 4)) << n;
    }
    EXPECT_EQ(options.filter(), OptionFilter(QSet<int> { 1, 2, 3, 5, 6 }));
    // Students without an option stay in the result, hence the IS NULL part.
    EXPECT_EQ(options.filter().studentClause(QStringLiteral("s")),
        QStringLiteral("(s.branch IS NULL OR s.branch IN (1, 2, 3, 5, 6))"));
}

TEST_F(ActiveOptionsTest, LastShownOptionCannotBeHidden)
{
    m_settings.setBool(ActiveOptions::activeKey(2), true);
    ActiveOptions options(m_settings);
    EXPECT_TRUE(options.isLastShown(Branch { 2 }));
    EXPECT_FALSE(options.filter(Branch { 2 }).has_value());
    // Nothing changes: removing 2 would leave an empty set, which means that everything is shown.
    options.hide(Branch { 2 });
    EXPECT_EQ(options.branches(), QSet<Branch> { Branch { 2 } });
}

TEST_F(ActiveOptionsTest, NewOptionsAreShownWhileARestrictionHolds)
{
    m_settings.setBool(ActiveOptions::activeKey(2), true);
    m_settings.setBool(ActiveOptions::activeKey(5), true);
    ActiveOptions options(m_settings);
    options.applyCatalog({ 1, 2, 3, 4, 5, 6 }); // first reconciliation: nothing activated
    EXPECT_EQ(options.branches(), (QSet<Branch> { Branch { 2 }, Branch { 5 } }));
    QList<BranchInfo> rows = BranchCatalog::launchValues();
    rows.append(BranchInfo { "x", 7, "Sept", "SE", "#000000", 7, std::nullopt });
    storeCatalog(rows);
    // Option 7 is missing from the known list saved by the first call, so it is activated. Options
    // 1, 3, 4 and 6 are known and hidden, and stay hidden.
    options.applyCatalog({ 1, 2, 3, 4, 5, 6, 7 });
    EXPECT_EQ(options.branches(), (QSet<Branch> { Branch { 2 }, Branch { 5 }, Branch { 7 } }));
    EXPECT_EQ(m_settings.intListValue(ActiveOptions::knownKey()), (QList<qint64> { 1, 2, 3, 4, 5, 6, 7 }));
}

TEST_F(ActiveOptionsTest, WithoutRestrictionNoKeyIsWrittenForANewOption)
{
    ActiveOptions options(m_settings);
    options.applyCatalog({ 1, 2, 3, 4, 5, 6 });
    // Writing true for 7 alone would create a restriction to that single option.
    options.applyCatalog({ 1, 2, 3, 4, 5, 6, 7 });
    EXPECT_FALSE(m_settings.contains(ActiveOptions::activeKey(7)));
}

TEST_F(ActiveOptionsTest, MalformedKnownListIsReplacedWithoutActivating)
{
    m_settings.setBool(ActiveOptions::activeKey(2), true);
    // Text where a list of integers is expected counts as no list at all, so option 3 is not taken
    // for a new one.
    m_settings.setString(ActiveOptions::knownKey(), QStringLiteral("1,2"));
    ActiveOptions options(m_settings);
    options.applyCatalog({ 1, 2, 3 });
    EXPECT_EQ(options.branches(), QSet<Branch> { Branch { 2 } });
    EXPECT_EQ(m_settings.intListValue(ActiveOptions::knownKey()), (QList<qint64> { 1, 2, 3 }));
}

TEST_F(ActiveOptionsTest, IncludingOptionIsAlwaysOffered)
{
    archive({ 3 });
    m_settings.setBool(ActiveOptions::activeKey(1), true);
    ActiveOptions options(m_settings);
    // Option 3 is both archived and hidden, yet it is offered because the caller passes it in.
    EXPECT_EQ(numbers(options.offered(Branch { 3 })), (QList<int> { 1, 3 }));
    EXPECT_EQ(numbers(options.filterChoices(Branch { 4 })), (QList<int> { 1, 4 }));
}

TEST_F(ActiveOptionsTest, DefaultOffered)
{
    m_settings.setBool(ActiveOptions::activeKey(5), true);
    m_settings.setBool(ActiveOptions::activeKey(2), true);
    ActiveOptions options(m_settings);
    // Key 5 was written first, but the lowest shown option wins. Once both are archived the choice
    // falls to the first option not archived, hidden or not, and to option 1 when all are
    // archived.
    EXPECT_EQ(options.defaultOffered(), Branch { 2 });
    archive({ 2, 5 });
    EXPECT_EQ(options.defaultOffered(), Branch { 1 });
    archive({ 1, 2, 3, 4, 5, 6 });
    EXPECT_EQ(options.defaultOffered(), Branch { 1 });
    archive({ 1, 2, 5 });
    EXPECT_EQ(options.defaultOffered(), Branch { 3 });
}

TEST_F(ActiveOptionsTest, ReloadNotifiesOnlyOnChange)
{
    ActiveOptions options(m_settings);
    QSignalSpy spy(&options, &ActiveOptions::branchesChanged);
    // Nothing was stored since construction, so no signal. The key written next goes straight to
    // the settings, and only the reload notices it.
    options.reloadFromDefaults();
    EXPECT_EQ(spy.count(), 0);
    m_settings.setBool(ActiveOptions::activeKey(3), true);
    options.reloadFromDefaults();
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
