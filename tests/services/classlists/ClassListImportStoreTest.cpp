/*
 * Runs ClassListImportStore against a real test database: students are stored first, a list of
 * rows is matched to them, the resulting lines are edited as a reviewer would, and the import is
 * applied. Expectations are then read back from the tables with SQL. Matching has to come before
 * applying, with the same year and group, because the store refuses lines that differ from its
 * latest matching. The fixture's wrappers fill in those shared settings and turn the asynchronous
 * calls into plain ones. A counter shows whether the hook that follows an import has run.
 */
#include <gtest/gtest.h>

#include "models/classlists/ListImportReview.h"
#include "services/access/EditAccess.h"
#include "services/classlists/ClassListError.h"
#include "services/classlists/ClassListImportStore.h"
#include "services/programme/ActiveOptions.h"
#include "support/SchoolFixture.h"

using Kind = ListImportLine::Kind;
using Decision = ListImportLine::Decision;

namespace {

class ClassListImportStoreTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the queue and settings used below are inherited
        // from it.
        SchoolFixture::SetUp();
        m_lastYear = addYear(QStringLiteral("2023-2024"), false);
        m_year = addYear(QStringLiteral("2024-2025"), true);
        // Built with the synchronised input off, which leaves editing allowed. The rights are
        // refreshed before the store is built on them.
        m_access = std::make_unique<EditAccess>(fixedQueue(*m_queue), m_settings, inputs(false));
        TestSupport::await(m_access->refresh());
        m_options = std::make_unique<ActiveOptions>(m_settings);
        m_store = makeStore(*m_access);
    }

    // The access is a parameter so that a test can build a second store on one that forbids
    // editing, while the options and the counting hook stay the fixture's.
    std::unique_ptr<ClassListImportStore> makeStore(EditAccess& access)
    {
        ClassListImportStore::Collaborators c;
        c.options = m_options.get();
        c.settings = &m_settings;
        // The lambda forwards to a member coroutine, whose frame keeps its own copy of `this`. If
        // the lambda were itself a coroutine, it would read the captured `this` from the lambda
        // object, which may be gone when it resumes.
        c.afterImport = [this]() { return afterImport(); };
        return std::make_unique<ClassListImportStore>(fixedQueue(*m_queue), access, c);
    }

    QCoro::Task<> afterImport()
    {
        ++m_afterImports;
        co_return;
    }

    // Builds the three callables EditAccess asks for. The flag is captured by value, so the
    // callable stays valid after this function returns; true is the value with which canImport()
    // turns false. The date is a constant, which keeps the tests independent of the clock.
    EditAccess::Inputs inputs(bool synchronised)
    {
        return { [synchronised]() { return synchronised; },
            []() { return std::optional<QString>(); },
            []() { return QStringLiteral("2025-10-01"); } };
    }

    // Stores a student and then sets the code with a separate UPDATE, since addStudent is given no
    // code here. Returns the id by which the tests look the student up after the import.
    QString coded(const QString& code, const QString& last, const QString& first, bool archived = false)
    {
        const QString id = addStudent(last, first, QVariant(), archived);
        exec(QStringLiteral("UPDATE students SET internal_code = ? WHERE id = ?"), { code, id });
        return id;
    }

    // Builds a list row as if it had been read without error. The leading 0 is the same for each
    // row, so the tests tell the resulting lines apart by their position, which follows the order
    // of the rows.
    static SecretariatList::Row row(const QString& code, const QString& last, const QString& first)
    {
        return SecretariatList::Row { 0, code, last, first, code, std::nullopt };
    }

    // Matches for m_year and, unless told otherwise, BAC1A. apply() has the same defaults, so a
    // plain match() followed by a plain apply() agrees on the settings.
    ListImportMatch match(
        const QList<SecretariatList::Row>& rows, std::optional<ClassGroup> group = ClassGroup::bac1A())
    {
        return TestSupport::await(m_store->matchListRows(rows, m_year, group, std::nullopt));
    }

    ListImportResult apply(const QList<ListImportLine>& lines, std::optional<ClassGroup> group = ClassGroup::bac1A())
    {
        return TestSupport::await(m_store->applyListImport(lines, m_year, group, std::nullopt));
    }

    // Gives the message of a refused import, or "<applied>" when nothing was thrown. A test that
    // cares about the reason compares the whole message; one that needs any failure checks that
    // the result differs from the marker.
    QString failureOf(const QList<ListImportLine>& lines, std::optional<ClassGroup> group = ClassGroup::bac1A())
    {
        try {
            apply(lines, group);
        } catch (const AppError& e) {
            return e.message();
        }
        return QStringLiteral("<applied>");
    }

    // Looks in m_year alone, so an enrolment in m_lastYear does not show. Without a row the text
    // is empty, and comparing with QString() therefore asserts that the student is not enrolled
    // this year.
    QString groupOf(const QString& student)
    {
        return value(QStringLiteral("SELECT class_group FROM student_enrollments WHERE student_id = ? AND year_id = ?"),
            { student, m_year })
            .toString();
    }

    QString m_lastYear;
    QString m_year;
    // Members are destroyed in reverse order of declaration, so m_store goes before the options
    // and the access it was built with. Keep it declared after them.
    std::unique_ptr<EditAccess> m_access;
    std::unique_ptr<ActiveOptions> m_options;
    std::unique_ptr<ClassListImportStore> m_store;
    // Counts the runs of the hook: it stays at 0 when an import fails or is refused, and rises
    // even when an import had nothing to write.
    int m_afterImports = 0;
};

} // namespace

