/*
 * Pins which students the list shows and in what order, then a few rules for drafts and texts.
 * Stored settings are read into a StudentListSettings, which goes with the roster, a search text,
 * the ids of the teacher's students and the StudentNameKeys into StudentListFilter. There, apply
 * returns the students and positions returns their indexes in the roster, and the two must agree.
 * Each test builds the keys from the very roster it filters, after that roster has its final
 * order. The closing tests cover draft validity, French wording and the key used to compare names.
 */
#include <gtest/gtest.h>

#include "models/students/StudentDraft.h"
#include "models/students/StudentListFilter.h"
#include "models/students/StudentTextOrder.h"
#include "models/students/StudentTexts.h"
#include "platform/Settings.h"

namespace {

// The id is the two names joined, so students of the same name share an id unless the caller sets
// another. The code is made from the last name, "Dupont" giving "DUP01", which the search cases
// rely on. An empty group text leaves the student without a class group.
Student student(const QString& last, const QString& first, const QString& group, bool archived = false)
{
    Student s;
    s.id = last + first;
    s.lastName = last;
    s.firstName = first;
    s.internalCode = last.left(3).toUpper() + QStringLiteral("01");
    s.classGroup = ClassGroup::parse(group);
    s.isArchived = archived;
    return s;
}

// Reduces students to "last first" texts, so that one list comparison checks both the selection
// and the order.
QStringList names(const QList<Student>& list)
{
    QStringList out;
    for (const Student& s : list) {
        out << s.lastName + QLatin1Char(' ') + s.firstName;
    }
    return out;
}

// Built once on the first call and shared, so it must stay unchanged. The rows keep the order
// given here, and tests address them by index: 2 is Dupont, 3 is the archived Martin, 4 is Adam,
// who has no group. Moving a row breaks those tests. The rows are not in name order, so a missing
// sort would show.
const PackedStudents& roster()
{
    static const PackedStudents r { QList<Student> {
        student(QStringLiteral("Zoé"), QStringLiteral("Anne"), QStringLiteral("BAC1A")),
        student(QStringLiteral("éric"), QStringLiteral("Bob"), QStringLiteral("BAC1A")),
        student(QStringLiteral("Dupont"), QStringLiteral("Marc"), QStringLiteral("BAC1")),
        student(QStringLiteral("Martin"), QStringLiteral("Ana Lou"), QStringLiteral("BAC2"), true),
        student(QStringLiteral("Adam"), QStringLiteral("Tom"), QString()) } };
    return r;
}

} // namespace

struct FilterCase
{
    const char* name;
    // Comma-separated class groups as stored in the settings. With no readable piece the group
    // filter is off, and students without a group are shown too.
    const char* groups;
    // Stored name of the sort order; an empty or unknown one reads as level ascending.
    const char* sort;
    bool hideArchived;
    const char* search;
    QStringList expected;
};

class StudentListFilterTest : public ::testing::TestWithParam<FilterCase>
{
};

// Runs each case through both apply and positions with the same input, so that the two cannot
// drift apart in filter, search or order.
TEST_P(StudentListFilterTest, FiltersSearchesAndSortsTheRoster)
{
    const FilterCase c = GetParam();
    Settings settings(QString {});
    settings.setString(StudentListSettings::groupsKey(), QString::fromUtf8(c.groups));
    settings.setString(StudentListSettings::sortKey(), QString::fromUtf8(c.sort));
    settings.setBool(StudentListSettings::archivedKey(), c.hideArchived);
    const StudentNameKeys keys(roster());
    // The empty braces are the ids of the teacher's own students, which have no effect here
    // because the list is not limited to them.
    const auto list = StudentListFilter::apply(
        roster(), StudentListSettings::read(settings), QString::fromUtf8(c.search), {}, keys);
    EXPECT_EQ(names(list), c.expected) << c.name;
    // The positions name the same students in the same order.
    const PackedStudents& all = roster();
    // Positions index the full roster, not the filtered result, so they are turned back into
    // students through that roster.
    QList<Student> byPosition;
    for (const qsizetype at :
        StudentListFilter::positions(all, StudentListSettings::read(settings), QString::fromUtf8(c.search), {}, keys)) {
        byPosition.append(all.at(at));
    }
    EXPECT_EQ(names(byPosition), c.expected) << c.name;
}

