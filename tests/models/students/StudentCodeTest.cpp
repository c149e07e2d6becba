/*
 * Pins how a student's internal code is proposed: a four-letter prefix made from the names, then a
 * counter one above the highest in use for that prefix. The tests start with the whole result of
 * generate, then take its two steps, buildPrefix and formatCode, on their own. The last ones find
 * the strategy by its identifier in the registry and run StudentCode::propose against a database
 * file in a temporary directory.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "db/Database.h"
#include "models/students/StudentCode.h"

namespace {

struct CodeCase
{
    const char* lastName;
    const char* firstName;
    // Codes already taken, in any order. Those that are not the exact prefix followed by a
    // readable number are passed over.
    QStringList existing;
    const char* expected;
};

class GenerateTest : public ::testing::TestWithParam<CodeCase>
{
};

// The names hold accented letters in plain char arrays, so they must be decoded as UTF-8 to reach
// the strategy intact.
TEST_P(GenerateTest, ProposesTheNextCounterOfThePrefix)
{
    const CodeCase& c = GetParam();
    InitialsIncrementStrategy strategy;
    EXPECT_EQ(strategy.generate(QString::fromUtf8(c.lastName), QString::fromUtf8(c.firstName), c.existing),
        QString::fromUtf8(c.expected));
}

// Gaps are not filled: 01, 02 and 07 lead to 08. Counters compare as numbers, so "DUBE0042" is 42
// and "DUBE100" wins, giving 101. "DUBE+4" still reads as 4, but a space, a trailing letter, lower
// case or a number too long to read rules a code out, and the count starts at 01.
INSTANTIATE_TEST_SUITE_P(WorkedExamples,
    GenerateTest,
    ::testing::Values(CodeCase { "Dubois", "Émilie", {}, "DUBE01" },
        CodeCase { "Dubois", "Émilie", { "DUBE01", "DUBE02", "DUBE07" }, "DUBE08" },
        CodeCase { "Dubois", "Élodie", { "DUBE5" }, "DUBE06" },
        CodeCase { "Dubois", "Émilie", { "DUBE01", "DUBE1" }, "DUBE02" },
        CodeCase { "Dubois", "Émilie", { "DUBE99" }, "DUBE100" },
        CodeCase { "Dubois", "Émilie", { "DUBE100", "DUBE0042" }, "DUBE101" },
        CodeCase { "Dubois", "Émilie", { "dube03", "DUBEX12", "DUBE" }, "DUBE01" },
        CodeCase { "Ng", "", {}, "NGXX01" },
        CodeCase { "Van der Berghe-Lenoir", "Marie-Ève", {}, "VANM01" },
        CodeCase { "Çelik", "Öykü", { "CELO09" }, "CELO10" },
        CodeCase { "", "Jo", {}, "XXXJ01" },
        CodeCase { "", "", {}, "XXXX01" },
        CodeCase { "Dubois", "Émilie", { "DUBE+4" }, "DUBE05" },
        CodeCase { "Dubois", "Émilie", { "DUBE 4", "DUBE4a", "GARE07" }, "DUBE01" },
        CodeCase { "Dubois", "Émilie", { "DUBE99999999999999999999" }, "DUBE01" },
        CodeCase { "Strauß", "ßara", {}, "STRS01" }));

struct PrefixCase
{
    const char* lastName;
    const char* firstName;
    const char* expected;
};

class PrefixTest : public ::testing::TestWithParam<PrefixCase>
{
};

// Three letters come from the last name and one from the first, each part filled up with X by
// itself. Punctuation goes before the cut, so "d'Este" gives DES and not D'E; "O." with "-" gives
// OXX and X.
TEST_P(PrefixTest, FoldsDropsPunctuationAndPads)
{
    const PrefixCase& c = GetParam();
    EXPECT_EQ(InitialsIncrementStrategy::buildPrefix(QString::fromUtf8(c.lastName), QString::fromUtf8(c.firstName)),
        QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Names,
    PrefixTest,
    ::testing::Values(PrefixCase { "Dubois", "Émilie", "DUBE" },
        PrefixCase { "dubois", "emilie", "DUBE" },
        PrefixCase { "Çelik", "Ali", "CELA" },
        PrefixCase { "d'Este", "Ugo", "DESU" },
        PrefixCase { "Ng", "", "NGXX" },
        PrefixCase { "O.", "-", "OXXX" }));

// Two digits are a minimum width, not a limit: 7 becomes 07, while 100 keeps its three digits.
TEST(FormatCode, PadsToTwoDigitsUpToNinetyNine)
{
    EXPECT_EQ(InitialsIncrementStrategy::formatCode(QStringLiteral("DUBE"), 7), QStringLiteral("DUBE07"));
    EXPECT_EQ(InitialsIncrementStrategy::formatCode(QStringLiteral("DUBE"), 42), QStringLiteral("DUBE42"));
    EXPECT_EQ(InitialsIncrementStrategy::formatCode(QStringLiteral("DUBE"), 99), QStringLiteral("DUBE99"));
    EXPECT_EQ(InitialsIncrementStrategy::formatCode(QStringLiteral("DUBE"), 100), QStringLiteral("DUBE100"));
}

// One more than this counter would not fit a signed 64-bit integer. The code is left out of the
// count, so DUBE01 is the highest one left and 02 follows.
TEST(Generate, LargestCounterInUseDoesNotOverflow)
{
    InitialsIncrementStrategy strategy;
    const QStringList codes { QStringLiteral("DUBE9223372036854775807"), QStringLiteral("DUBE01") };
    EXPECT_EQ(strategy.generate(QStringLiteral("Dubois"), QStringLiteral("Emma"), codes), QStringLiteral("DUBE02"));
}

TEST(Registry, KnowsTheInitialsStrategy)
{
    StudentCodeStrategyRegistry registry;
    // This has to be an ASSERT: for a missing key, value() would return a null pointer, and the
    // next statement dereferences it.
    ASSERT_TRUE(registry.strategies.contains(QStringLiteral("initials_increment")));
    EXPECT_EQ(registry.strategies.value(QStringLiteral("initials_increment"))->identifier(),
        QStringLiteral("initials_increment"));
}

TEST(Propose, FallsBackToNoCodesWhenTheReadFails)
{
    // Declared before the database so that it is destroyed after it; the directory is removed with
    // its contents when this object goes.
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("codes.db")));
    // No students table: the read fails and the proposal starts at 01.
    EXPECT_EQ(StudentCode::propose(db, QStringLiteral("Dubois"), QStringLiteral("Emma")), QStringLiteral("DUBE01"));

    // The same connection is used again, so an earlier failed read must not stick. The highest
    // DUBE counter is now 11, hence 12; MARE02 has another prefix and does not count.
    db.executeScript(QStringLiteral("CREATE TABLE students (internal_code TEXT NOT NULL);"
                                    "INSERT INTO students VALUES ('DUBE03'), ('DUBE11'), ('MARE02');"));
    EXPECT_EQ(StudentCode::propose(db, QStringLiteral("Dubois"), QStringLiteral("Emma")), QStringLiteral("DUBE12"));
}

} // namespace