TEST_F(ClassListImportStoreTest, TheSnapshotGivesGroupsOfTheYearAndTheLastEnrolment)
{
    const QString a = coded(QStringLiteral("AB1034"), QStringLiteral("Dupont"), QStringLiteral("Jean"));
    enrol(a, m_lastYear, QStringLiteral("BAC1A"), QStringLiteral("passed"));
    const QString b = coded(QStringLiteral("CD2000"), QStringLiteral("Martin"), QStringLiteral("Léa"));
    enrol(b, m_year, QStringLiteral("BAC1B"));
    // The first code is read with a letter O where the stored AB1034 has a zero, and still finds
    // Jean. His one enrolment is last year's, which makes him returning.
    const ListImportMatch m = match({ row(QStringLiteral("AB1O34"), QStringLiteral("Dupont"), QStringLiteral("Jean")),
        row(QStringLiteral("CD2000"), QStringLiteral("Martin"), QStringLiteral("Léa")) });
    ASSERT_EQ(m.lines.size(), 2);
    EXPECT_EQ(m.lines[0].status.kind, Kind::Returning);
    EXPECT_EQ(m.lines[0].lastEnrolment, QStringLiteral("BAC 1A — 2023-2024"));
    EXPECT_EQ(m.lines[0].lastOutcome, EnrollmentOutcome::Passed);
    // The whole status is compared, not just its kind, because it also carries the group the
    // student is in now. Léa's enrolment of the current year serves as her last one.
    EXPECT_EQ(m.lines[1].status, ListImportLine::Status::otherGroup(ClassGroup::bac1B()));
    EXPECT_EQ(m.lines[1].lastEnrolment, QStringLiteral("BAC 1B — 2024-2025"));
}

