/*
 * Checks the catalogue of options, from the built-in rows to the rules a new option must pass.
 * Lookups by number feed the cohort labels of class groups and the ordering of branches, so those
 * are tested here through the shared current() catalogue. Tests that need other rows build a
 * catalogue or a list of their own with row(), which leaves the shared one as it was.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "models/common/DataCorruptedError.h"
#include "models/programme/Branch.h"
#include "models/programme/BranchCatalog.h"
#include "models/programme/ClassGroup.h"

namespace {

// Archived rows get a fixed date, and the others hold nullopt, so archiving is shown by the
// presence of that date alone.
BranchInfo row(int number, const QString& label, const QString& code, int sortOrder, bool archived = false)
{
    return BranchInfo { QStringLiteral("id-%1").arg(number),
        number,
        label,
        code,
        QStringLiteral("#000000"),
        sortOrder,
        archived ? std::optional<QString>(QStringLiteral("2025-01-01")) : std::nullopt };
}

TEST(BranchCatalog, UnknownNumberGivesThePlaceholder)
{
    const BranchInfo info = BranchCatalog::current().info(9);
    EXPECT_EQ(info.id, QString());
    EXPECT_EQ(info.label, QStringLiteral("Option 9"));
    EXPECT_EQ(info.code, QStringLiteral("?9"));
    EXPECT_EQ(info.color, QStringLiteral("#8E8E93"));
    // The placeholder code takes the place of a real one in labels: "?9" followed by the suffix
    // "1A".
    EXPECT_EQ(ClassGroup::parse(QStringLiteral("BAC1A"))->cohortLabel(Branch { 9 }), QStringLiteral("?91A"));
}

TEST(BranchCatalog, BuiltInOptionsBeforeTheFirstLoad)
{
    const auto rows = BranchCatalog::current().sorted();
    // Holds only while nothing in this process has stored other rows in the shared catalogue.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[1].label, QStringLiteral("Graphisme"));
    EXPECT_EQ(rows[5].id, QStringLiteral("00000000-0000-4000-8000-000000000006"));
    EXPECT_EQ(ClassGroup::parse(QStringLiteral("BAC1A"))->cohortLabel(Branch { 2 }), QStringLiteral("GR1A"));
    EXPECT_EQ(ClassGroup::parse(QStringLiteral("BAC2"))->cohortLabel(Branch { 2 }), QStringLiteral("GR2"));
    // Without a branch there is no code to put in front, so the label is the short name "BAC 2",
    // or the raw text when the letter is not accepted, as with BAC1Z.
    EXPECT_EQ(ClassGroup::parse(QStringLiteral("BAC2"))->cohortLabel(std::nullopt), QStringLiteral("BAC 2"));
    EXPECT_EQ(ClassGroup::parse(QStringLiteral("BAC1Z"))->cohortLabel(std::nullopt), QStringLiteral("BAC1Z"));
}

TEST(BranchCatalog, StoreSortsNumericallyAndTheFirstRowOfANumberWins)
{
    BranchCatalog catalog;
    // Compared as text, sort order 10 would come before 3. Rows 1 and 2 tie at 3 and come out as
    // 1, 2, against their order here.
    catalog.store({ row(4, "D", "D", 10), row(2, "B", "B", 3), row(1, "A", "A", 3), row(4, "dup", "X", 1) });
    QList<int> order;
    for (const auto& r : catalog.sorted()) {
        order.append(r.number);
    }
    EXPECT_EQ(order, (QList<int> { 4, 1, 2, 4 }));
    // "First" means first in the stored list, not in the sorted one: the row "dup" sorts ahead
    // with order 1, yet the lookup finds "D".
    EXPECT_EQ(catalog.info(4).label, QStringLiteral("D"));
}

TEST(Branch, OrderingFollowsTheCatalogAndUnknownNumbersSortLast)
{
    // Branches are compared through the shared catalogue, where 9 has no row and therefore goes
    // last.
    QList<Branch> branches { Branch { 9 }, Branch { 3 }, Branch { 1 } };
    std::sort(branches.begin(), branches.end());
    EXPECT_EQ(branches, (QList<Branch> { Branch { 1 }, Branch { 3 }, Branch { 9 } }));
}

TEST(Branch, DecodingRefusesNumbersBelowOne)
{
    EXPECT_EQ(Branch::decode(3).number, 3);
    try {
        Branch::decode(0);
        // Reached only if decode returns, which makes a missing exception fail the test.
        FAIL();
    } catch (const DataCorruptedError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("option 0"));
    }
}

struct ValidateCase
{
    QString label;
    QString code;
    int number;
    std::optional<QString> message;
};

TEST(BranchCatalog, ValidationRulesInOrder)
{
    // The second row is archived but still reserves its name and code, so "GRAPHISME" is refused
    // for number 3.
    const QList<BranchInfo> among { row(1, "Création d'Intérieurs", "CI", 1), row(2, "Graphisme", "GR", 2, true) };
    const QString tooLong = QString(101, QChar('a'));
    const QString accented100 = QString(100, QChar(0x00E9)); // é
    // 200 UTF-16 units that must count as 100 characters, so the limit may not be tested on the
    // plain string size.
    const QString decomposed100 = QString(QStringLiteral("e\u0301")).repeated(100); // é as two code points
    // Rows that break one rule at a time show each message; the order shows where two could apply.
    // "A B" has an invalid code but a free name, and "   " has a valid code but no name. The name
    // is normalised first, so one made only of control characters counts as missing, while a
    // character that reverses the reading direction is reported instead of removed.
    const ValidateCase cases[] = {
        { "   ", "AB", 3, QStringLiteral("Le nom est obligatoire.") },
        { tooLong, "AB", 3, QStringLiteral("Le nom est trop long (100 caractères au plus).") },
        { accented100, "AB", 3, std::nullopt },
        { decomposed100, "AB", 3, std::nullopt },
        { "Nouvelle", " gr ", 2, std::nullopt }, // own row excluded
        { "Nouvelle", "GR-1", 3, QStringLiteral("Le code doit compter 1 à 4 lettres ou chiffres.") },
        { "Nouvelle", QStringLiteral("ÉCO"), 3, QStringLiteral("Le code doit compter 1 à 4 lettres ou chiffres.") },
        { "Nouvelle", "ABCDE", 3, QStringLiteral("Le code doit compter 1 à 4 lettres ou chiffres.") },
        { "Nouvelle", "", 3, QStringLiteral("Le code doit compter 1 à 4 lettres ou chiffres.") },
        { "A B", "A B", 3, QStringLiteral("Le code doit compter 1 à 4 lettres ou chiffres.") },
        { "graphisme", "GR", 2, std::nullopt },
        { "GRAPHISME", "XX", 3, QStringLiteral("Une autre option porte déjà ce nom.") },
        { "  Création   d'Intérieurs ", "XX", 3, QStringLiteral("Une autre option porte déjà ce nom.") },
        { "Autre", "ci", 3, QStringLiteral("Une autre option porte déjà ce code.") },
        { QStringLiteral("Photo\u202Eeidév"),
            "PH",
            3,
            QStringLiteral("« Nom » contient un caractère qui inverse le sens de lecture du texte : retirez-le.") },
        { QStringLiteral("\u2067Photo"),
            "PH",
            3,
            QStringLiteral("« Nom » contient un caractère qui inverse le sens de lecture du texte : retirez-le.") },
        { QStringLiteral("\u0007\u001B"), "PH", 3, QStringLiteral("Le nom est obligatoire.") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BranchCatalog::validate(c.label, c.code, c.number, among), c.message) << c.label.toStdString();
    }
}

TEST(BranchCatalog, NextNumberAndNormalisedLabel)
{
    EXPECT_EQ(BranchCatalog::nextNumber({}), 1);
    // The next number is the highest plus one: with 1, 2 and 6 it is 7, the gap from 3 to 5 stays
    // unused, and the archived row still counts.
    EXPECT_EQ(BranchCatalog::nextNumber({ row(1, "a", "A", 1), row(2, "b", "B", 2), row(6, "c", "C", 3, true) }), 7);
    EXPECT_EQ(BranchCatalog::normalizedLabel(QStringLiteral("  Photo\tVidéo \n")), QStringLiteral("Photo Vidéo"));
    EXPECT_EQ(BranchCatalog::normalizedLabel(QStringLiteral(" \t ")), QString());
    // Control characters are dropped without leaving a space, but the printable rest of an escape
    // sequence, "[0m", stays.
    EXPECT_EQ(BranchCatalog::normalizedLabel(QStringLiteral("Ph\u0007oto\u001B[0m")), QStringLiteral("Photo[0m"));
}

} // namespace
