/*
 * Follows students from one school year to the next: load() turns each enrolment of the source
 * year into a proposal, the user edits and ticks proposals, and commit() writes the chosen ones as
 * enrolments of the target year. The kind of proposal comes from the stored outcome and the class
 * group, and the possible target groups from the group counts of the target year. A commit writes
 * everything or nothing. Errors while loading end up in errorMessage(), while errors while
 * committing are thrown to the caller.
 */
#include <gtest/gtest.h>

#include "db/DatabaseError.h"
#include "services/programme/PromotionViewModel.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

class PromotionViewModelTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_source = addYear(QStringLiteral("2024-2025"), false);
        m_target = addYear(QStringLiteral("2025-2026"), true);
        m_years = std::make_unique<YearService>(fixedQueue(*m_queue), m_settings);
        m_options = std::make_unique<ActiveOptions>(m_settings);
        m_access = std::make_unique<EditAccess>(fixedQueue(*m_queue), m_settings);
        // Has to be published before any commit, since a new EditAccess refuses every change.
        publishSynchronised(false);
        m_model
            = std::make_unique<PromotionViewModel>(fixedQueue(*m_queue), *m_options, *m_years, m_settings, *m_access);
    }
    // Offline, every change is allowed; synchronised with no caller known, none.
    void publishSynchronised(bool synchronised)
    {
        // Sets the access state directly instead of going through the tables and a refresh, so a
        // test can switch it between two calls.
        EditAccess::Loaded loaded;
        loaded.context.synchronised = synchronised;
        m_access->publish(loaded, std::nullopt);
    }
    void load()
    {
        // The years come first because the proposals depend on the group counts of the target
        // year.
        TestSupport::await(m_years->loadYears());
        TestSupport::await(m_model->load(m_source, m_target));
    }
    // Returns null when the enrolment has no proposal, which one test relies on. Look it up again
    // after a load or an edit, as the list may have been replaced.
    const PromotionProposal* proposalOf(const QString& enrollment) const
    {
        for (const auto& p : m_model->proposals()) {
            if (p.id == enrollment) {
                return &p;
            }
        }
        return nullptr;
    }

    QString m_source;
    QString m_target;
    std::unique_ptr<YearService> m_years;
    std::unique_ptr<ActiveOptions> m_options;
    std::unique_ptr<EditAccess> m_access;
    // Declared last and so destroyed first, before the objects it was built from.
    std::unique_ptr<PromotionViewModel> m_model;
};

TEST_F(PromotionViewModelTest, EachOutcomeGetsItsProposalAndOnlyTickedTargetsAreWritten)
{
    setGroupCount(m_target, 2, QStringLiteral("BAC2"), 3);
    const QString up = enrol(addStudent("Albert", "Ana", 2), m_source, "BAC1A", "passed"); // choose among 3
    const QString upOne = enrol(addStudent("Bernard", "Bob", 1), m_source, "BAC2B", "passed"); // BAC3 bare
    const QString again = enrol(addStudent("Colin", "Cléo", 1), m_source, "BAC1B", "failed"); // BAC1B of 2
    const QString done = enrol(addStudent("Durand", "Dan", 1), m_source, "BAC3", "passed"); // graduation
    const QString odd = enrol(addStudent("Evrard", "Eva", 1), m_source, "BAC2", "whatever"); // pending
    const QString noGroup = enrol(addStudent("Fabre", "Flo", 1), m_source, QVariant(), "passed"); // missing group
    const QString known = addStudent("Garnier", "Gil", 1);
    // This student gets an enrolment in both years, so the proposal exists but must not be written
    // a second time.
    const QString knownEnrolment = enrol(known, m_source, "BAC1A", "passed");
    enrol(known, m_target, "BAC2");
    enrol(addStudent("Zed", "Archived", 1, true), m_source, "BAC1A", "passed");
    load();

    // Eight enrolments in the source year, less the one of the archived student.
    ASSERT_EQ(m_model->proposals().size(), 7);
    EXPECT_EQ(m_model->archivedExcludedCount(), 1);
    EXPECT_FALSE(m_model->errorMessage());
    EXPECT_EQ(proposalOf(up)->kind, PromotionKind::Promotion);
    EXPECT_EQ(proposalOf(up)->targetChoices.size(), 3);
    // With three possible groups none is chosen for the user. Bob has a single one, BAC3, and gets
    // it at once.
    EXPECT_FALSE(proposalOf(up)->targetGroup);
    EXPECT_EQ(proposalOf(upOne)->targetGroup->rawValue(), QStringLiteral("BAC3"));
    EXPECT_EQ(proposalOf(again)->kind, PromotionKind::RepeatYear);
    // A student who repeats keeps the same group when the target year still has it.
    EXPECT_EQ(proposalOf(again)->targetGroup->rawValue(), QStringLiteral("BAC1B"));
    EXPECT_EQ(proposalOf(done)->kind, PromotionKind::Graduation);
    EXPECT_EQ(proposalOf(odd)->kind, PromotionKind::NotDeliberated);
    EXPECT_EQ(proposalOf(noGroup)->kind, PromotionKind::MissingGroup);
    EXPECT_TRUE(proposalOf(knownEnrolment)->alreadyEnrolled);
    EXPECT_EQ(m_model->proposals().first().displayName, QStringLiteral("Ana Albert"));

    QStringList sections;
    // The three promotions are Ana, Bob and Gil: being already enrolled does not remove a proposal
    // from its section.
    for (const auto& [kind, list] : m_model->proposalsByKind()) {
        sections.append(PromotionKinds::sectionTitle(kind) + ":" + QString::number(list.size()));
    }
    EXPECT_EQ(sections,
        (QStringList { "Promotions:3", "Redoublants:1", "Diplômés:1", "Non délibéré:1", "Groupe manquant:1" }));
    EXPECT_EQ(m_model->committableCount(), 1); // upOne; up has no group yet, known is already enrolled

    // The user picks BAC2C for the first, ticks the repeat and the graduation.
    QList<PromotionProposal> edited = m_model->proposals();
    // Works on a copy; the model sees the changes only through setProposals().
    for (auto& p : edited) {
        if (p.id == up) {
            p.targetGroup = p.targetChoices.last();
        }
        // Ticking is not enough. The graduate has no group to go to and Gil is already enrolled,
        // so the three that count are Ana, Bob and Cléo.
        if (p.id == again || p.id == done || p.id == knownEnrolment) {
            p.isSelected = true;
        }
    }
    m_model->setProposals(edited);
    EXPECT_EQ(m_model->committableCount(), 3);
    EXPECT_EQ(TestSupport::await(m_model->commit(m_target)), 3);
    // Four rows for three commits: BAC2 is the enrolment Gil had before. The new ones start as
    // pending, whatever the outcome of the source year.
    EXPECT_EQ(strings(QStringLiteral("SELECT class_group || ':' || outcome || ':' || has_pae FROM student_enrollments "
                                     "WHERE year_id = ? ORDER BY class_group"),
                  { m_target }),
        (QStringList { "BAC1B:pending:0", "BAC2:pending:0", "BAC2C:pending:0", "BAC3:pending:0" }));
    EXPECT_FALSE(m_model->isCommitting());
}

