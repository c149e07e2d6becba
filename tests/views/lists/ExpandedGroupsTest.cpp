/*
 * Checks the text form of a set of group names, one name per line: reading it, writing it in a
 * fixed order, and toggling one name directly in the text.
 */
#include <gtest/gtest.h>

#include "views/lists/ExpandedGroups.h"

TEST(ExpandedGroups, DecodeDropsEmptyPieces)
{
    EXPECT_TRUE(ExpandedGroups::decode(QString()).isEmpty());
    EXPECT_EQ(ExpandedGroups::decode(QStringLiteral("\nA\n\nB\n")), (QSet<QString> { "A", "B" }));
    EXPECT_EQ(ExpandedGroups::decode(QStringLiteral("A\nA")), QSet<QString> { "A" });
}

TEST(ExpandedGroups, EncodeSortsByCodeUnitsNotLocale)
{
    EXPECT_EQ(ExpandedGroups::encode({ "b", "A", "a" }), QStringLiteral("A\na\nb"));
    // "É" is U+00C9, above "Z" at U+005A, so it sorts last.
    EXPECT_EQ(ExpandedGroups::encode({ "Élan", "Zoé" }), QStringLiteral("Zoé\nÉlan"));
    EXPECT_EQ(ExpandedGroups::encode({}), QString());
}

TEST(ExpandedGroups, ToggleAddsThenRemoves)
{
    const QString once = ExpandedGroups::toggled(QString(), QStringLiteral("BAC1"));
    EXPECT_EQ(once, QStringLiteral("BAC1"));
    EXPECT_EQ(ExpandedGroups::toggled(once, QStringLiteral("BAC1")), QString());
    // A name matching no current group, such as "Gone", is kept.
    EXPECT_EQ(ExpandedGroups::toggled(QStringLiteral("BAC2\nGone"), QStringLiteral("BAC1")),
        QStringLiteral("BAC1\nBAC2\nGone"));
}
