/*
 * Checks the rules applied while the user reviews a matched class list before importing it: the
 * summary and count texts, whether the import may start, what the warning asks for, which year and
 * group are proposed, and what survives when the list is matched again. ListImportReview is called
 * with everything it needs as arguments, so the tests build lines by hand and run no matching. The
 * groups on offer come from ClassGroupRules::groups(), fed with a number of groups for each level.
 * The last test passes edited lines and fresh ones to merged() and checks which side each value
 * comes from.
 */
#include <gtest/gtest.h>

#include "models/classlists/ListImportReview.h"
#include "models/programme/ClassGroupRules.h"

namespace {

using Kind = ListImportLine::Kind;
using Decision = ListImportLine::Decision;

// The code and names derive from the id, so a test can tell an untouched value from a typed one:
// id 3 gives number 4, AB1003, Nom3 and Prénom3. Included defaults to true for any status, so
// lines meant to start excluded must pass false.
ListImportLine line(
    int id, ListImportLine::Status status, bool included = true, Decision decision = Decision::Undecided)
{
    ListImportLine l;
    l.id = id;
    l.number = id + 1;
    l.code = QStringLiteral("AB%1").arg(1000 + id);
    l.lastName = QStringLiteral("Nom%1").arg(id);
    l.firstName = QStringLiteral("Prénom%1").arg(id);
    l.status = status;
    l.included = included;
    l.decision = decision;
    return l;
}

ListImportLine::Status is(Kind kind)
{
    return ListImportLine::Status::make(kind);
}

// A namesake confirmed as the same person, stored under another code, with or without
// an enrolment in the year, in the import's group or another.
ListImportLine samePerson(int id, bool enrolledThisYear, bool inImportGroup)
{
    ListImportLine l = line(id, is(Kind::SameName), true, Decision::SamePerson);
    Student stored;
    stored.id = QStringLiteral("s%1").arg(id);
    // This code differs from the line's own (ST0 against AB1000 for id 0), which is why the
    // summary counts an updated code for each of these lines.
    stored.internalCode = QStringLiteral("ST%1").arg(id);
    l.existing = stored;
    l.enrolledThisYear = enrolledThisYear;
    l.inImportGroup = inImportGroup;
    return l;
}

// Each number is how many groups the level is divided into. 1 means undivided, which offers BAC2
// itself; 3 offers lettered groups such as BAC2B.
LevelCounts counts(int bac1, int bac2, int bac3)
{
    return { { StudyLevel::Bac1, bac1 }, { StudyLevel::Bac2, bac2 }, { StudyLevel::Bac3, bac3 } };
}

// An empty list stands for no group, so a table of cases can hold an expected group and an
// expected absence in the same column.
QStringList raws(const std::optional<ClassGroup>& group)
{
    return group ? QStringList { group->rawValue() } : QStringList();
}

} // namespace

