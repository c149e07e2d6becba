#include <gtest/gtest.h>

#include <QStringList>

#include "models/common/FrenchCollation.h"

namespace {

struct OrderCase
{
    const char* what;
    QStringList expected; // already in French order; sorted from its reverse
};

// Accented capitals, the cedilla and the diaeresis sort with their plain letter; case
// and accents only break ties; a space, a hyphen or an apostrophe ends a word, before
// any letter (word by word, as in French indexes).
TEST(FrenchCollation, SortsNamesAsAFrenchReaderExpects)
{
    const OrderCase cases[] = {
        { "accented capitals among the plain letters", { "Dubois", "Édition", "Éloïse", "Emma", "Martin", "Zur" } },
        { "cedilla", { "Carpentier", "Çelik", "Cyr", "Dupont" } },
        { "diaeresis", { "Ostrowski", "Öztürk", "Paul" } },
        { "case only on ties", { "de Smet", "De Smet", "Dewitte", "dubois", "Durand" } },
        { "accents only on ties", { "cote", "côte", "Cotelle" } },
        { "hyphens and spaces", { "Jean", "Jean Marc", "Jean-Paul", "Jeanne", "Jeannot" } },
        { "an apostrophe ends a word too", { "O'Brien", "Obama", "Ocampo" } },
        { "digit runs by value", { "Cours 2", "Cours 10", "Cours 10 bis" } },
    };
    for (const OrderCase& c : cases) {
        QStringList items = c.expected;
        std::reverse(items.begin(), items.end());
        FrenchCollation::sortBy(items, [](const QString& s) { return QStringList { s }; });
        EXPECT_EQ(items, c.expected) << c.what;
        for (qsizetype i = 1; i < c.expected.size(); ++i) {
            EXPECT_TRUE(FrenchCollation::less(c.expected.at(i - 1), c.expected.at(i))) << c.what << " at " << i;
            EXPECT_FALSE(FrenchCollation::less(c.expected.at(i), c.expected.at(i - 1))) << c.what << " at " << i;
        }
    }
}

TEST(FrenchCollation, EqualTextsAndCanonicalFormsCompareEqual)
{
    EXPECT_EQ(FrenchCollation::compare(QStringLiteral("Éloïse"), QStringLiteral("Éloïse")), 0);
    // A decomposed accent (as some keyboards and file names give it) is the same text.
    EXPECT_EQ(FrenchCollation::compare(QString::fromUtf16(u"E\u0301loi\u0308se"), QStringLiteral("Éloïse")), 0);
    EXPECT_EQ(FrenchCollation::compare(QString(), QString()), 0);
    EXPECT_LT(FrenchCollation::compare(QString(), QStringLiteral("a")), 0);
}

// Later texts only break ties of the first, and equal items keep their order.
TEST(FrenchCollation, SortByTakesLaterTextsOnTiesAndIsStable)
{
    struct Person
    {
        QString last;
        QString first;
        int at;
    };
    QList<Person> people {
        { QStringLiteral("Zoé"), QStringLiteral("Ana"), 0 },
        { QStringLiteral("Éluard"), QStringLiteral("Paul"), 1 },
        { QStringLiteral("Éluard"), QStringLiteral("Émile"), 2 },
        { QStringLiteral("Eluard"), QStringLiteral("Ève"), 3 },
        { QStringLiteral("Éluard"), QStringLiteral("Paul"), 4 },
    };
    FrenchCollation::sortBy(people, [](const Person& p) { return QStringList { p.last, p.first }; });
    QList<int> order;
    for (const Person& p : people) {
        order.append(p.at);
    }
    EXPECT_EQ(order, (QList<int> { 3, 2, 1, 4, 0 }));

    // A tie-break orders only the items whose texts all tie: a decomposed "É" ties
    // with the composed one, and the later item is asked to come first.
    people.append({ QString::fromUtf16(u"E\u0301luard"), QStringLiteral("Paul"), 5 });
    FrenchCollation::sortBy(
        people, [](const Person& p) { return QStringList { p.last, p.first }; },
        [](const Person& a, const Person& b) { return a.at > b.at; });
    order.clear();
    for (const Person& p : people) {
        order.append(p.at);
    }
    EXPECT_EQ(order, (QList<int> { 3, 2, 5, 4, 1, 0 }));
}

} // namespace
