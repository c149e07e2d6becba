/*
 * Checks how the rows of a class list are paired with stored students. Each matching test builds a
 * Snapshot (students, their groups this year, their latest enrolments) and a Target (group,
 * option, shown options) by hand, gives both to match() with the rows, and reads the lines that
 * come back: whom a line designates, its status, its notes and whether it starts included. Lines
 * keep the order of the rows, so the tests address them by position. The heading test calls
 * branchMatchingHeading() alone, with a heading and the offered options.
 */
#include <gtest/gtest.h>

#include "models/classlists/ClassListMatching.h"

using namespace ClassListMatching;
using Kind = ListImportLine::Kind;

namespace {

Student student(const QString& id,
    const QString& code,
    const QString& last,
    const QString& first,
    std::optional<QString> chosen = std::nullopt)
{
    Student s;
    s.id = id;
    s.internalCode = code;
    s.lastName = last;
    s.firstName = first;
    s.chosenFirstName = std::move(chosen);
    return s;
}

// The index is 0 in every row built here, so the line ids a test expects can come only from a
// row's place in the list. The last field is the reading error; a text there would give an error
// line.
SecretariatList::Row row(const QString& code, const QString& last, const QString& first)
{
    return SecretariatList::Row { 0, code, last, first, code, std::nullopt };
}

Target target(std::optional<ClassGroup> group = ClassGroup::bac1A(), std::optional<Branch> branch = std::nullopt)
{
    Target t;
    t.classGroup = std::move(group);
    t.branch = branch;
    t.displayName = [](const QString& first, const QString& last) { return first + QLatin1Char(' ') + last; };
    return t;
}

} // namespace

TEST(ClassListMatchingTest, NamesMatchAcrossAccentsCaseHyphensAndApostrophes)
{
    Snapshot snapshot;
    snapshot.students = { student("s1", "ZZ0001", "Lefèvre", "Marie-Claire"),
        student("s2", "ZZ0002", "D'Almeida", "Zoé"),
        student("s3", "ZZ0003", "Dupont", "Jean-Baptiste", "Baptiste"),
        student("s4", "ZZ0004", "Jean", "Dupont") };
    // Only names can pair these rows, as no listed code is stored. Folding levels accents, case,
    // hyphens and apostrophes but keeps whole words: "MARIE CLAIRE" finds "Marie-Claire", while
    // "Marie" alone finds nobody. "Baptiste" finds the third student by the chosen first name.
    const QList<SecretariatList::Row> rows { row("AB0001", "LEFEVRE", "MARIE CLAIRE"),
        row("AB0002", "Dalmeida", "zoe"),
        row("AB0003", "Dupont", "Baptiste"),
        // First and last names swapped: no namesake by the rule, a new student.
        row("AB0004", "Dupont", "Jean"),
        row("AB0005", "Lefèvre", "Marie") };
    const ListImportMatch m = match(rows, snapshot, target());
    ASSERT_EQ(m.lines.size(), 5);
    const QStringList designated { "s1", "s2", "s3", "", "" };
    for (int i = 0; i < 5; ++i) {
        const ListImportLine& line = m.lines[i];
        EXPECT_EQ(line.id, i);
        EXPECT_EQ(line.existing ? line.existing->id : QString(), designated[i]) << i;
        EXPECT_EQ(line.status.kind, designated[i].isEmpty() ? Kind::New : Kind::SameName) << i;
        EXPECT_TRUE(line.included);
        EXPECT_EQ(line.decision, ListImportLine::Decision::Undecided);
    }
    EXPECT_EQ(m.lines[0].notes, QStringList { QStringLiteral("Code dans Quillbrook : ZZ0001") });
}