TEST(ListImportReviewTest, TheSummaryCountsWhatTheActionableLinesWouldDoAndEveryEnrolledLine)
{
    struct Case
    {
        QList<ListImportLine> lines;
        QString summary;
        int undecided;
        bool canImport; // with a year and a group chosen
    };
    // Already enrolled lines are counted though excluded, but they give the import nothing to do.
    // An included namesake without a decision appears only in the undecided count, and one is
    // enough to block the import. In the last case the first line is a re-enrolment, the second is
    // already enrolled, the third changes group, and all three take the list's code. The
    // SamePerson lines made by line() have no stored student, so they add no updated code.
    const QList<Case> cases {
        { {}, QStringLiteral("Rien à importer"), 0, false },
        { { line(0, is(Kind::New)) }, QStringLiteral("1 nouvel étudiant"), 0, true },
        { { line(0, is(Kind::New)),
              line(1, is(Kind::New)),
              line(2, is(Kind::Returning)),
              line(3, ListImportLine::Status::otherGroup(ClassGroup::bac1B())),
              line(4, is(Kind::AlreadyEnrolled), false) },
            QStringLiteral("2 nouveaux étudiants · 1 réinscription · 1 changement de promotion · 1 déjà inscrit·e"),
            0,
            true },
        // Every line already enrolled: nothing to do, the enrolled part alone.
        { { line(0, is(Kind::AlreadyEnrolled), false), line(1, is(Kind::AlreadyEnrolled), false) },
            QStringLiteral("2 déjà inscrit·es"),
            0,
            false },
        // An excluded new line and an error line do nothing.
        { { line(0, is(Kind::New), false),
              line(1, ListImportLine::Status::error(QStringLiteral("Prénom illisible")), false) },
            QStringLiteral("Rien à importer"),
            0,
            false },
        // A namesake still undecided blocks the import although another line is ready...
        { { line(0, is(Kind::New)), line(1, is(Kind::SameName)) }, QStringLiteral("1 nouvel étudiant"), 1, false },
        // ... excluding it unblocks it; deciding it counts it.
        { { line(0, is(Kind::New)), line(1, is(Kind::SameName), false) },
            QStringLiteral("1 nouvel étudiant"),
            0,
            true },
        { { line(0, is(Kind::SameName), true, Decision::OtherPerson),
              line(1, is(Kind::SameName), true, Decision::SamePerson),
              line(2, is(Kind::SameName), true, Decision::SamePerson) },
            QStringLiteral("1 nouvel étudiant · 2 réinscriptions"),
            0,
            true },
        // Counted as the import counts: a namesake taken as the same person in the group
        // it already has is already enrolled, not moved; every one takes the list's code.
        { { samePerson(0, false, false), samePerson(1, true, true), samePerson(2, true, false) },
            QStringLiteral("1 réinscription · 1 changement de promotion · 3 codes mis à jour · 1 déjà inscrit·e"),
            0,
            true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListImportReview::summary(c.lines), c.summary);
        EXPECT_EQ(ListImportReview::undecided(c.lines), c.undecided) << c.summary.toStdString();
        EXPECT_EQ(ListImportReview::canImport(c.lines, true, true, false), c.canImport) << c.summary.toStdString();
    }
    // This list can be imported as it stands, so each refusal below comes from the one argument
    // that differs.
    const QList<ListImportLine> ready { line(0, is(Kind::New)) };
    EXPECT_FALSE(ListImportReview::canImport(ready, false, true, false)) << "no year";
    EXPECT_FALSE(ListImportReview::canImport(ready, true, false, false)) << "no group";
    EXPECT_FALSE(ListImportReview::canImport(ready, true, true, true)) << "an import is running";
}

TEST(ListImportReviewTest, CountTextsTakeTheSingularForOne)
{
    EXPECT_EQ(ListImportReview::undecidedText(0), QString());
    EXPECT_EQ(ListImportReview::undecidedText(1), QStringLiteral("1 ligne « Même nom, autre code » à décider"));
    EXPECT_EQ(ListImportReview::undecidedText(3), QStringLiteral("3 lignes « Même nom, autre code » à décider"));
    EXPECT_EQ(ListImportReview::missingText(0), QString());
    EXPECT_EQ(ListImportReview::missingText(1),
        QStringLiteral("1 étudiant inscrit dans Quillbrook ne figure pas (encore) sur cette liste."));
    EXPECT_EQ(ListImportReview::missingText(4),
        QStringLiteral("4 étudiants inscrits dans Quillbrook ne figurent pas (encore) sur cette liste."));
    // The four numbers are students created, re-enrolled and moved, then codes updated. The result
    // keeps that order and skips zeros, so { 1, 2, 0, 1 } gives three lines and an all-zero result
    // gives none.
    EXPECT_EQ(ListImportReview::resultLines({ 1, 2, 0, 1 }),
        QStringList({ QStringLiteral("1 étudiant créé"),
            QStringLiteral("2 étudiants réinscrits"),
            QStringLiteral("1 code mis à jour") }))
        << "no line for zero moves";
    EXPECT_EQ(ListImportReview::resultLines({ 0, 0, 3, 2 }),
        QStringList({ QStringLiteral("3 changements de promotion"), QStringLiteral("2 codes mis à jour") }));
    EXPECT_EQ(ListImportReview::resultLines({}), QStringList());
}