TEST_F(PromotionViewModelTest, HiddenOptionsGetNoProposalButArchivedCountIgnoresThem)
{
    // As soon as one option is set active the others are hidden, here option 3.
    m_options->setActive(Branch { 1 }, true);
    m_options->setActive(Branch { 2 }, true);
    const QString hidden = enrol(addStudent("A", "A", 3), m_source, "BAC1A", "passed");
    // A student without an option is never hidden by the restriction.
    const QString without = enrol(addStudent("B", "B", QVariant()), m_source, "BAC1A", "failed");
    const QString shown = enrol(addStudent("C", "C", 2), m_source, "BAC1A", "failed");
    enrol(addStudent("D", "D", 3, true), m_source, "BAC1A", "passed");
    load();
    EXPECT_FALSE(proposalOf(hidden));
    ASSERT_TRUE(proposalOf(without));
    // No count is set for BAC1, so its default of two groups applies.
    EXPECT_EQ(proposalOf(without)->targetChoices.size(), 2);
    EXPECT_TRUE(proposalOf(shown));
    // The archived student belongs to hidden option 3 and is counted all the same.
    EXPECT_EQ(m_model->archivedExcludedCount(), 1);
}

TEST_F(PromotionViewModelTest, EmptySourceYearCommitsNothing)
{
    load();
    EXPECT_TRUE(m_model->proposals().isEmpty());
    EXPECT_TRUE(m_model->proposalsByKind().isEmpty());
    // Having nothing to write is not an error: the commit returns 0.
    EXPECT_EQ(TestSupport::await(m_model->commit(m_target)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments")), 0);
}

TEST_F(PromotionViewModelTest, CommitIsAllOrNothing)
{
    const QString late = addStudent("Late", "Lou", 1);
    enrol(late, m_source, "BAC1A", "passed");
    enrol(addStudent("Other", "Oz", 1), m_source, "BAC1A", "passed");
    // A single BAC2 group gives both students their target at once, so both are ready without any
    // edit.
    setGroupCount(m_target, 1, QStringLiteral("BAC2"), 1);
    load();
    EXPECT_EQ(m_model->committableCount(), 2);
    // Written after the load, so the model still believes this student can be enrolled and only
    // the database notices the clash.
    enrol(late, m_target, "BAC2"); // enrolled meanwhile
    EXPECT_THROW(TestSupport::await(m_model->commit(m_target)), DatabaseError);
    // The one row is the enrolment added by hand; the other student's must have been undone with
    // the failed one.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments WHERE year_id = ?"), { m_target }), 1);
    // The flag has to be cleared when the commit throws too, or the model would look busy for
    // good.
    EXPECT_FALSE(m_model->isCommitting());
    EXPECT_FALSE(m_model->errorMessage());
}

TEST_F(PromotionViewModelTest, ARefusedCommitWritesNothing)
{
    enrol(addStudent("Late", "Lou", 1), m_source, "BAC1A", "passed");
    setGroupCount(m_target, 1, QStringLiteral("BAC2"), 1);
    load();
    ASSERT_EQ(m_model->committableCount(), 1);
    // The right to change is taken away after the load, so the refusal shows that commit() checks
    // it at that moment.
    publishSynchronised(true);
    EXPECT_THROW(TestSupport::await(m_model->commit(m_target)), PromotionRefused);
    EXPECT_FALSE(m_model->isCommitting());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments WHERE year_id = ?"), { m_target }), 0);
}

TEST_F(PromotionViewModelTest, FailedLoadReportsTheError)
{
    // The queue is asked for only when it is needed, so building the model succeeds and the error
    // appears in load(). The access argument is left out here.
    PromotionViewModel broken(
        []() -> DatabaseQueue& { throw DatabaseError(QStringLiteral("fermée")); }, *m_options, *m_years, m_settings);
    // Does not throw: the text of the error is appended to a French sentence for the user, and the
    // loading flag is cleared.
    TestSupport::await(broken.load(m_source, m_target));
    EXPECT_EQ(broken.errorMessage(), QStringLiteral("Impossible de charger les inscriptions : fermée"));
    EXPECT_FALSE(broken.isLoading());
    EXPECT_TRUE(broken.proposals().isEmpty());
}

} // namespace
