/*
 * Compares the list of preference keys with expectations written out by hand: which keys exist,
 * what each one falls back to, and how a stored value is judged. A reading carries a state
 * (Absent, Valid or Malformed) and a value that can be used whatever the state. The tests look a
 * key up by name, store something through the Settings setter that suits its type, or deliberately
 * through another one, and then check both parts of the reading. They also fix the spelling of the
 * group colour keys.
 */
#include <gtest/gtest.h>

#include "platform/Settings.h"
#include "services/preferences/PreferenceKeys.h"

namespace {

using PreferenceKeys::State;

// How to store a value of the wrong kind for a key of each type.
void storeWrongKind(Settings& settings, const PreferenceKeys::Key& key)
{
    // A Text key gets a number and the other types get a word that reads neither as a number nor
    // as a truth value, so one helper covers every key.
    if (key.type == PreferenceKeys::Type::Text) {
        settings.setInt(key.name, 3);
    } else {
        settings.setString(key.name, QStringLiteral("oui"));
    }
}

TEST(PreferenceKeysTest, EveryKeyIsListedOnceAndAFreshAccountReadsItsDefault)
{
    // The defaults are repeated here rather than taken from the keys, so a default changed by
    // mistake makes the test fail. A new key needs a row of its own.
    const struct
    {
        const char* key;
        QVariant fallback;
    } expected[] = {
        { PreferenceKeys::colorScheme, QStringLiteral("system") },
        { PreferenceKeys::courseIconShowsType, false },
        { PreferenceKeys::showTeacherInCourseList, false },
        { PreferenceKeys::startupView, QStringLiteral("dashboard") },
        { PreferenceKeys::lastNameFirst, false },
        { PreferenceKeys::lastNameUppercase, false },
        { PreferenceKeys::coursesPersonalOnly, false },
        { PreferenceKeys::monochromeIcons, false },
        { PreferenceKeys::personalTeacherId, QString() },
        { PreferenceKeys::institutionName, QString() },
        { PreferenceKeys::logoPath, QString() },
        { PreferenceKeys::backupSchedule, QStringLiteral("never") },
        { PreferenceKeys::backupMaxCopies, 5 },
        { PreferenceKeys::attendanceFullExport, true },
        { PreferenceKeys::attendanceIncludePresent, false },
        { PreferenceKeys::attendanceIncludeAbsent, false },
        { PreferenceKeys::attendanceIncludeLate, false },
        { PreferenceKeys::attendanceIncludeExcused, false },
        { PreferenceKeys::exportUseFixedLocation, false },
        { PreferenceKeys::selectedTab, 0 },
        { PreferenceKeys::syncServerURL, QString() },
        { PreferenceKeys::syncEnabled, false },
        { PreferenceKeys::syncAllowSelfSignedCert, false },
        { PreferenceKeys::autoLockTimeout, 900 },
        { PreferenceKeys::confirmDeadlineDays, 7 },
    };
    // The size check catches a key added without a row here, and the lookups below catch a row
    // whose key is gone. The cast is there because std::size is unsigned while qsizetype is
    // signed.
    ASSERT_EQ(PreferenceKeys::all().size(), qsizetype(std::size(expected)));
    const Settings fresh;
    for (const auto& e : expected) {
        const std::optional<PreferenceKeys::Key> key = PreferenceKeys::find(QString::fromLatin1(e.key));
        // ASSERT rather than EXPECT, because the next lines dereference the optional.
        ASSERT_TRUE(key) << e.key;
        // This checks the default declared with the key; the check on reading.value below proves
        // that read() really hands it out when nothing is stored.
        EXPECT_EQ(key->defaultValue, e.fallback) << e.key;
        const PreferenceKeys::Reading reading = PreferenceKeys::read(fresh, *key);
        EXPECT_EQ(reading.state, State::Absent) << e.key;
        EXPECT_EQ(reading.value, e.fallback) << e.key;
    }
    // Nothing is written by reading.
    EXPECT_TRUE(fresh.keys().isEmpty());
}

TEST(PreferenceKeysTest, AValueOfAnotherKindIsMalformedAndReadsTheDefault)
{
    for (const PreferenceKeys::Key& key : PreferenceKeys::all()) {
        // Each key gets new settings, so a value stored for one key cannot affect the reading of
        // the next.
        Settings settings;
        storeWrongKind(settings, key);
        const PreferenceKeys::Reading reading = PreferenceKeys::read(settings, key);
        EXPECT_EQ(reading.state, State::Malformed) << qPrintable(key.name);
        EXPECT_EQ(reading.value, key.defaultValue) << qPrintable(key.name);
    }
}

TEST(PreferenceKeysTest, StoredValuesAreReadAsTheirRulesSay)
{
    // Numbers out of range are not all treated alike. For backupMaxCopies, 50 reads as 20 and 0
    // reads as 1, the nearest accepted values and not the default 5. For selectedTab, 9 goes back
    // to the default 0. Zero is Valid for autoLockTimeout, although its default is 900.
    const struct
    {
        const char* name;
        const char* key;
        QVariant stored;
        State state;
        // What read() must return. In a Malformed row it differs from the stored value, and need
        // not be the default either.
        QVariant value;
    } cases[] = {
        { "darkScheme", PreferenceKeys::colorScheme, QStringLiteral("dark"), State::Valid, QStringLiteral("dark") },
        { "unknownSchemeFollowsTheSystem",
            PreferenceKeys::colorScheme,
            QStringLiteral("sepia"),
            State::Malformed,
            QStringLiteral("system") },
        { "reportsSection",
            PreferenceKeys::startupView,
            QStringLiteral("reminders"),
            State::Valid,
            QStringLiteral("reminders") },
        { "unknownSectionOpensTheDashboard",
            PreferenceKeys::startupView,
            QStringLiteral("settings"),
            State::Malformed,
            QStringLiteral("dashboard") },
        { "weekly", PreferenceKeys::backupSchedule, QStringLiteral("weekly"), State::Valid, QStringLiteral("weekly") },
        { "unknownScheduleIsNever",
            PreferenceKeys::backupSchedule,
            QStringLiteral("hourly"),
            State::Malformed,
            QStringLiteral("never") },
        { "twelveCopies", PreferenceKeys::backupMaxCopies, 12, State::Valid, 12 },
        { "fiftyCopiesKeepTwenty", PreferenceKeys::backupMaxCopies, 50, State::Malformed, 20 },
        { "zeroCopiesKeepOne", PreferenceKeys::backupMaxCopies, 0, State::Malformed, 1 },
        { "deadlineZeroIsOne", PreferenceKeys::confirmDeadlineDays, 0, State::Malformed, 1 },
        { "deadlineSixty", PreferenceKeys::confirmDeadlineDays, 60, State::Valid, 60 },
        { "neverLocks", PreferenceKeys::autoLockTimeout, 0, State::Valid, 0 },
        { "paneNine", PreferenceKeys::selectedTab, 9, State::Malformed, 0 },
        { "paneMinusOne", PreferenceKeys::selectedTab, -1, State::Malformed, 0 },
        { "paneFive", PreferenceKeys::selectedTab, 5, State::Valid, 5 },
        { "nameKeptAsTyped",
            PreferenceKeys::institutionName,
            QStringLiteral("  École  "),
            State::Valid,
            QStringLiteral("  École  ") },
        { "fullExportOff", PreferenceKeys::attendanceFullExport, false, State::Valid, false },
        { "lastNameFirst", PreferenceKeys::lastNameFirst, true, State::Valid, true },
    };
    for (const auto& c : cases) {
        Settings settings;
        // The optional is dereferenced unchecked, so a row may only use a key that the first test
        // lists.
        const PreferenceKeys::Key key = *PreferenceKeys::find(QString::fromLatin1(c.key));
        // The setter follows the key's declared type, so a Malformed result here comes from the
        // rule on the value and not from its kind, which the previous test covers.
        switch (key.type) {
        case PreferenceKeys::Type::Bool:
            settings.setBool(key.name, c.stored.toBool());
            break;
        case PreferenceKeys::Type::Int:
            settings.setInt(key.name, c.stored.toInt());
            break;
        case PreferenceKeys::Type::Text:
            settings.setString(key.name, c.stored.toString());
            break;
        }
        const PreferenceKeys::Reading reading = PreferenceKeys::read(settings, key);
        EXPECT_EQ(reading.state, c.state) << c.name;
        EXPECT_EQ(reading.value, c.value) << c.name;
    }
}

TEST(PreferenceKeysTest, GroupColourKeysEndWithTheGroupsRawText)
{
    EXPECT_EQ(PreferenceKeys::groupColourKey(QStringLiteral("BAC1A")), QStringLiteral("preferences.color.BAC1A"));
    // The device's API key is a secret: no setting of the window holds it.
    for (const PreferenceKeys::Key& key : PreferenceKeys::all()) {
        // Case is ignored so that a spelling such as "ApiKey" is caught as well.
        EXPECT_FALSE(key.name.contains(QLatin1String("apiKey"), Qt::CaseInsensitive)) << qPrintable(key.name);
    }
}

} // namespace