TEST(ListImportReviewTest, TheWarningAsksForTheYearThenTheGroup)
{
    // The year is asked for before the group. The text about a year that does not exist needs a
    // label absent from this list, such as 2030-2031; 2024-2025 is here, so only a choice is asked
    // for. Once a year is chosen, the list's own label no longer matters.
    const QList<AcademicYear> years { { QStringLiteral("y2"), QStringLiteral("2025-2026"), true },
        { QStringLiteral("y1"), QStringLiteral("2024-2025"), false } };
    EXPECT_EQ(ListImportReview::warning(false, QStringLiteral("2030-2031"), years, false),
        QStringLiteral("L'année 2030-2031 n'existe pas encore dans Quillbrook : créez-la ou choisissez-en une."));
    // The list's year exists and the user chose none: it is not said to be missing.
    EXPECT_EQ(ListImportReview::warning(false, QStringLiteral("2024-2025"), years, false),
        QStringLiteral("Choisissez l'année de cette liste."));
    EXPECT_EQ(ListImportReview::warning(false, std::nullopt, years, true),
        QStringLiteral("Choisissez l'année de cette liste."));
    EXPECT_EQ(ListImportReview::warning(true, QStringLiteral("2030-2031"), years, false),
        QStringLiteral("Choisissez le groupe de cette liste."));
    EXPECT_EQ(ListImportReview::warning(true, std::nullopt, years, true), std::nullopt);
    EXPECT_EQ(
        ListImportReview::headline(QStringLiteral("BAC1A - Graphisme")), QStringLiteral("Liste « BAC1A - Graphisme »"));
    EXPECT_EQ(ListImportReview::headline(std::nullopt), QStringLiteral("Liste du secrétariat"));

    // The lookup goes from the label to the id and follows the list's label alone: it returns y1,
    // though y2 comes first.
    EXPECT_EQ(ListImportReview::yearFor(QStringLiteral("2024-2025"), years), QStringLiteral("y1"));
    EXPECT_EQ(ListImportReview::yearFor(QStringLiteral("2030-2031"), years), std::nullopt) << "never created";
    EXPECT_EQ(ListImportReview::yearFor(std::nullopt, years), std::nullopt);
}

TEST(ListImportReviewTest, TheSuggestedGroupIsTheOneTheHeadingNamesAmongTheOfferedOnes)
{
    struct Case
    {
        std::optional<int> digit;
        std::optional<QChar> letter;
        LevelCounts counts;
        QStringList expected;
    };
    // A group is proposed only if it is among those offered. With counts(2, 1, 1), level 1 without
    // a letter could be BAC1A or BAC1B, so nothing is proposed, while level 3 has the single group
    // BAC3. Level 4 does not exist, and a letter without a level is not enough.
    const QList<Case> cases {
        { 2, QChar('B'), counts(2, 3, 1), { QStringLiteral("BAC2B") } },
        // BAC2 not divided: the letter names no offered group.
        { 2, QChar('B'), counts(2, 1, 1), {} },
        // No letter: the undivided level, nothing for a divided one.
        { 3, std::nullopt, counts(2, 1, 1), { QStringLiteral("BAC3") } },
        { 1, std::nullopt, counts(2, 1, 1), {} },
        { 1, QChar('A'), counts(2, 1, 1), { QStringLiteral("BAC1A") } },
        // No level read: no guess.
        { std::nullopt, QChar('A'), counts(2, 1, 1), {} },
        { 4, std::nullopt, counts(2, 1, 1), {} },
    };
    for (const Case& c : cases) {
        const QList<ClassGroup> offered = ClassGroupRules::groups(c.counts, false);
        EXPECT_EQ(raws(ListImportReview::suggestedGroup(c.digit, c.letter, offered)), c.expected)
            << c.digit.value_or(0) << " " << QString(c.letter.value_or(QChar('-'))).toStdString();
    }
    EXPECT_EQ(ListImportReview::suggestedGroup(1, QChar('A'), {}), std::nullopt) << "no year chosen: nothing offered";
}