// Sorting and searching treat accents differently: "éric" sorts between Dupont and Martin, yet
// "ERIC" does not find him while "ÉRI" does. Descending levels turn the groups round but leave
// names ascending inside a group. Fields are searched one by one, since a space finds just "Ana
// Lou" and not the gap between last and first name. In " BAC1,nope" neither piece reads, so no
// group filter applies and Adam stays; Martin is missing because he is archived.
INSTANTIATE_TEST_SUITE_P(Cases,
    StudentListFilterTest,
    ::testing::Values(FilterCase { "level ascending: groups in order, no group last, names collated",
                          "",
                          "",
                          false,
                          "",
                          { "Dupont Marc", "éric Bob", "Zoé Anne", "Martin Ana Lou", "Adam Tom" } },
        FilterCase { "level descending keeps names ascending within a group",
            "",
            "bacDescending",
            false,
            "",
            { "Adam Tom", "Martin Ana Lou", "éric Bob", "Zoé Anne", "Dupont Marc" } },
        FilterCase { "names descending",
            "",
            "nameDescending",
            false,
            "",
            { "Zoé Anne", "Martin Ana Lou", "éric Bob", "Dupont Marc", "Adam Tom" } },
        FilterCase { "an unknown sort reads as level ascending",
            "",
            "sideways",
            true,
            "",
            { "Dupont Marc", "éric Bob", "Zoé Anne", "Adam Tom" } },
        FilterCase { "two groups with an empty piece; no group dropped",
            "BAC1A,,BAC2",
            "nameAscending",
            false,
            "",
            { "éric Bob", "Martin Ana Lou", "Zoé Anne" } },
        FilterCase { "the bare level keeps only the bare level", "BAC1", "", false, "", { "Dupont Marc" } },
        FilterCase { "pieces that do not read, or lead with a space, are ignored",
            " BAC1,nope",
            "nameAscending",
            true,
            "",
            { "Adam Tom", "Dupont Marc", "éric Bob", "Zoé Anne" } },
        FilterCase { "search in capitals, accents kept", "", "nameAscending", false, "ERIC", {} },
        FilterCase { "search finds the accented text", "", "nameAscending", false, "ÉRI", { "éric Bob" } },
        FilterCase { "a space finds only names with a space", "", "nameAscending", false, " ", { "Martin Ana Lou" } },
        FilterCase { "the code is searched", "", "nameAscending", false, "dup01", { "Dupont Marc" } },
        FilterCase { "an accent at the end of the name", "", "nameAscending", false, "OÉ", { "Zoé Anne" } }));

// The level orders sort the groups as ClassGroup orders them: level, bare group,
// lettered groups, groups that are not well formed, then raw text; no group last
// going up and first going down.
TEST(StudentListFilterRules, LevelOrdersFollowTheClassGroupOrder)
{
    QList<Student> rows;
    for (const char* group : { "BAC1Z", "BAC2", "", "BAC1B", "BAC1", "BAC1a", "BAC2A", "BAC1A" }) {
        // The group text doubles as the first name, which lets the loop below read the order of
        // the groups back, including the row without a group.
        rows.append(student(QStringLiteral("Nom"), QString::fromLatin1(group), QString::fromLatin1(group)));
    }
    const PackedStudents mixed(rows);
    const StudentNameKeys keys(mixed);
    // Each group holds one student, so no names are compared inside a group and the descending
    // list is the exact reverse of the ascending one.
    for (const auto& [sort, expected] : {
             std::pair {
                 "bacAscending", QStringList { "BAC1", "BAC1A", "BAC1B", "BAC1Z", "BAC1a", "BAC2", "BAC2A", "" } },
             std::pair {
                 "bacDescending", QStringList { "", "BAC2A", "BAC2", "BAC1a", "BAC1Z", "BAC1B", "BAC1A", "BAC1" } },
         }) {
        Settings settings(QString {});
        settings.setString(StudentListSettings::sortKey(), QString::fromLatin1(sort));
        QStringList groups;
        for (const Student& s : StudentListFilter::apply(mixed, StudentListSettings::read(settings), {}, {}, keys)) {
            groups.append(s.firstName);
        }
        EXPECT_EQ(groups, expected) << sort;
    }
}

