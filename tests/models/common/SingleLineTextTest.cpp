/*
 * Checks how one-line texts are cleaned or refused, first on SingleLineText itself and then
 * through StudentDraft. A table of typed texts runs through one parameterised test, which asks for
 * the refusal and then calls accepted() to confirm that both agree. The draft test shows the same
 * rule at work when a student row is created or edited.
 */
#include <gtest/gtest.h>

#include "models/common/SingleLineText.h"
#include "models/students/StudentDraft.h"

namespace {

// A filled refusal sends the case down the refused branch, where stored is not read.
struct TextCase
{
    // Becomes part of the test's name, so it may hold only letters and digits and must differ from
    // the other cases.
    const char* name;
    QString typed;
    QString stored; // when accepted
    std::optional<QString> refusal; // a part of the refusal, when refused
};

class SingleLineTextCases : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(SingleLineTextCases, DropControlsAndRefuseOverridesAndLongTexts)
{
    const TextCase& c = GetParam();
    // Each case uses the same field name and a limit of 10, which the texts in the table are built
    // around.
    const std::optional<QString> refusal = SingleLineText::refusal(c.typed, QStringLiteral("Nom"), 10);
    if (c.refusal) {
        ASSERT_TRUE(refusal.has_value());
        // Only a fragment is compared, so the table does not repeat the full sentence; the next
        // check covers the field name at its start.
        EXPECT_TRUE(refusal->contains(*c.refusal)) << refusal->toStdString();
        EXPECT_TRUE(refusal->startsWith(QStringLiteral("« Nom »"))) << refusal->toStdString();
        // The two entry points must agree: whatever refusal() explains, accepted() has to reject
        // by throwing.
        EXPECT_THROW(SingleLineText::accepted(c.typed, QStringLiteral("Nom"), 10), TextFieldError);
        return;
    }
    EXPECT_FALSE(refusal.has_value()) << refusal.value_or(QString()).toStdString();
    EXPECT_EQ(SingleLineText::accepted(c.typed, QStringLiteral("Nom"), 10), c.stored);
}

// U+202E makes what follows display from right to left, so this text can appear as "abcexe.jpg"
// although it really ends in ".exe".
const QString kReversing = QStringLiteral("abc") + QChar(0x202E) + QStringLiteral("gpj.exe");

// Controls go before the length is measured: ten letters and a bell still fit. Length counts
// perceived characters, so six accented letters built from twelve code units count as 6. A tab
// turns into a space while line breaks vanish, and an escape sequence loses only its escape
// character, leaving "[31m" behind.
INSTANTIATE_TEST_SUITE_P(Cases,
    SingleLineTextCases,
    ::testing::Values(TextCase { "plain", QStringLiteral("Éloïse"), QStringLiteral("Éloïse"), std::nullopt },
        TextCase { "bell", QStringLiteral("Ma\u0007rc"), QStringLiteral("Marc"), std::nullopt },
        TextCase { "escapeSequence", QStringLiteral("\u001b[31mRoux"), QStringLiteral("[31mRoux"), std::nullopt },
        TextCase { "lineBreaks", QStringLiteral("Jean\r\nPaul"), QStringLiteral("JeanPaul"), std::nullopt },
        TextCase { "tabBecomesSpace", QStringLiteral("Jean\tPaul"), QStringLiteral("Jean Paul"), std::nullopt },
        TextCase { "c1Control", QStringLiteral("Lé\u0085a"), QStringLiteral("Léa"), std::nullopt },
        TextCase { "noBreakSpaceStays", QStringLiteral("M\u00A0X"), QStringLiteral("M\u00A0X"), std::nullopt },
        TextCase { "rightToLeftOverride", kReversing, QString(), QStringLiteral("sens de lecture") },
        TextCase { "isolate", QStringLiteral("a\u2067b"), QString(), QStringLiteral("sens de lecture") },
        TextCase { "atTheLimit", QStringLiteral("abcdefghij"), QStringLiteral("abcdefghij"), std::nullopt },
        TextCase {
            "controlsDoNotCount", QStringLiteral("abcdefghij\u0007"), QStringLiteral("abcdefghij"), std::nullopt },
        TextCase { "accentsCountOnce",
            QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"),
            QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"),
            std::nullopt },
        TextCase {
            "aboveTheLimit", QStringLiteral("abcdefghijk"), QString(), QStringLiteral("10 caractères au plus") }),
    [](const auto& info) { return std::string(info.param.name); });

// A draft's single-line fields follow the rule where the row is made; its notes, on
// several lines, keep their line breaks.
TEST(SingleLineTextDrafts, AStudentRowIsCleanedOrRefused)
{
    StudentDraft draft;
    draft.lastName = QStringLiteral("Ro\u0007ux");
    // The tab first becomes a space, so the expected "Anne" shows that names are also trimmed at
    // the ends.
    draft.firstName = QStringLiteral("\tAnne");
    draft.city = QStringLiteral("Li\u001bège");
    draft.notes = QStringLiteral("ligne 1\nligne 2");
    draft.internalCode = QStringLiteral("ROUA001");
    const Student student = draft.newStudent(QStringLiteral("s1"), QStringLiteral("2025-01-01T00:00:00Z"));
    EXPECT_EQ(student.lastName, QStringLiteral("Roux"));
    EXPECT_EQ(student.firstName, QStringLiteral("Anne"));
    EXPECT_EQ(student.city, QStringLiteral("Liège"));
    EXPECT_EQ(student.notes, QStringLiteral("ligne 1\nligne 2"));

    draft.firstName = QString(100004, QLatin1Char('a'));
    try {
        draft.newStudent(QStringLiteral("s2"), QStringLiteral("2025-01-01T00:00:00Z"));
        // Reached only when nothing was thrown; without it, an accepted name would let the test
        // pass silently.
        ADD_FAILURE() << "a name of 100,004 characters was accepted";
    } catch (const TextFieldError& e) {
        // Compares the full message, which fixes both the field's shown name and its limit of 200.
        EXPECT_EQ(e.message(), QStringLiteral("« Prénom officiel » est trop long (200 caractères au plus)."));
    }
    // Puts back a valid first name so that the last name is the only possible cause of the next
    // refusal.
    draft.firstName = QStringLiteral("Anne");
    draft.lastName = kReversing;
    // Editing an existing student must apply the same rule as creating one.
    EXPECT_THROW(draft.editedStudent(student), TextFieldError);
    // Only controls is no name.
    draft.lastName = QStringLiteral("\u0007\u0007");
    // Two bells leave an empty last name once cleaned, so the draft is reported as invalid rather
    // than refused by an exception.
    EXPECT_FALSE(draft.isValid());
}

} // namespace