TEST(ListImportReviewTest, AnotherYearOrOptionKeepsTheGroupWhileItIsOffered)
{
    // With three groups in BAC1, the group BAC1C below is on offer; with one group, only the
    // undivided BAC1 is. The two lists let the same current group be once kept and once dropped.
    const QList<ClassGroup> split = ClassGroupRules::groups(counts(3, 1, 1), false);
    const QList<ClassGroup> single = ClassGroupRules::groups(counts(1, 1, 1), false);
    const std::optional<ClassGroup> c1 = ClassGroup(StudyLevel::Bac1, QChar('C'));

    EXPECT_EQ(raws(ListImportReview::groupAfterYearChange(c1, ClassGroup::bac1A(), split)), QStringList { "BAC1A" })
        << "the suggestion wins";
    // Without a suggestion the current group stays while it is offered. When it is not, the choice
    // is cleared: BAC1C is not turned into BAC1 by itself.
    EXPECT_EQ(raws(ListImportReview::groupAfterYearChange(c1, std::nullopt, split)), QStringList { "BAC1C" });
    EXPECT_EQ(raws(ListImportReview::groupAfterYearChange(c1, std::nullopt, single)), QStringList());
    EXPECT_EQ(raws(ListImportReview::groupAfterYearChange(c1, std::nullopt, {})), QStringList()) << "no year";

    // After a change of option the group stays if the new list still has it. Otherwise the
    // suggestion takes its place, as BAC1 does for BAC1C in the undivided list, but a group the
    // user never set is not filled in.
    EXPECT_EQ(raws(ListImportReview::groupAfterBranchChange(c1, ClassGroup::bac1(), split)), QStringList { "BAC1C" });
    EXPECT_EQ(raws(ListImportReview::groupAfterBranchChange(c1, ClassGroup::bac1(), single)), QStringList { "BAC1" });
    EXPECT_EQ(raws(ListImportReview::groupAfterBranchChange(std::nullopt, ClassGroup::bac1(), single)), QStringList())
        << "an unset group stays unset";
}

TEST(ListImportReviewTest, ANewMatchingKeepsTheChoicesOfUnchangedLinesAndTheNamesTypedForNewStudents)
{
    QList<ListImportLine> current { line(0, is(Kind::New), false),
        line(1, is(Kind::SameName), true, Decision::OtherPerson),
        line(2, is(Kind::SameName), false, Decision::SamePerson),
        line(3, is(Kind::New)) };
    // These stand for names typed by the user. The first two lines will still create a student
    // after the new matching and keep them; the fourth becomes Returning and loses its typed name.
    current[0].lastName = QStringLiteral("Dupont-Typé");
    current[1].firstName = QStringLiteral("Jean-Typé");
    current[3].lastName = QStringLiteral("Martin-Typé");

    QList<ListImportLine> fresh { line(0, is(Kind::New)),
        line(1, is(Kind::SameName)),
        line(2, ListImportLine::Status::otherGroup(std::nullopt)),
        line(3, is(Kind::Returning)),
        line(4, is(Kind::New)) };
    const QList<ListImportLine> merged = ListImportReview::merged(current, fresh);

    ASSERT_EQ(merged.size(), 5);
    EXPECT_FALSE(merged[0].included) << "same status: the user's exclusion stays";
    EXPECT_EQ(merged[0].lastName, QStringLiteral("Dupont-Typé"));
    EXPECT_EQ(merged[1].decision, Decision::OtherPerson);
    EXPECT_EQ(merged[1].firstName, QStringLiteral("Jean-Typé")) << "a namesake still created keeps its names";
    EXPECT_TRUE(merged[2].included) << "another status: the matching's defaults";
    // The earlier SamePerson answered a question about a namesake that the new status no longer
    // asks, so it is dropped together with the exclusion.
    EXPECT_EQ(merged[2].decision, Decision::Undecided);
    EXPECT_EQ(merged[3].lastName, QStringLiteral("Nom3")) << "a stored student is not renamed";
    EXPECT_EQ(merged[4].lastName, QStringLiteral("Nom4")) << "no counterpart";
}