TEST(StudentListFilterRules, MyStudentsOnlyKeepsTheTeachersStudents)
{
    StudentListSettings s;
    s.myOnly = true;
    const StudentNameKeys keys(roster());
    // With the limit on and no ids given, the list is empty; an empty set does not mean "no
    // limit".
    EXPECT_TRUE(StudentListFilter::apply(roster(), s, {}, {}, keys).isEmpty());
    EXPECT_EQ(names(StudentListFilter::apply(roster(), s, {}, { roster().id(4) }, keys)), (QStringList { "Adam Tom" }));
    // The groups go in as BAC2, BAC1A and come out sorted, in the comma-separated form that the
    // groups setting holds.
    EXPECT_EQ(
        StudentListFilter::encodeGroups({ ClassGroup::bac2(), ClassGroup::bac1A() }), QStringLiteral("BAC1A,BAC2"));
}

// A kept student passes every filter and the search, and takes his place in the order.
TEST(StudentListFilterRules, KeptStudentsStayInTheirPlaceWhateverTheFilters)
{
    // These filters alone leave éric and Zoé. Dupont fails on his group, Martin on both his group
    // and being archived, so the kept ids below have something to overrule.
    StudentListSettings s;
    s.groups = { ClassGroup::bac1A() };
    s.hideArchived = true;
    const StudentNameKeys keys(roster());
    // The last argument of positions holds the ids that pass whatever the filters say; here it
    // varies together with the search text.
    const auto kept = [&](const QSet<QString>& ids, const QString& search) {
        QStringList out;
        for (const qsizetype at : StudentListFilter::positions(roster(), s, search, {}, keys, ids)) {
            out << roster().at(at).lastName;
        }
        return out;
    };
    EXPECT_EQ(kept({}, {}), (QStringList { "éric", "Zoé" }));
    // The default order is by level, so the kept students are not put at one end together: Dupont
    // of BAC1 comes before the BAC1A pair and Martin of BAC2 after it.
    EXPECT_EQ(kept({ roster().id(2), roster().id(3) }, {}), (QStringList { "Dupont", "éric", "Zoé", "Martin" }));
    // The search "zo" drops éric, who is not kept, while Martin stays though the text is not in
    // his name.
    EXPECT_EQ(kept({ roster().id(3) }, QStringLiteral("zo")), (QStringList { "Zoé", "Martin" }));
}

// Students of the same names keep the roster's order by id in every order of the list,
// as many of them as make a sort that is not stable mix them.
TEST(StudentListFilterRules, EqualNamesKeepTheirOrderByIdInEveryOrder)
{
    QList<Student> rows;
    QStringList ids;
    for (int i = 0; i < 40; ++i) {
        Student s = student(QStringLiteral("Martin"), QStringLiteral("Léa"), QStringLiteral("BAC1A"));
        // As 17 and 40 have no common factor, the products modulo 40 give each number from 0 to 39
        // once, in mixed order: 00, 17, 34, 11 and so on. Two digits with a leading zero make the
        // text order of the ids equal their number order.
        s.id = QStringLiteral("id-%1").arg((i * 17) % 40, 2, 10, QLatin1Char('0'));
        ids.append(s.id);
        rows.append(s);
    }
    ids.sort();
    // Names on either side of the Martins, in the same group, so each order has real differences
    // to sort as well as ties.
    rows.append(student(QStringLiteral("Adam"), QStringLiteral("Tom"), QStringLiteral("BAC1A")));
    rows.append(student(QStringLiteral("Zoé"), QStringLiteral("Anne"), QStringLiteral("BAC1A")));
    // This local hides the function roster() for the rest of the test.
    PackedStudents roster(rows);
    // Sorting by names has to settle equal names by id, because the rows went in mixed. The keys
    // are built after this and finish(), when positions no longer change.
    roster.sortByNames();
    roster.finish();
    const StudentNameKeys keys(roster);
    // Descending orders are included: equal names still run upwards by id there, so a descending
    // sort cannot simply reverse the ascending list.
    for (const StudentSortOrder order : StudentSortOrders::all()) {
        StudentListSettings settings;
        settings.sort = order;
        QStringList martins;
        for (const qsizetype at : StudentListFilter::positions(roster, settings, {}, {}, keys)) {
            if (roster.text(at, PackedStudents::Text::LastName) == QStringLiteral("Martin")) {
                martins.append(roster.id(at));
            }
        }
        EXPECT_EQ(martins.join(u' '), ids.join(u' ')) << qPrintable(StudentSortOrders::rawValue(order));
    }
}