TEST_F(ClassListImportStoreTest, ApplyingWritesEachKindOfLineInOneGo)
{
    // Stored as archived: being imported must also bring the student back, which the is_archived
    // check below confirms.
    const QString returning = coded(QStringLiteral("AB1034"), QStringLiteral("Dupont"), QStringLiteral("Jean"), true);
    const QString moving = coded(QStringLiteral("CD2000"), QStringLiteral("Martin"), QStringLiteral("Léa"));
    enrol(moving, m_year, QStringLiteral("BAC1B"));
    const QString enrolled = coded(QStringLiteral("EF3000"), QStringLiteral("Petit"), QStringLiteral("Zoé"));
    enrol(enrolled, m_year, QStringLiteral("BAC1A"));
    const QString namesake = coded(QStringLiteral("GH4000"), QStringLiteral("Lefèvre"), QStringLiteral("Anaïs"));
    const QString otherNamesake = coded(QStringLiteral("IJ5000"), QStringLiteral("Noël"), QStringLiteral("Gaël"));
    const QString undecided = coded(QStringLiteral("KM6000"), QStringLiteral("Simon"), QStringLiteral("Nina"));

    // One row for each outcome: a returning student, one in another group (whose code has three
    // letters O for zeros), one already enrolled, three namesakes under unknown codes, and one new
    // student. The edits below address the lines by these positions.
    ListImportMatch m = match({ row(QStringLiteral("AB1034"), QStringLiteral("Dupont"), QStringLiteral("Jean")),
        row(QStringLiteral("CD2OOO"), QStringLiteral("Martin"), QStringLiteral("Léa")),
        row(QStringLiteral("EF3000"), QStringLiteral("Petit"), QStringLiteral("Zoé")),
        row(QStringLiteral("ZZ0001"), QStringLiteral("LEFEVRE"), QStringLiteral("Anais")),
        row(QStringLiteral("ZZ0002"), QStringLiteral("Noel"), QStringLiteral("Gael")),
        row(QStringLiteral("ZZ0003"), QStringLiteral("Simon"), QStringLiteral("Nina")),
        row(QStringLiteral("NW0001"), QStringLiteral("D'Almeida"), QStringLiteral("Inès")) });
    ASSERT_EQ(m.lines.size(), 7);
    m.lines[2].included = true; // already enrolled: skipped even when included
    m.lines[3].decision = Decision::SamePerson; // takes the list's code
    m.lines[4].decision = Decision::OtherPerson;
    // The name edited in the review replaces the one from the list, and its outer spaces and tab
    // are stripped before it is stored.
    m.lines[6].lastName = QStringLiteral("  D'Almeida-Vaz\t");
    const ListImportResult result = apply(m.lines);
    // The order is created, re-enrolled, moved, codes replaced. Created are Inès and the second
    // Gaël; re-enrolled are Jean and Anaïs; Léa moves from BAC1B; Anaïs takes ZZ0001. Zoé, already
    // enrolled, and Nina, a namesake without a decision, add nothing.
    EXPECT_EQ(result, (ListImportResult { 2, 2, 1, 1 }));
    EXPECT_EQ(m_afterImports, 1);

    EXPECT_EQ(groupOf(returning), QStringLiteral("BAC1A"));
    EXPECT_EQ(count(QStringLiteral("SELECT is_archived FROM students WHERE id = ?"), { returning }), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT internal_code FROM students WHERE id = ?"), { returning }).toString(),
        QStringLiteral("AB1034"));
    EXPECT_EQ(groupOf(moving), QStringLiteral("BAC1A"));
    EXPECT_EQ(value(QStringLiteral("SELECT internal_code FROM students WHERE id = ?"), { moving }).toString(),
        QStringLiteral("CD2000")); // a code match keeps the stored code
    EXPECT_EQ(value(QStringLiteral("SELECT internal_code FROM students WHERE id = ?"), { namesake }).toString(),
        QStringLiteral("ZZ0001"));
    EXPECT_EQ(groupOf(namesake), QStringLiteral("BAC1A"));
    EXPECT_EQ(groupOf(undecided), QString());
    EXPECT_EQ(groupOf(otherNamesake), QString());
    // Reads the new student and the enrolment through one join, so a student stored without an
    // enrolment gives no row. The list is then empty, and the size check stops the test before any
    // index is used.
    const QVariantList created = m_queue->readBlocking([](Database& db) {
        const auto row = db.fetchOne(QStringLiteral("SELECT s.last_name, s.class_group, s.created_at, e.outcome, "
                                                    "e.has_pae FROM students s JOIN student_enrollments e ON "
                                                    "e.student_id = s.id WHERE s.internal_code = 'NW0001'"));
        return row ? QVariantList { row->value("last_name"),
            row->value("class_group"),
            row->value("created_at"),
            row->value("outcome"),
            row->value("has_pae") }
                   : QVariantList {};
    });
    ASSERT_EQ(created.size(), 5);
    EXPECT_EQ(created[0].toString(), QStringLiteral("D'Almeida-Vaz"));
    EXPECT_EQ(created[1].toString(), QStringLiteral("BAC1A"));
    EXPECT_TRUE(created[2].toString().endsWith(u'Z'));
    EXPECT_EQ(created[3].toString(), QStringLiteral("pending"));
    EXPECT_EQ(created[4].toLongLong(), 0);
    // "Other person" creates a second Gaël under the list's code, while the stored one stays out
    // of the group, as checked above.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE internal_code = 'ZZ0002'")), 1);
}

