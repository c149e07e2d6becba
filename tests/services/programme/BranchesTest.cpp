/*
 * Runs the option store against a real test database and checks three results of each change: the
 * rows in the branches table, the shared BranchCatalog and the revision signal. Every write passes
 * through EditAccess, which refuses until it has been refreshed, so the fixture refreshes it
 * before the store loads. Refusals arrive as Branches::Failure with a French message for the user.
 * The last test builds a second store to see how synchronisation limits the changes.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "models/programme/BranchCatalog.h"
#include "services/programme/Branches.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

class BranchesTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        // Must come first: the base class prepares the queue that the objects below are built on.
        SchoolFixture::SetUp();
        m_access = std::make_unique<EditAccess>(fixedQueue(*m_queue), m_settings, offline());
        // Without this refresh the access stays locked and every save in these tests would be
        // refused.
        TestSupport::await(m_access->refresh());
        m_options = std::make_unique<ActiveOptions>(m_settings);
        m_branches = std::make_unique<Branches>(fixedQueue(*m_queue), *m_access, *m_options);
        TestSupport::await(m_branches->load());
    }
    void TearDown() override
    {
        QMutexLocker locker(&BranchCatalog::current().lock());
        BranchCatalog::current().store(BranchCatalog::launchValues());
    }
    // Not synchronised, no year, and a fixed day so that the results do not depend on when the
    // tests run.
    static EditAccess::Inputs offline()
    {
        return { []() { return false; },
            []() { return std::optional<QString>(); },
            []() { return QStringLiteral("2025-10-01"); } };
    }
    // The empty id marks a new option. Both 99s are only fillers: the store assigns the number and
    // the sort order itself.
    static BranchInfo draft(const QString& label, const QString& code)
    {
        return BranchInfo { QString(), 99, label, code, QStringLiteral("#123456"), 99, std::nullopt };
    }
    // The number settles the order between options that share a sort_order.
    QStringList order() { return strings(QStringLiteral("SELECT code FROM branches ORDER BY sort_order, number")); }

    std::unique_ptr<EditAccess> m_access;
    std::unique_ptr<ActiveOptions> m_options;
    std::unique_ptr<Branches> m_branches;
};

TEST_F(BranchesTest, NewOptionTakesTheNextNumberAndSortOrder)
{
    // Created after SetUp has loaded the options, so that first load is not counted.
    QSignalSpy revisions(m_branches.get(), &Branches::revisionChanged);
    // The label loses its outer spaces and its inner run of spaces shrinks to one; the code is
    // trimmed and put in capitals. With six options at launch, the new one becomes number 7.
    TestSupport::await(m_branches->save(draft(QStringLiteral("  Design   sonore "), QStringLiteral(" ds "))));
    EXPECT_EQ(strings(QStringLiteral("SELECT number || ':' || sort_order || ':' || label || ':' || code FROM branches "
                                     "WHERE number = 7")),
        QStringList { "7:7:Design sonore:DS" });
    // The catalogue already holds the new option although the test has not called load() since
    // saving.
    EXPECT_EQ(BranchCatalog::current().info(7).label, QStringLiteral("Design sonore"));
    EXPECT_EQ(revisions.count(), 1);
    TestSupport::await(m_branches->load()); // same rows: no new revision
    EXPECT_EQ(revisions.count(), 1);
}

TEST_F(BranchesTest, PositionReordersEveryOption)
{
    BranchInfo photo = BranchCatalog::current().info(3);
    photo.number = 42; // ignored
    // Positions count from 0, and one past the end, such as 100 below, puts the option last.
    TestSupport::await(m_branches->save(photo, 0));
    EXPECT_EQ(order(), (QStringList { "PH", "CI", "GR", "PB", "SV", "SO" }));
    TestSupport::await(m_branches->save(photo, 100));
    EXPECT_EQ(order(), (QStringList { "CI", "GR", "PB", "SV", "SO", "PH" }));
    EXPECT_EQ(count(QStringLiteral("SELECT number FROM branches WHERE code = 'PH'")), 3);
}

TEST_F(BranchesTest, EditingAVanishedOptionFails)
{
    BranchInfo gone = BranchCatalog::current().info(2);
    // Deleted behind the store's back, so the catalogue still knows the option when it is saved.
    exec(QStringLiteral("DELETE FROM branches WHERE number = 2"));
    gone.label = QStringLiteral("Autre");
    try {
        TestSupport::await(m_branches->save(gone));
        // Reached only if save() did not throw. FAIL() returns from the test, so the handler below
        // cannot hide it.
        FAIL();
    } catch (const Branches::Failure& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cette option n'existe plus."));
    }
    // The failed edit must not bring the option back as a new row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM branches WHERE label = 'Autre'")), 0);
}

TEST_F(BranchesTest, ValidationFailureWritesNothing)
{
    EXPECT_THROW(TestSupport::await(m_branches->save(draft(QStringLiteral("graphisme"), QStringLiteral("XX")))),
        Branches::Failure);
    // Still the six options of the launch catalogue.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM branches")), 6);
}

TEST_F(BranchesTest, DeletionRefusedWhileInUseAndClearsGroupCounts)
{
    const QString year = addYear(QStringLiteral("2020-2021"), false);
    setGroupCount(year, 4, QStringLiteral("BAC1"), 3);
    // The student is archived, and still counts as a use of option 5.
    addStudent(QStringLiteral("Old"), QStringLiteral("Student"), 5, true);
    try {
        TestSupport::await(m_branches->remove(5));
        FAIL();
    } catch (const Branches::Failure& e) {
        EXPECT_EQ(e.message(),
            QStringLiteral("Cette option est utilisée : elle ne peut pas être supprimée. Archivez-la plutôt."));
    }
    EXPECT_TRUE(TestSupport::await(m_branches->isInUse(5)));
    // Group counts do not count as a use: option 4 has three groups set, and they are deleted
    // along with it.
    TestSupport::await(m_branches->remove(4));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM year_level_groups")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM branches WHERE number = 4")), 0);
    // For a number it does not know, the catalogue returns an entry with an empty id.
    EXPECT_TRUE(BranchCatalog::current().info(4).id.isEmpty());
}

TEST_F(BranchesTest, ArchivingKeepsTheFirstDay)
{
    exec(QStringLiteral("UPDATE branches SET archived_at = '2020-01-01' WHERE number = 2"));
    TestSupport::await(m_branches->load());
    // Already archived, so the 2020 date must survive instead of being replaced by the current
    // day.
    TestSupport::await(m_branches->archive(2));
    TestSupport::await(m_branches->reactivate(3)); // not archived: nothing happens
    EXPECT_EQ(value(QStringLiteral("SELECT archived_at FROM branches WHERE number = 2")).toString(),
        QStringLiteral("2020-01-01"));
    EXPECT_FALSE(value(QStringLiteral("SELECT archived_at FROM branches WHERE number = 3")).isValid());
    TestSupport::await(m_branches->archive(3));
    EXPECT_TRUE(BranchCatalog::current().info(3).isArchived());
}

TEST_F(BranchesTest, SynchronisedNonAdministratorMayOnlyChangeLocalOptions)
{
    EditAccess::Inputs synced = offline();
    synced.synchronised = []() { return true; };
    EditAccess access(fixedQueue(*m_queue), m_settings, synced);
    Branches store(fixedQueue(*m_queue), access, *m_options);
    const QString message = QStringLiteral("Les options sont définies par l'administrateur de l'établissement.");
    // Caller not yet identified, then identified as a teacher.
    for (const char* admin : { "", "0" }) {
        // The first round stores nothing, which stands for a caller not yet identified; the second
        // stores "0", a caller who is not an administrator.
        if (*admin) {
            exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_is_admin', ?)"),
                { QString::fromLatin1(admin) });
        }
        // The access answers from a snapshot, so rows written to sync_state count only after a
        // refresh.
        TestSupport::await(access.refresh());
        try {
            TestSupport::await(store.archive(2));
            FAIL();
        } catch (const Branches::Failure& e) {
            EXPECT_EQ(e.message(), message);
        }
        // Creating is refused as well as changing.
        EXPECT_THROW(
            TestSupport::await(store.save(draft(QStringLiteral("Neuve"), QStringLiteral("NE")))), Branches::Failure);
    }
    // An option kept on this computer only may still be changed.
    exec(QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES ('branches', ?)"),
        { BranchCatalog::current().info(2).id });
    // Makes the new local_only row known to the access; the same archive(2) that was refused above
    // then succeeds.
    TestSupport::await(access.refresh());
    TestSupport::await(store.archive(2));
    EXPECT_TRUE(value(QStringLiteral("SELECT archived_at FROM branches WHERE number = 2")).isValid());
}

} // namespace