// The chosen first name stands for the first name in the order and is searched besides
// it; one of spaces and tabs alone stands for nothing.
TEST(StudentListFilterRules, TheChosenFirstNameOrdersAndIsSearched)
{
    // The three share a last name and a group, so the first name alone decides. Jean sorts as
    // "Alex", and the blank chosen name leaves "Aline" in force, giving Alex, Aline, Bruno.
    Student jean = student(QStringLiteral("Roy"), QStringLiteral("Jean"), QStringLiteral("BAC1A"));
    jean.chosenFirstName = QStringLiteral("Alex");
    Student blank = student(QStringLiteral("Roy"), QStringLiteral("Aline"), QStringLiteral("BAC1A"));
    blank.chosenFirstName = QStringLiteral(" \t");
    const PackedStudents roster(QList<Student> {
        student(QStringLiteral("Roy"), QStringLiteral("Bruno"), QStringLiteral("BAC1A")), jean, blank });
    const StudentNameKeys keys(roster);
    StudentListSettings settings;
    settings.sort = StudentSortOrder::NameAscending;
    const auto firstNames = [&](const QString& search) {
        QStringList out;
        for (const Student& s : StudentListFilter::apply(roster, settings, search, {}, keys)) {
            // Collects the first name on record, not the effective one, which is why Jean leads
            // the expected list where Alex is the name sorted by.
            out << s.firstName;
        }
        return out;
    };
    EXPECT_EQ(firstNames({}), (QStringList { "Jean", "Aline", "Bruno" })) << "Alex, Aline, Bruno";
    // Both names find him: "ALEX" through the chosen one, "jean" through the one it replaces.
    EXPECT_EQ(firstNames(QStringLiteral("ALEX")), QStringList { "Jean" });
    EXPECT_EQ(firstNames(QStringLiteral("jean")), QStringList { "Jean" });
    EXPECT_EQ(firstNames(QStringLiteral("\t")), QStringList {}) << "a blank chosen name is not searched";
}

TEST(StudentDraftRules, ValidityTrimsOnlySpacesAndTabs)
{
    StudentDraft d;
    d.lastName = QStringLiteral("  ");
    // The first name stays valid after trimming throughout, so each result below depends on the
    // last name.
    d.firstName = QStringLiteral("Léa  ");
    EXPECT_FALSE(d.isValid());
    // Letters remain after the no-break space, so the name is not empty whether or not that space
    // is removed.
    d.lastName = QStringLiteral("\u00a0Dubois");
    EXPECT_TRUE(d.isValid());
    d.lastName = QStringLiteral("\n");
    EXPECT_FALSE(d.isValid()) << "a line break is dropped, which leaves the name empty";
}

TEST(StudentTextRules, GenderedAndCountedTexts)
{
    EXPECT_EQ(StudentTexts::formTitle(false, Gender::NonBinary), QStringLiteral("Modifier l'étudiant·e"));
    EXPECT_EQ(StudentTexts::formTitle(false, Gender::Female), QStringLiteral("Modifier l'étudiante"));
    EXPECT_EQ(StudentTexts::skippedNotice(QStringLiteral("2025-2026"), 2),
        QStringLiteral("2 étudiants ignorés : non inscrits en 2025-2026, ou archivés."));
    // A count of zero yields no notice at all rather than a text about zero students.
    EXPECT_FALSE(StudentTexts::skippedNotice(QStringLiteral("x"), 0).has_value());
    Student archived;
    archived.isArchived = true;
    archived.gender = Gender::Female;
    EXPECT_EQ(StudentTexts::noTargetText(archived, false, QString()),
        QStringLiteral("Étudiante archivée \u2014 à réactiver d'abord"));
    // The gender is left at its default, which gives the inclusive form "inscrit·e", whereas the
    // archived student above gets the feminine wording.
    Student plain;
    EXPECT_EQ(StudentTexts::noTargetText(plain, true, QStringLiteral("2025-2026")),
        QStringLiteral("Non inscrit·e en 2025-2026"));
    EXPECT_EQ(StudentTexts::deleteTitle(std::nullopt, 3), QStringLiteral("Supprimer 3 étudiants ?"));
    // The key ignores case, lets a hyphen match a space and gives the apostrophe no weight.
    EXPECT_EQ(StudentTextOrder::nameKey(QStringLiteral("Anne-Marie O'Brien")),
        StudentTextOrder::nameKey(QStringLiteral("ANNE MARIE OBRIEN")));
}