TEST(ClassListMatchingTest, AnExactCodeWinsAndADoubtfulFoldedCodeIsLeftToTheUser)
{
    Student lina = student("lina", "HENL01", "Henrard", "Lina");
    lina.isArchived = true;
    lina.gender = Gender::Female;
    Snapshot snapshot;
    snapshot.students = { lina,
        student("ilyes", "HENI01", "Henrard", "Ilyes"),
        student("s1", "AB1034", "Dupont", "Jean"),
        student("s2", "A8 1O34", "Other", "Student"),
        student("s3", "CD2000", "Jean", "Dupont"),
        student("s4", "EF3000", "Martin", "Léa") };
    // BAC1A is also the target's group, so the exact code HENI01 comes out as AlreadyEnrolled.
    // HENIO1 reaches the same student only through folding: it stays SameName, and the enrolment
    // is told in a note.
    snapshot.groupsThisYear.insert("ilyes", QStringLiteral("BAC1A"));
    struct Case
    {
        SecretariatList::Row row;
        QString designated;
        Kind kind;
        QStringList notes;
    };
    // The notes are compared as whole lists, so their order counts: the stored code comes before
    // the archive or enrolment note. In the CD2000 case the code outranks the names: s1 is stored
    // as Dupont Jean, exactly as listed, yet s3 is designated.
    const QList<Case> cases {
        // The exact code, though an archived student's folds to the same key.
        { row("HENI01", "HENRARD", "Ilyes"), "ilyes", Kind::AlreadyEnrolled, {} },
        // Only the folded code of an archived student: a namesake to decide.
        { row("HENLO1", "HENRARD", "Lina"),
            "lina",
            Kind::SameName,
            { QStringLiteral("Code dans Quillbrook : HENL01"), QStringLiteral("Archivée") } },
        // Two stored codes fold alike: the one of the same names is offered.
        { row("HENIO1", "HENRARD", "Ilyes"),
            "ilyes",
            Kind::SameName,
            { QStringLiteral("Code dans Quillbrook : HENI01"), QStringLiteral("Déjà inscrit·e cette année") } },
        { row("AB1O34", "Dupont", "Jean"), "s1", Kind::SameName, { QStringLiteral("Code dans Quillbrook : AB1034") } },
        { row("A81034", "Other", "Student"),
            "s2",
            Kind::SameName,
            { QStringLiteral("Code dans Quillbrook : A8 1O34") } },
        // One folded match of a student on the rolls is the code misread.
        { row("EF3OOO", "Martin", "Léa"), "s4", Kind::Returning, { QStringLiteral("Code dans Quillbrook : EF3000") } },
        // Same code, names swapped in the store: matched by code, with the stored name shown.
        { row("CD2000", "Dupont", "Jean"),
            "s3",
            Kind::Returning,
            { QStringLiteral("Nom dans Quillbrook : Dupont Jean") } },
    };
    // All the rows go through one call, which also shows that a line does not use up a student:
    // HENI01 and HENIO1 both designate Ilyes.
    QList<SecretariatList::Row> rows;
    for (const Case& c : cases) {
        rows.append(c.row);
    }
    const ListImportMatch m = match(rows, snapshot, target());
    ASSERT_EQ(m.lines.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const ListImportLine& line = m.lines[i];
        const Case& c = cases[i];
        ASSERT_TRUE(line.existing) << c.row.code.toStdString();
        EXPECT_EQ(line.existing->id, c.designated) << c.row.code.toStdString();
        EXPECT_EQ(line.status.kind, c.kind) << c.row.code.toStdString();
        EXPECT_EQ(line.notes, c.notes) << c.row.code.toStdString();
        EXPECT_EQ(line.decision, ListImportLine::Decision::Undecided);
    }
    // Ilyes is on the list, so not missing.
    EXPECT_EQ(m.missing, 0);
}

TEST(ClassListMatchingTest, HomonymsDesignateTheFirstStoredOneAndSayWhenItIsEnrolled)
{
    Snapshot snapshot;
    snapshot.students = { student("s1", "ZZ0001", "Martin", "Léa"),
        student("s2", "ZZ0002", "MARTIN", "Lea"),
        student("s3", "ZZ0003", "Petit", "Jean-Baptiste", "Baptiste") };
    snapshot.groupsThisYear.insert("s3", QStringLiteral("BAC1B"));
    const ListImportMatch m
        = match({ row("AB0001", "Martin", "Léa"), row("AB0002", "Martin", "Léa"), row("AB0003", "Petit", "Baptiste") },
            snapshot,
            target());
    // "Martin Léa" and "MARTIN Lea" fold to the same name, and both rows designate s1, the first
    // in the snapshot; the second row is not given s2 in turn. The order of the students therefore
    // affects the result.
    EXPECT_EQ(m.lines[0].existing->id, QStringLiteral("s1"));
    EXPECT_EQ(m.lines[1].existing->id, QStringLiteral("s1"));
    EXPECT_EQ(m.lines[2].notes,
        (QStringList {
            QStringLiteral("Code dans Quillbrook : ZZ0003"), QStringLiteral("Déjà inscrit·e cette année") }));
    // Designated only as a namesake: not missing, whatever the decision.
    EXPECT_EQ(m.missing, 0);
}