TEST_F(ClassListImportStoreTest, ANamesakeConfirmedAsTheSamePersonTakesTheListsCode)
{
    // Lina's and Ilyes's codes differ in one character, L against I, and they share a surname, so
    // a misread code could point to the wrong one of the two.
    const QString lina = coded(QStringLiteral("HENL01"), QStringLiteral("Henrard"), QStringLiteral("Lina"), true);
    const QString ilyes = coded(QStringLiteral("HENI01"), QStringLiteral("Henrard"), QStringLiteral("Ilyes"));
    enrol(ilyes, m_year, QStringLiteral("BAC1A"));
    const QString nina = coded(QStringLiteral("KM6000"), QStringLiteral("Simon"), QStringLiteral("Nina"));
    const QString ines = coded(QStringLiteral("GR2605"), QStringLiteral("Lefèvre"), QStringLiteral("Inès"));
    // Letter O for zero is bridged for AB1O34 in the first test, but here HENLO1, with HENL01 and
    // HENI01 both stored, is not taken as a code match and comes back as a namesake.
    ListImportMatch m = match({ row(QStringLiteral("HENI01"), QStringLiteral("HENRARD"), QStringLiteral("Ilyes")),
        row(QStringLiteral("HENLO1"), QStringLiteral("HENRARD"), QStringLiteral("Lina")),
        row(QStringLiteral("ZZ0009"), QStringLiteral("SIMON"), QStringLiteral("Nina")),
        row(QStringLiteral("NW0001"), QStringLiteral("PETIT"), QStringLiteral("Zoé")) });
    ASSERT_EQ(m.lines.size(), 4);
    // The exact code is Ilyes, already in the group, not the archived Lina.
    EXPECT_EQ(m.lines[0].status.kind, Kind::AlreadyEnrolled);
    EXPECT_EQ(m.lines[0].existing->id, ilyes);
    EXPECT_EQ(m.missing, 0);
    // Lina's code misread: a namesake to decide, never applied by itself.
    EXPECT_EQ(m.lines[1].status.kind, Kind::SameName);
    EXPECT_EQ(m.lines[1].existing->id, lina);
    // Zoé is the one student created. Ilyes is already enrolled, and Lina and Nina are namesakes
    // still without a decision, so their lines are passed over without failing the import.
    EXPECT_EQ(apply(m.lines), (ListImportResult { 1, 0, 0, 0 }));
    EXPECT_EQ(groupOf(lina), QString());
    EXPECT_EQ(count(QStringLiteral("SELECT is_archived FROM students WHERE id = ?"), { lina }), 1);

    // Inès is stored as GR2605 and listed as GR2699: "Même personne" gives her the
    // list's code and enrols her; Nina's code, corrected in the review, wins over the
    // code read; Lina's code is corrected back to her stored one, which stays.
    m = match({ row(QStringLiteral("GR2699"), QStringLiteral("LEFÈVRE"), QStringLiteral("Inès")),
        row(QStringLiteral("ZZ0009"), QStringLiteral("SIMON"), QStringLiteral("Nina")),
        row(QStringLiteral("HENLO1"), QStringLiteral("HENRARD"), QStringLiteral("Lina")) });
    ASSERT_EQ(m.lines.size(), 3);
    ASSERT_EQ(m.lines[0].status.kind, Kind::SameName);
    EXPECT_EQ(m.lines[0].existing->id, ines);
    // Iterates by reference, so the decision lands in m.lines, the list that is applied below.
    for (ListImportLine& line : m.lines) {
        line.decision = Decision::SamePerson;
    }
    m.lines[1].code = QStringLiteral("KM6001");
    m.lines[2].code = QStringLiteral("HENL01");
    // All three are enrolled anew, but two codes count as replaced: GR2605 to GR2699 and KM6000 to
    // KM6001. Lina's corrected code equals her stored HENL01, so it is no replacement.
    EXPECT_EQ(apply(m.lines), (ListImportResult { 0, 3, 0, 2 }));
    const auto codeOf = [this](const QString& id) {
        return value(QStringLiteral("SELECT internal_code FROM students WHERE id = ?"), { id }).toString();
    };
    EXPECT_EQ(codeOf(ines), QStringLiteral("GR2699"));
    EXPECT_EQ(groupOf(ines), QStringLiteral("BAC1A"));
    EXPECT_EQ(codeOf(nina), QStringLiteral("KM6001"));
    EXPECT_EQ(codeOf(lina), QStringLiteral("HENL01"));
    EXPECT_EQ(groupOf(lina), QStringLiteral("BAC1A"));
    EXPECT_EQ(codeOf(ilyes), QStringLiteral("HENI01"));
}

