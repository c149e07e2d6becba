/*
 * Checks the text rules for grade comments and the choice of one value for a group. The tests
 * cover cutting a text to a number of UTF-8 bytes, tidying group names, falling back to a numbered
 * label and joining group and personal comments under a limit for each. The last one checks which
 * grade stands for a group when its members have different ones. Most rules are tables of inputs
 * and expected results, where a missing value and a blank text are separate cases.
 */
#include <gtest/gtest.h>

#include "models/grades/GradeComment.h"
#include "models/grades/GroupGrade.h"

namespace {

struct PrefixCase
{
    QString text;
    int maxBytes;
    QString expected;
};

TEST(GradeCommentPrefix, NeverSplitsACharacterNorExceedsTheLimit)
{
    // Seven bytes in UTF-8: the two accented letters take two each and the other three one each. A
    // limit of 4 gives "Él", because those take 3 bytes and the next letter would make 5.
    const QString eleve = QStringLiteral("Élève");
    // Family emoji: five code points, one user-perceived character of 18 bytes.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // 998 single bytes and one letter of two bytes fill the limit of 1000 exactly. At 999 the last
    // letter no longer fits and goes entirely.
    const QString thousand = QString(998, QLatin1Char('a')) + QStringLiteral("é");
    // A cut falls between whole visible characters. The emoji needs 2 + 18 = 20 bytes after "ab",
    // so a limit of 19 drops all of it. An e with a combining accent takes 3 bytes, so a limit of
    // 2 leaves nothing rather than a bare e.
    const PrefixCase cases[] = {
        { eleve, 2, QStringLiteral("É") },
        { eleve, 1, QString() },
        { eleve, 4, QStringLiteral("Él") },
        { eleve, 7, eleve },
        { thousand, 1000, thousand },
        { thousand, 999, QString(998, QLatin1Char('a')) },
        { QStringLiteral("ab") + family, 19, QStringLiteral("ab") },
        { QStringLiteral("ab") + family + QStringLiteral("c"), 20, QStringLiteral("ab") + family },
        { QStringLiteral("e\u0301e"), 2, QString() },
    };
    for (const auto& c : cases) {
        const QString out = GradeComment::prefix(c.text, c.maxBytes);
        EXPECT_EQ(out, c.expected) << c.text.toStdString() << " / " << c.maxBytes;
        // The limit counts bytes, so the size is measured after encoding and not on the string
        // itself.
        EXPECT_LE(out.toUtf8().size(), c.maxBytes);
    }
}

TEST(GradeCommentNormalizedName, TrimsBlankAndCaps)
{
    EXPECT_EQ(GradeComment::normalizedName(std::nullopt), std::nullopt);
    EXPECT_EQ(GradeComment::normalizedName(QStringLiteral("  \n ")), std::nullopt);
    // The line separator U+2028 is trimmed along with spaces and tabs, but the space inside the
    // name stays.
    EXPECT_EQ(GradeComment::normalizedName(QStringLiteral("\u2028 Les Aigles\t ")), QStringLiteral("Les Aigles"));
    const QString longName = QString(60, QChar(0x00E9)); // 120 bytes
    // The cap is 100 bytes: of 60 letters at two bytes each, 50 remain.
    EXPECT_EQ(GradeComment::normalizedName(longName), QString(50, QChar(0x00E9)));
}

TEST(GradeCommentGroupLabel, NameOrNumber)
{
    EXPECT_EQ(GradeComment::groupLabel(std::nullopt, 4), QStringLiteral("Groupe 4"));
    // A blank name counts as no name, so the number is used. A real name is trimmed and replaces
    // the number completely.
    EXPECT_EQ(GradeComment::groupLabel(QStringLiteral("   "), 3), QStringLiteral("Groupe 3"));
    EXPECT_EQ(GradeComment::groupLabel(QString(), 12), QStringLiteral("Groupe 12"));
    EXPECT_EQ(GradeComment::groupLabel(QStringLiteral(" Aigles "), 1), QStringLiteral("Aigles"));
}

struct DisplayCase
{
    std::optional<QString> label;
    std::optional<QString> group;
    std::optional<QString> personal;
    QString expected;
};

TEST(GradeCommentDisplay, CombinesGroupAndPersonalComments)
{
    // The label belongs to the group comment and is dropped when that comment is missing or blank.
    // Comments are trimmed but the label is not, which is why " A " leaves two spaces before the
    // dot in the last row.
    const DisplayCase cases[] = {
        { QStringLiteral("Groupe 1"),
            QStringLiteral("Bon travail"),
            std::nullopt,
            QStringLiteral("Groupe 1 · Bon travail") },
        { QStringLiteral("Groupe 1"),
            QStringLiteral(" Bon travail "),
            QStringLiteral("Soigné"),
            QStringLiteral("Groupe 1 · Bon travail — Soigné") },
        { std::nullopt,
            QStringLiteral("Bon travail"),
            QStringLiteral("Soigné"),
            QStringLiteral("Bon travail — Soigné") },
        { QStringLiteral("Groupe 1"), std::nullopt, QStringLiteral(" Soigné\n"), QStringLiteral("Soigné") },
        { QStringLiteral("Groupe 1"), QStringLiteral("   "), QStringLiteral("Soigné"), QStringLiteral("Soigné") },
        { QStringLiteral("Groupe 1"), std::nullopt, std::nullopt, QString() },
        { QStringLiteral(" A "), QStringLiteral("x"), QStringLiteral(" "), QStringLiteral(" A  · x") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GradeComment::display(c.label, c.group, c.personal), c.expected);
    }
}

TEST(GradeCommentDisplay, CapsEachCommentAtAThousandBytes)
{
    const QString big(1200, QLatin1Char('x'));
    EXPECT_EQ(GradeComment::display(std::nullopt, std::nullopt, big), QString(1000, QLatin1Char('x')));
    // The limit applies to each comment alone, so the label and its separator come on top of the
    // 1000 bytes.
    EXPECT_EQ(GradeComment::display(QStringLiteral("G"), big, std::nullopt),
        QStringLiteral("G · ") + QString(1000, QLatin1Char('x')));
}

// The values are in the order of the members, which matters because the first one breaks ties.
struct GroupValueCase
{
    QList<std::optional<QString>> values;
    std::optional<QString> expected;
};

TEST(GroupGradeValue, MostFrequentValueComparedAsNumbers)
{
    // Blank and missing values do not vote. Equal numbers vote together whatever their form, and
    // the first form met is returned, trimmed. In the seventh row 12 has three votes as "12",
    // "12,0" and "12.000" against two for 15, so the result is "12" although 15 came first. With
    // one vote each, 12 and 15 give the first, "12".
    const GroupValueCase cases[] = {
        { { QStringLiteral("14"), QStringLiteral("14,0"), QStringLiteral(" 12 "), std::nullopt, QString() },
            QStringLiteral("14") },
        { { QStringLiteral("12"), QStringLiteral("15") }, QStringLiteral("12") },
        { { QStringLiteral("abs"), QStringLiteral("ABS") }, QStringLiteral("abs") },
        { { std::nullopt, QStringLiteral("   ") }, std::nullopt },
        { {}, std::nullopt },
        { { QStringLiteral("12"), QStringLiteral("12,5"), QStringLiteral("12.50"), QStringLiteral(" 12.5") },
            QStringLiteral("12,5") },
        { { QStringLiteral("15"),
              QStringLiteral("12"),
              QStringLiteral("15"),
              QStringLiteral("12,0"),
              QStringLiteral("12.000") },
            QStringLiteral("12") },
        { { QStringLiteral("abs"), QStringLiteral("13"), QStringLiteral(" abs ") }, QStringLiteral("abs") },
        // Numbers read as in the sheet and the jury page: an exponent is a number, hexadecimal is not.
        { { QStringLiteral("1e1"), QStringLiteral("12"), QStringLiteral("10") }, QStringLiteral("1e1") },
        { { QStringLiteral("0x10"), QStringLiteral("16"), QStringLiteral("0x10") }, QStringLiteral("0x10") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GroupGrade::groupValue(c.values), c.expected);
    }
}

} // namespace