TEST(ClassListMatchingTest, TheEnrolmentOfTheYearDecidesTheStatus)
{
    struct Case
    {
        std::optional<QString> enrolled; // group text this year; "-" for no enrolment
        std::optional<ClassGroup> import;
        ListImportLine::Status status;
        bool included;
    };
    // The status compares the stored group with the import's: equal gives AlreadyEnrolled,
    // different gives the other group, and none on both sides is equal too. "groupe X" cannot be
    // read as a group, so it counts as none. Among these cases only the AlreadyEnrolled lines
    // start excluded.
    const QList<Case> cases {
        { QStringLiteral("-"), ClassGroup::bac1A(), ListImportLine::Status::make(Kind::Returning), true },
        { QStringLiteral("BAC1A"), ClassGroup::bac1A(), ListImportLine::Status::make(Kind::AlreadyEnrolled), false },
        { QStringLiteral("BAC1B"), ClassGroup::bac1A(), ListImportLine::Status::otherGroup(ClassGroup::bac1B()), true },
        { std::nullopt, std::nullopt, ListImportLine::Status::make(Kind::AlreadyEnrolled), false },
        { QStringLiteral("groupe X"), std::nullopt, ListImportLine::Status::make(Kind::AlreadyEnrolled), false },
        { QStringLiteral("BAC2A"), std::nullopt, ListImportLine::Status::otherGroup(ClassGroup::parse("BAC2A")), true },
        { std::nullopt, ClassGroup::bac1A(), ListImportLine::Status::otherGroup(std::nullopt), true },
    };
    for (const Case& c : cases) {
        Snapshot snapshot;
        snapshot.students = { student("s1", "AB1234", "Dupont", "Jean") };
        // An empty optional compares unequal to any value, so nullopt passes this test and is
        // stored as an enrolment without a group; only "-" keeps the student out of the map. A
        // missing key gives Returning, a null group does not.
        if (c.enrolled != QStringLiteral("-")) {
            snapshot.groupsThisYear.insert("s1", c.enrolled);
        }
        const ListImportMatch m = match({ row("AB1234", "Dupont", "Jean") }, snapshot, target(c.import));
        EXPECT_EQ(m.lines[0].status, c.status) << c.enrolled.value_or("none").toStdString();
        EXPECT_EQ(m.lines[0].included, c.included) << c.enrolled.value_or("none").toStdString();
    }
}

TEST(ClassListMatchingTest, LastEnrolmentArchiveAndHiddenOptionNotes)
{
    Snapshot snapshot;
    Student a = student("s1", "AB0001", "Dupont", "Jean");
    a.isArchived = true;
    a.gender = Gender::Female;
    // Option 3 lies outside the filter { 1 } set below, which brings the hidden-option note. The
    // second student has no option and gets no such note.
    a.branch = Branch { 3 };
    Student b = student("s2", "AB0002", "Martin", "Paul");
    b.isArchived = true;
    b.gender = Gender::NonBinary;
    snapshot.students = { a, b };
    // The stored texts are turned into what the review shows: "BAC1A" becomes "BAC 1A", a null
    // group becomes "sans promotion", and the outcome "unknown" is read as Pending.
    snapshot.latest.insert("s1", LatestEnrolment { "2023-2024", QStringLiteral("BAC1A"), "passed" });
    snapshot.latest.insert("s2", LatestEnrolment { "2023-2024", std::nullopt, "unknown" });
    const QList<SecretariatList::Row> rows { row("AB0001", "Dupont", "Jean"),
        row("AB0002", "Martin", "Paul"),
        row("AB0003", "Neuf", "Nina"),
        SecretariatList::Row { 4, "AB0004", "Petit", "", "", "Prénom illisible" } };

    Target shown = target();
    shown.shown = OptionFilter({ 1 });
    const ListImportMatch m = match(rows, snapshot, shown);
    EXPECT_EQ(m.lines[0].lastEnrolment, QStringLiteral("BAC 1A — 2023-2024"));
    EXPECT_EQ(m.lines[0].lastOutcome, EnrollmentOutcome::Passed);
    EXPECT_EQ(m.lines[0].notes,
        (QStringList { QStringLiteral("Archivée"),
            QStringLiteral("Option masquée (Options actives) : n'apparaîtra pas dans la liste") }));
    EXPECT_EQ(m.lines[1].lastEnrolment, QStringLiteral("sans promotion — 2023-2024"));
    EXPECT_EQ(m.lines[1].lastOutcome, EnrollmentOutcome::Pending);
    EXPECT_EQ(m.lines[1].notes, QStringList { QStringLiteral("Archivé·e") });
    EXPECT_TRUE(m.lines[2].notes.isEmpty());
    EXPECT_EQ(m.lines[3].status, ListImportLine::Status::error("Prénom illisible"));
    EXPECT_FALSE(m.lines[3].included);

    // An import for a hidden option: every line but the error lines says so.
    const ListImportMatch hidden = match(rows, snapshot, [&] {
        // The copy keeps the filter { 1 } while the import itself goes to option 2, outside it.
        // The note then depends on the import's option, so even the new student Nina gets it.
        Target t = shown;
        t.branch = Branch { 2 };
        return t;
    }());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(hidden.lines[i].notes.contains(hiddenOptionNote())) << i;
    }
    EXPECT_TRUE(hidden.lines[3].notes.isEmpty());
}