// The review and the applied import count alike: a namesake taken as the same person in
// the group it already has is no change of promotion, in another group it is one, and
// without an enrolment in the year it is re-enrolled.
TEST_F(ClassListImportStoreTest, TheReviewAndTheResultCountAlike)
{
    const QString zoe = coded(QStringLiteral("GR2601"), QStringLiteral("Petit"), QStringLiteral("Zoé"));
    enrol(zoe, m_year, QStringLiteral("BAC1A"));
    const QString nina = coded(QStringLiteral("KM6000"), QStringLiteral("Simon"), QStringLiteral("Nina"));
    enrol(nina, m_year, QStringLiteral("BAC1B"));
    const QString hugo = coded(QStringLiteral("KM7000"), QStringLiteral("Dubois"), QStringLiteral("Hugo"));
    const QString moving = coded(QStringLiteral("EF1000"), QStringLiteral("Moreau"), QStringLiteral("Inès"));
    enrol(moving, m_year, QStringLiteral("BAC1B"));
    ListImportMatch m = match({ row(QStringLiteral("GR2699"), QStringLiteral("PETIT"), QStringLiteral("Zoé")),
        row(QStringLiteral("KM6099"), QStringLiteral("SIMON"), QStringLiteral("Nina")),
        row(QStringLiteral("KM7099"), QStringLiteral("DUBOIS"), QStringLiteral("Hugo")),
        row(QStringLiteral("EF1000"), QStringLiteral("MOREAU"), QStringLiteral("Inès")),
        row(QStringLiteral("NW0001"), QStringLiteral("NEUF"), QStringLiteral("Paul")) });
    ASSERT_EQ(m.lines.size(), 5);
    // The first three rows carry codes that are not stored and names that are. The last two need
    // no decision: EF1000 is found by its code and Paul is new.
    for (qsizetype i = 0; i < 3; ++i) {
        ASSERT_EQ(m.lines[i].status.kind, Kind::SameName);
        m.lines[i].decision = Decision::SamePerson;
    }
    // Counted after the decisions are set, since they determine what each namesake's line will do.
    const ListImportReview::Counts review = ListImportReview::counts(m.lines);
    EXPECT_EQ(ListImportReview::summary(m.lines),
        QStringLiteral("1 nouvel étudiant · 1 réinscription · 2 changements de promotion · 3 codes mis à jour · 1 déjà "
                       "inscrit·e"));
    const ListImportResult result = apply(m.lines);
    // Paul is created, Hugo re-enrolled, Nina and Inès moved from BAC1B, and Zoé, Nina and Hugo
    // take new codes. Zoé already has her group, so her line changes her code and nothing else.
    EXPECT_EQ(result, (ListImportResult { 1, 1, 2, 3 }));
    EXPECT_EQ(result.created, review.created);
    EXPECT_EQ(result.reenrolled, review.reenrolled);
    EXPECT_EQ(result.moved, review.moved);
    EXPECT_EQ(result.codesReplaced, review.codesReplaced);
    EXPECT_EQ(groupOf(zoe), QStringLiteral("BAC1A"));
    EXPECT_EQ(groupOf(nina), QStringLiteral("BAC1A"));
    EXPECT_EQ(groupOf(hugo), QStringLiteral("BAC1A"));
}

TEST_F(ClassListImportStoreTest, AFailingLineRollsTheWholeImportBack)
{
    coded(QStringLiteral("AB1234"), QStringLiteral("Dupont"), QStringLiteral("Jean"));
    const qint64 students = count(QStringLiteral("SELECT COUNT(*) FROM students"));
    // The first line is valid and would create a student by itself, so an unchanged count
    // afterwards shows that its write was undone along with the failing one.
    ListImportMatch m = match({ row(QStringLiteral("NW0001"), QStringLiteral("Neuf"), QStringLiteral("Nina")),
        row(QStringLiteral("NW0002"), QStringLiteral("Autre"), QStringLiteral("Paul")) });
    // A code edited in the review to a stored one fails on its uniqueness.
    m.lines[1].code = QStringLiteral("AB1234");
    EXPECT_NE(failureOf(m.lines), QStringLiteral("<applied>"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), students);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments")), 0);
    // The hook belongs to a successful import; a rolled back one must not trigger it.
    EXPECT_EQ(m_afterImports, 0);
}

