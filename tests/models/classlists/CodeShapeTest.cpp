#include <gtest/gtest.h>

#include <QStringList>

#include "models/classlists/CodeShape.h"
#include "models/classlists/SecretariatList.h"

// The edges of a list's code shape: how many codes make it, which codes take it, and
// what reading a code to it may change.

TEST(CodeShapeTest, TheListsShapeIsThatOfMoreThanHalfItsCodesAndEnoughOfThem)
{
    struct Case
    {
        const char* name;
        QStringList codes;
        int atLeast;
        int shortest;
        std::optional<CodeShape> shape;
    };
    const CodeShape twoFour { 2, 4 };
    const QList<Case> cases {
        { "exactly half", { "GR2601", "GR2602", "GR2603", "AB12CD", "XY34ZW", "KL56MN" }, 3, 1, std::nullopt },
        { "one more than half",
            { "GR2601", "GR2602", "GR2603", "GR2604", "AB12CD", "XY34ZW", "KL56MN" },
            3,
            1,
            twoFour },
        { "a look-alike read in counts", { "GR2601", "GR26O2", "AB12CD" }, 2, 1, twoFour },
        { "one code fewer than needed", { "GR2601", "GR2602" }, 3, 1, std::nullopt },
        { "as many as needed", { "GR2601", "GR2602" }, 2, 1, twoFour },
        { "shorter than the shortest", { "AB12", "CD34", "EF56" }, 3, 5, std::nullopt },
        { "as long as the shortest", { "AB123", "CD345", "EF567" }, 3, 5, CodeShape { 2, 3 } },
        { "two shapes taken as often", { "AB1234", "CD5678", "ABC123", "DEF456", "X1" }, 2, 1, std::nullopt },
        // Another form of capitals and digits more common as read than the shape.
        { "the list's own form first", { "GR261A", "GR262A", "GR263A", "GR2644" }, 1, 1, std::nullopt },
        { "no code", {}, 1, 1, std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeShape::dominant(c.codes, c.atLeast, c.shortest), c.shape) << c.name;
    }
}

TEST(CodeShapeTest, ACodeIsReadToTheShapePlaceByPlaceOrLeftAsItIs)
{
    const CodeShape shape { 4, 2 };
    struct Case
    {
        const char* read;
        const char* fitted;
        const char* readOnce; // read(): a doubled look-alike read once
    };
    const QList<Case> cases {
        { "BIOO01", "BIOO01", "BIOO01" },
        { "BI0OO1", "BIOO01", "BIOO01" },
        { "8105O1", "BIOS01", "BIOS01" },
        { "BIOS01", "BIOS01", "BIOS01" },
        { "BIO5OI", "BIOS01", "BIOS01" },
        { "BIOO0O1", "BIOO0O1", "BIOO01" }, // one character too long
        { "BIOO0O1X", "BIOO0O1X", "BIOO0O1X" }, // two too long
        { "BIO01", "BIO01", "BIO01" }, // too short
        { "BIOX01", "BIOX01", "BIOX01" },
        { "BIOO0X", "BIOO0X", "BIOO0X" }, // X can be no digit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shape.fitted(QString::fromLatin1(c.read)), QString::fromLatin1(c.fitted)) << c.read;
        EXPECT_EQ(shape.read(QString::fromLatin1(c.read)), QString::fromLatin1(c.readOnce)) << c.read;
    }
    EXPECT_EQ(CodeShape::of("BIOO01"), shape);
    EXPECT_EQ(CodeShape::of("B1"), (CodeShape { 1, 1 }));
    EXPECT_EQ(CodeShape::of("01BIOO"), std::nullopt);
    EXPECT_EQ(CodeShape::of("BIOO"), std::nullopt);
    EXPECT_EQ(CodeShape::of(""), std::nullopt);
    EXPECT_EQ(CodeShape::withoutDoubled("AO0"), (QStringList { "A0", "AO" }));
    EXPECT_TRUE(CodeShape::withoutDoubled("AOO").isEmpty()) << "the same character twice is no look-alike";
}

// The edges of a row's form in a list: the code's length, the row number's width, the
// year.
TEST(CodeShapeTest, ARowsFormHasItsEdges)
{
    struct Case
    {
        const char* line;
        int index; // 0: no row
        const char* code;
    };
    const QList<Case> cases {
        { "1 AB1 - DUPONT Jean", 0, "" }, // three characters
        { "1 AB12 - DUPONT Jean", 1, "AB12" }, // four
        { "1 ABCDEFGH12 - DUPONT Jean", 1, "ABCDEFGH12" }, // ten
        { "1 ABCDEFGHI12 - DUPONT Jean", 0, "" }, // eleven
        { "9999999 AB1234 - DUPONT Jean", 9999999, "AB1234" },
        { "0 AB1234 - DUPONT Jean", 1, "AB1234" }, // 0 numbers no row
        { "1 ABCD - DUPONT Jean", 0, "" }, // no digit, O or I
        { "1 ABCO - DUPONT Jean", 1, "ABCO" },
    };
    for (const Case& c : cases) {
        const SecretariatList list = SecretariatList::parse({ QString::fromUtf8(c.line) });
        if (c.index == 0) {
            EXPECT_TRUE(list.rows.isEmpty()) << c.line;
            continue;
        }
        ASSERT_EQ(list.rows.size(), 1) << c.line;
        EXPECT_EQ(list.rows[0].index, c.index) << c.line;
        EXPECT_EQ(list.rows[0].code, QString::fromUtf8(c.code)) << c.line;
    }
    EXPECT_EQ(SecretariatList::parse({ "2024 - 2025" }).yearLabel, QStringLiteral("2024-2025"));
    EXPECT_EQ(SecretariatList::parse({ "2024-2026" }).yearLabel, std::nullopt);
    EXPECT_EQ(SecretariatList::parse({ "2024 – 2025" }).yearLabel, std::nullopt) << "an en dash is no year's";
}