TEST(ClassListMatchingTest, MissingCountsTheGroupsStudentsNoLineDesignates)
{
    Snapshot snapshot;
    Student inOption = student("s4", "ZZ0004", "Quatre", "Q");
    inOption.branch = Branch { 2 };
    snapshot.students = { student("s1", "ZZ0001", "Un", "U"),
        student("s2", "ZZ0002", "Deux", "D"),
        student("s3", "ZZ0003", "Trois", "T"),
        inOption,
        student("s5", "ZZ0005", "Cinq", "C") };
    snapshot.groupsThisYear.insert("s1", QStringLiteral("BAC1A")); // designated by code
    snapshot.groupsThisYear.insert("s2", QStringLiteral("BAC1A")); // missing
    snapshot.groupsThisYear.insert("s3", QStringLiteral("BAC1B")); // another group
    snapshot.groupsThisYear.insert("s4", QStringLiteral("BAC1A")); // missing, of option 2
    // Only s1 is listed. In BAC1A that leaves s2 and s4, hence 2; with option 2 as the target s4
    // alone counts, hence 1, since s2 has no option. s5 has no enrolment yet.
    const QList<SecretariatList::Row> rows { row("ZZ0001", "Un", "U") };
    EXPECT_EQ(match(rows, snapshot, target()).missing, 2);
    EXPECT_EQ(match(rows, snapshot, target(ClassGroup::bac1A(), Branch { 2 })).missing, 1);
    // With no group in the target, the count is of the students enrolled without a group, not of
    // every group: s5 is counted, s2, s3 and s4 are not.
    snapshot.groupsThisYear.insert("s5", std::nullopt);
    EXPECT_EQ(match(rows, snapshot, target(std::nullopt)).missing, 1);
}

TEST(ClassListMatchingTest, TheHeadingProposesTheLongestOfferedLabelItBeginsWith)
{
    // The first heading begins with both "Création" and "Création d'Intérieurs", and the longer
    // label wins although the shorter comes first. The lone dash matters because a label folded to
    // nothing would begin any heading; "Sculpture" must still find no option.
    const QList<BranchInfo> offered { BranchInfo { "a", 1, "Création", "CR" },
        BranchInfo { "b", 2, "Création d'Intérieurs", "CI" },
        BranchInfo { "c", 3, "Graphisme", "GR" },
        BranchInfo { "d", 4, "Photo", "PH" },
        BranchInfo { "e", 5, "—", "X" } };
    EXPECT_EQ(branchMatchingHeading(QStringLiteral("Création d'Intérieurs"), offered), Branch { 2 });
    EXPECT_EQ(branchMatchingHeading(QStringLiteral("GRAPHISME BAC2"), offered), Branch { 3 });
    EXPECT_EQ(branchMatchingHeading(QStringLiteral("Sculpture"), offered), std::nullopt);
    EXPECT_EQ(branchMatchingHeading(std::nullopt, offered), std::nullopt);
}