TEST_F(ClassListImportStoreTest, OnlyWhatTheReviewShowedIsApplied)
{
    const QString a = coded(QStringLiteral("AB1234"), QStringLiteral("Dupont"), QStringLiteral("Jean"));
    const QList<SecretariatList::Row> rows { row(
        QStringLiteral("AB1234"), QStringLiteral("Dupont"), QStringLiteral("Jean")) };
    const QString outdated
        = QStringLiteral("La liste a changé depuis la revue : relisez-la avant d'importer — rien n'a été enregistré.");

    // Never matched.
    ListImportLine forged;
    forged.code = QStringLiteral("XX0001");
    forged.lastName = QStringLiteral("Forgé");
    forged.firstName = QStringLiteral("Ligne");
    // This store has not matched anything yet, so there is no review the line could belong to.
    EXPECT_EQ(failureOf({ forged }), outdated);

    ListImportMatch m = match(rows);
    // Another group than the one matched.
    EXPECT_EQ(failureOf(m.lines, ClassGroup::bac1B()), outdated);
    // A status or a student the matching did not give.
    ListImportLine changed = m.lines[0];
    changed.status = ListImportLine::Status::make(Kind::New);
    EXPECT_EQ(failureOf({ changed }), outdated);
    // Starts again from the line as matched, so that the student's id is the one difference being
    // tested.
    changed = m.lines[0];
    changed.existing->id = QStringLiteral("someone-else");
    EXPECT_EQ(failureOf({ changed }), outdated);
    // A later matching for other settings replaces the review.
    match(rows, ClassGroup::bac1B());
    // These lines were valid for BAC1A until the matching for BAC1B took their place; asking for
    // BAC1A again does not revive them.
    EXPECT_EQ(failureOf(m.lines), outdated);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments")), 0);

    m = match(rows);
    // After a fresh matching the same list is accepted, which shows that the refusals above came
    // from the outdated review and left nothing behind that blocks an import.
    EXPECT_EQ(apply(m.lines).reenrolled, 1);
    EXPECT_EQ(groupOf(a), QStringLiteral("BAC1A"));
}

TEST_F(ClassListImportStoreTest, NothingIsWrittenWithoutTheRightToEditStudents)
{
    // A second access on the same queue and settings, with the synchronised input on. It is
    // declared before its store and so outlives it.
    EditAccess locked(fixedQueue(*m_queue), m_settings, inputs(true));
    TestSupport::await(locked.refresh());
    const auto store = makeStore(locked);
    EXPECT_FALSE(store->canImport());
    // Matching is done outside the try block: it must work without the right to edit, and an
    // exception here would fail the test instead of passing for the expected refusal.
    const ListImportMatch m = TestSupport::await(
        store->matchListRows({ row(QStringLiteral("NW0001"), QStringLiteral("Neuf"), QStringLiteral("Nina")) },
            m_year,
            ClassGroup::bac1A(),
            std::nullopt));
    try {
        TestSupport::await(store->applyListImport(m.lines, m_year, ClassGroup::bac1A(), std::nullopt));
        // Reached when nothing was thrown; without it, an import that went through would leave the
        // catch block unvisited and unnoticed.
        ADD_FAILURE() << "applied";
    } catch (const ClassListError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 0);
    EXPECT_EQ(m_afterImports, 0);
}

TEST_F(ClassListImportStoreTest, AnEmptyImportWritesNothingButStillReloads)
{
    // An empty list is accepted even though nothing was matched before, unlike the forged line in
    // the test above.
    EXPECT_EQ(apply({}), ListImportResult {});
    ListImportMatch m = match({ row(QStringLiteral("NW0001"), QStringLiteral("Neuf"), QStringLiteral("Nina")) });
    m.lines[0].included = false;
    EXPECT_EQ(apply(m.lines), ListImportResult {});
    // One run for the empty list and one for the list whose single line is excluded.
    EXPECT_EQ(m_afterImports, 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 0);
}

TEST_F(ClassListImportStoreTest, AClosedDatabaseGivesNoLinesAndRefusesToApply)
{
    // Matched while the database is still open, so the lines themselves are valid when apply is
    // tried after the close.
    const ListImportMatch m = match({ row(QStringLiteral("NW0001"), QStringLiteral("Neuf"), QStringLiteral("Nina")) });
    m_database->close();
    EXPECT_TRUE(
        match({ row(QStringLiteral("NW0001"), QStringLiteral("Neuf"), QStringLiteral("Nina")) }).lines.isEmpty());
    // The check is that applying fails, not with which message.
    EXPECT_NE(failureOf(m.lines), QStringLiteral("<applied>"));
}
