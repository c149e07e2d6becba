/*
 * Pins how the names of students and teachers become effective first names, initials and display
 * names, when a teacher counts as inactive, and how class groups fall into rows by level. Each
 * expected text is compared exactly, mostly from tables of cases run in a loop or as test
 * parameters. Order and capitals of a display name come from two boolean settings, which a case
 * writes into a Settings object of its own before it asks for the name. Teachers read the same two
 * settings, but an argument can override the order.
 */
#include <gtest/gtest.h>

#include "models/students/Student.h"
#include "models/teachers/Teacher.h"
#include "platform/Settings.h"

namespace {

// Sets nothing but the three name fields. Leaving out the chosen name gives nullopt, which the
// cases treat as distinct input from an empty text, though both fall back to the first name.
Student studentNamed(const QString& first, const QString& last, std::optional<QString> chosen = std::nullopt)
{
    Student s;
    s.firstName = first;
    s.lastName = last;
    s.chosenFirstName = std::move(chosen);
    return s;
}

struct EffectiveCase
{
    std::optional<QString> chosen;
    QString expected;
};

TEST(StudentEffectiveFirstName, TrimsOnlyHorizontalSpaceAndFallsBackWhenBlank)
{
    const EffectiveCase cases[] = {
        { QStringLiteral("  Lou  "), QStringLiteral("Lou") },
        { QStringLiteral("\tLou\u00A0"), QStringLiteral("Lou") },
        { QStringLiteral("   "), QStringLiteral("Louise") },
        { QStringLiteral(""), QStringLiteral("Louise") },
        { std::nullopt, QStringLiteral("Louise") },
        { QStringLiteral("\nLou"), QStringLiteral("\nLou") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            studentNamed(QStringLiteral("Louise"), QStringLiteral("Martin"), c.chosen).effectiveFirstName(), c.expected)
            << c.chosen.value_or(QStringLiteral("<none>")).toStdString();
    }
}

struct InitialsCase
{
    QString first;
    QString last;
    std::optional<QString> chosen;
    QString expected;
};

// One character comes from each name, so "Jean-Marc" gives J alone and "van den Broek" gives V. An
// empty name adds nothing: "lou" without a last name gives "L". The result can be longer than two
// code units, since the accent stays with its letter and the capital of "ß" is "SS".
TEST(StudentInitials, FirstCharacterOfEachNameUpperCased)
{
    const InitialsCase cases[] = {
        { QStringLiteral("élise"), QStringLiteral("dupuis"), std::nullopt, QStringLiteral("ÉD") },
        { QStringLiteral("Jean-Marc"), QStringLiteral("Dupuis"), std::nullopt, QStringLiteral("JD") },
        { QStringLiteral("Maximilien"), QStringLiteral("Dupuis"), QStringLiteral("Max"), QStringLiteral("MD") },
        { QStringLiteral("lou"), QString(), std::nullopt, QStringLiteral("L") },
        { QString(), QString(), std::nullopt, QString() },
        { QStringLiteral("Jan"), QStringLiteral("van den Broek"), std::nullopt, QStringLiteral("JV") },
        // A letter with a combining accent stays one character.
        { QStringLiteral("e\u0301lise"), QStringLiteral("ßmith"), std::nullopt, QStringLiteral("E\u0301SS") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(studentNamed(c.first, c.last, c.chosen).initials(), c.expected) << c.first.toStdString();
    }
}

struct DisplayCase
{
    // Here nullopt means the key is not written at all, as opposed to written as false.
    std::optional<bool> lastNameFirst;
    std::optional<bool> uppercase;
    QString expected;
};

class StudentDisplayNameTest : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P(StudentDisplayNameTest, FollowsBothSettings)
{
    const DisplayCase& c = GetParam();
    Settings settings;
    // Writing a key just when the case holds a value lets the first row test the defaults: with
    // neither key set the result is "Vuv Urarora", the same as with both set to false.
    if (c.lastNameFirst) {
        settings.setBool(QStringLiteral("preferences.display.lastNameFirst"), *c.lastNameFirst);
    }
    if (c.uppercase) {
        settings.setBool(QStringLiteral("preferences.display.lastNameUppercase"), *c.uppercase);
    }
    EXPECT_EQ(Student::formatDisplayName(QStringLiteral("Vuv"), QStringLiteral("Urarora"), settings), c.expected);
}

// The rows are the unset state and the four combinations of the two flags. Capitals follow the
// last name wherever it stands: "Vuv URARORA" in one order, "URARORA Vuv" in the other.
INSTANTIATE_TEST_SUITE_P(Settings,
    StudentDisplayNameTest,
    ::testing::Values(DisplayCase { std::nullopt, std::nullopt, QStringLiteral("Vuv Urarora") },
        DisplayCase { false, false, QStringLiteral("Vuv Urarora") },
        DisplayCase { false, true, QStringLiteral("Vuv URARORA") },
        DisplayCase { true, false, QStringLiteral("Urarora Vuv") },
        DisplayCase { true, true, QStringLiteral("URARORA Vuv") }));

// The order key is left unset, so the first name leads. Capitals may lengthen a name, as
// "Großmann" becomes "GROSSMANN". The joining space stays even when the last name is empty, which
// gives "Anna " with its trailing space.
TEST(StudentDisplayName, UpperCasingIsLocaleFreeAndNothingIsTrimmed)
{
    Settings settings;
    settings.setBool(QStringLiteral("preferences.display.lastNameUppercase"), true);
    EXPECT_EQ(Student::formatDisplayName(QStringLiteral("Jan"), QStringLiteral("van den Broek"), settings),
        QStringLiteral("Jan VAN DEN BROEK"));
    EXPECT_EQ(Student::formatDisplayName(QStringLiteral("Anna"), QStringLiteral("Großmann"), settings),
        QStringLiteral("Anna GROSSMANN"));
    EXPECT_EQ(Student::formatDisplayName(QStringLiteral("Anna"), QString(), settings), QStringLiteral("Anna "));
}

TEST(StudentDisplayName, UsesTheEffectiveFirstName)
{
    Settings settings;
    settings.setBool(QStringLiteral("preferences.display.lastNameFirst"), true);
    // The static function trims nothing, so the member has to resolve the chosen name first: " Max
    // " replaces "Maximilien" and loses its spaces before the two parts are joined.
    EXPECT_EQ(studentNamed(QStringLiteral("Maximilien"), QStringLiteral("Dupuis"), QStringLiteral(" Max "))
                  .displayName(settings),
        QStringLiteral("Dupuis Max"));
}

TEST(StudentDisplayName, ANonBooleanSettingCountsAsFalse)
{
    Settings settings;
    // The key holds the text "true", not a boolean. It is not converted when read, so the first
    // name still leads.
    settings.setString(QStringLiteral("preferences.display.lastNameFirst"), QStringLiteral("true"));
    EXPECT_EQ(Student::formatDisplayName(QStringLiteral("Vuv"), QStringLiteral("Urarora"), settings),
        QStringLiteral("Vuv Urarora"));
}

struct TeacherCase
{
    // With nullopt the setting decides the order; true or false decides it whatever the setting
    // says.
    std::optional<bool> argument;
    bool settingLastFirst;
    bool settingUpper;
    QString expected;
};

// The argument rules the order alone, and capitals still follow their setting. With false against
// a setting of true, and capitals on, the result is "Luc OST".
TEST(TeacherDisplayName, AnExplicitOrderWinsOverTheSetting)
{
    const TeacherCase cases[] = {
        { std::nullopt, false, false, QStringLiteral("Luc Ost") },
        { std::nullopt, true, false, QStringLiteral("Ost Luc") },
        { false, true, false, QStringLiteral("Luc Ost") },
        { false, true, true, QStringLiteral("Luc OST") },
        { true, false, true, QStringLiteral("OST Luc") },
    };
    for (const auto& c : cases) {
        Settings settings;
        settings.setBool(QStringLiteral("preferences.display.lastNameFirst"), c.settingLastFirst);
        settings.setBool(QStringLiteral("preferences.display.lastNameUppercase"), c.settingUpper);
        EXPECT_EQ(
            Teacher::formatDisplayName(QStringLiteral("Luc"), QStringLiteral("Ost"), c.argument, settings), c.expected);
    }
}

TEST(TeacherInitials, NoChosenFirstName)
{
    Teacher t;
    t.firstName = QStringLiteral("Jean-Luc");
    t.lastName = QStringLiteral("Ost");
    EXPECT_EQ(t.initials(), QStringLiteral("JO"));
    // An emptied first name leaves the initial of the last name by itself, with no placeholder.
    t.firstName.clear();
    EXPECT_EQ(t.initials(), QStringLiteral("O"));
}

// An unset day and a day holding an empty text must give the same answer, so a test for presence
// alone would not do.
TEST(TeacherInactive, AnEmptyDayCountsAsActive)
{
    Teacher t;
    EXPECT_FALSE(t.isInactive());
    t.inactiveSince = QString();
    EXPECT_FALSE(t.isInactive());
    t.inactiveSince = QStringLiteral("2026-02-01");
    EXPECT_TRUE(t.isInactive());
}

// A level with several groups takes a row of its own, while neighbouring levels with one group
// each share one. BAC2A and BAC2B therefore part BAC1 from BAC3, giving three rows. A gap in the
// levels does not split a row, and the input order does not matter, since BAC3, BAC1, BAC2 comes
// out sorted.
TEST(RowsByLevel, SingleLevelsShareARow)
{
    // The parsed result is dereferenced unchecked, so pass only texts that ClassGroup::parse
    // accepts.
    const auto g = [](const char* raw) { return *ClassGroup::parse(QString::fromLatin1(raw)); };
    using Rows = QList<QList<ClassGroup>>;
    EXPECT_EQ(rowsByLevel({ g("BAC1A"), g("BAC1B"), g("BAC2"), g("BAC3") }),
        (Rows { { g("BAC1A"), g("BAC1B") }, { g("BAC2"), g("BAC3") } }));
    EXPECT_EQ(rowsByLevel({ g("BAC1"), g("BAC2A"), g("BAC2B"), g("BAC3") }),
        (Rows { { g("BAC1") }, { g("BAC2A"), g("BAC2B") }, { g("BAC3") } }));
    EXPECT_EQ(rowsByLevel({ g("BAC3"), g("BAC1"), g("BAC2") }), (Rows { { g("BAC1"), g("BAC2"), g("BAC3") } }));
    EXPECT_EQ(rowsByLevel({ g("BAC1"), g("BAC3") }), (Rows { { g("BAC1"), g("BAC3") } }));
    EXPECT_EQ(rowsByLevel({ g("BAC1Z"), g("BAC2") }), (Rows { { g("BAC1Z"), g("BAC2") } }));
    EXPECT_TRUE(rowsByLevel({}).isEmpty());
}

} // namespace
