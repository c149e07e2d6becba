/*
 * Checks how colours are read from and written to hex text, shifted in hue and brightness, and
 * chosen for group badges and icons. The expected badge colours are built with the same named and
 * shifted functions that other tests here pin down, so a badge failure points at the choice of
 * colour rather than at the arithmetic. Results that depend on the window's look take a palette,
 * and those that depend on the user's choices take a Settings object that the test fills itself.
 */
#include <gtest/gtest.h>

#include <QPalette>

#include "platform/Settings.h"
#include "views/style/Colours.h"
#include "views/style/CoursePalette.h"

namespace {

QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    return palette;
}

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    palette.setColor(QPalette::WindowText, Qt::white);
    return palette;
}

TEST(ColoursTest, ParsesOnlySixHexDigitsWithHashesTrimmed)
{
    const QColor red = *Colours::fromHex(QStringLiteral("#FF3B30"));
    // Case is ignored and hashes go from both ends, so "##FF3B30#" comes down to FF3B30 and gives
    // the same colour as the reference.
    const char* valid[] = { "#ff3b30", "FF3B30", "##FF3B30#", "#Ff3B30" };
    for (const char* text : valid) {
        const std::optional<QColor> parsed = Colours::fromHex(QString::fromLatin1(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->rgba(), red.rgba()) << text;
    }
    // Spaces are not trimmed, unlike hashes. "+FFFFF" and "0x1234" are six characters long and
    // could pass for numbers, so each character has to be a hex digit.
    const char* invalid[] = { "#FF3B3", "#FF3B300", " #FF3B30", "#FF3B30 ", "#GG0000", "", "#", "#+FFFFF", "#0x1234" };
    for (const char* text : invalid) {
        EXPECT_FALSE(Colours::fromHex(QString::fromLatin1(text)).has_value()) << text;
    }
    EXPECT_EQ(red.red(), 255);
    EXPECT_EQ(red.green(), 0x3B);
    EXPECT_EQ(red.blue(), 0x30);
}

TEST(ColoursTest, WritesEveryByteBackExactly)
{
    // The comparison is on text, so the palette's entries have to be stored just as hexString
    // writes them, with the hash and upper-case digits.
    for (const CoursePalette::Entry& entry : CoursePalette::colors()) {
        EXPECT_EQ(Colours::hexString(*Colours::fromHex(entry.hex)), entry.hex);
    }
    // Takes each channel through all 256 values, green running backwards: 10 gives #0AF50A. The
    // padding to two digits keeps the leading zero that a small byte needs.
    for (int value = 0; value < 256; ++value) {
        const QString hex = QStringLiteral("#%1%2%3")
                                .arg(value, 2, 16, QLatin1Char('0'))
                                .arg(255 - value, 2, 16, QLatin1Char('0'))
                                .arg(value, 2, 16, QLatin1Char('0'))
                                .toUpper();
        ASSERT_EQ(Colours::hexString(*Colours::fromHex(hex)), hex);
    }
    // An invalid colour still gives usable text, the same hex as the palette entry at index 7.
    EXPECT_EQ(Colours::hexString(QColor()), QStringLiteral("#007AFF"));
}

TEST(ColoursTest, PaletteHasThirteenUniqueEntriesInOrder)
{
    const QList<CoursePalette::Entry>& colors = CoursePalette::colors();
    // Stops the test here on a wrong size, because the indexed reads below need the entries to
    // exist.
    ASSERT_EQ(colors.size(), 13);
    EXPECT_EQ(colors.first().name, QStringLiteral("Rouge"));
    EXPECT_EQ(colors.at(7).hex, QStringLiteral("#007AFF"));
    EXPECT_EQ(colors.last().hex, QStringLiteral("#8E8E93"));
    // The set drops duplicates, so it reaches 13 only if no two entries share a hex value.
    QSet<QString> hexes;
    for (const CoursePalette::Entry& entry : colors) {
        hexes.insert(entry.hex);
    }
    EXPECT_EQ(hexes.size(), 13);
}

TEST(ColoursTest, ShiftWrapsHueAndCapsBrightness)
{
    // Hue is a fraction of a circle: 0.03 - 0.07 = -0.04 comes round to 0.96, and 0.03 + 0.99 =
    // 1.02 to 0.02. Brightness is a factor on the value: 0.9 x 2.0 stops at 1.0, and 0.9 x 0.5
    // gives 0.45. The tolerances absorb rounding between colour forms.
    const QColor base = QColor::fromHsvF(0.03f, 0.5f, 0.9f);
    const QColor wrapped = Colours::shifted(base, -0.07, 1.0).toHsv();
    EXPECT_NEAR(wrapped.hsvHueF(), 0.96, 0.005);
    EXPECT_NEAR(wrapped.hsvSaturationF(), 0.5, 0.005);
    const QColor capped = Colours::shifted(base, 0.0, 2.0).toHsv();
    EXPECT_NEAR(capped.valueF(), 1.0, 0.001);
    const QColor dimmed = Colours::shifted(base, 0.99, 0.5).toHsv();
    EXPECT_NEAR(dimmed.hsvHueF(), 0.02, 0.005);
    EXPECT_NEAR(dimmed.valueF(), 0.45, 0.005);
}

// A group name with its expected badge, described as a named colour plus the shift and factor
// handed to Colours::shifted; 0 and 1 leave the colour as it is.
struct BadgeCase
{
    const char* group;
    Colours::Named base;
    double hueShift;
    double brightness;
};

TEST(ColoursTest, DefaultBadgeColoursFollowLevelAndLetter)
{
    // BAC2E, for example, is teal turned back by 0.07 with its brightness multiplied by 0.62. An
    // unlisted suffix such as "Z" or " bis" falls back to the plain colour of its level.
    const BadgeCase cases[] = {
        { "BAC1", Colours::Named::Indigo, 0, 1 },
        { "BAC1A", Colours::Named::Blue, 0, 1 },
        { "BAC1B", Colours::Named::Purple, 0, 1 },
        { "BAC2", Colours::Named::Teal, 0, 1 },
        { "BAC3", Colours::Named::Orange, 0, 1 },
        { "BAC1C", Colours::Named::Blue, -0.14, 0.85 },
        { "BAC2A", Colours::Named::Teal, -0.07, 1.0 },
        { "BAC2E", Colours::Named::Teal, -0.07, 0.62 },
        { "BAC3D", Colours::Named::Orange, +0.14, 1.0 },
        { "BAC3H", Colours::Named::Orange, +0.14, 0.62 },
        { "BAC2 bis", Colours::Named::Teal, 0, 1 },
        { "BAC3Z", Colours::Named::Orange, 0, 1 },
        { "bac2c", Colours::Named::Blue, 0, 1 },
    };
    for (const QPalette& palette : { lightPalette(), darkPalette() }) {
        for (const BadgeCase& c : cases) {
            const QColor expected = Colours::shifted(Colours::named(c.base, palette), c.hueShift, c.brightness);
            EXPECT_EQ(Colours::defaultBadgeColor(QString::fromLatin1(c.group), palette).rgb(), expected.rgb())
                << c.group;
        }
    }
    // Shows that the two palettes really lead to different named colours; otherwise the dark pass
    // of the loop could merely repeat the light one.
    EXPECT_NE(Colours::named(Colours::Named::Blue, lightPalette()).rgb(),
        Colours::named(Colours::Named::Blue, darkPalette()).rgb());
}

TEST(ColoursTest, ChosenBadgeColourWinsOnlyWhenValid)
{
    Settings settings;
    const QPalette palette = lightPalette();
    const QColor teal = Colours::named(Colours::Named::Teal, palette);
    EXPECT_EQ(Colours::badgeColor(QStringLiteral("BAC2"), settings, palette).rgb(), teal.rgb());
    settings.setString(QStringLiteral("preferences.color.BAC2"), QStringLiteral("#FF2D55"));
    EXPECT_EQ(
        Colours::hexString(Colours::badgeColor(QStringLiteral("BAC2"), settings, palette)), QStringLiteral("#FF2D55"));
    // A choice belongs to the exact group name: the one stored for BAC2 does not carry over to
    // BAC2A.
    EXPECT_EQ(Colours::badgeColor(QStringLiteral("BAC2A"), settings, palette).rgb(),
        Colours::defaultBadgeColor(QStringLiteral("BAC2A"), palette).rgb());
    // Each bad value replaces the previous one under the same key, and the badge has to return to
    // the default teal instead of keeping the earlier #FF2D55.
    for (const char* bad : { "", "rose", "#FF2D5" }) {
        settings.setString(QStringLiteral("preferences.color.BAC2"), QString::fromLatin1(bad));
        EXPECT_EQ(Colours::badgeColor(QStringLiteral("BAC2"), settings, palette).rgb(), teal.rgb()) << bad;
    }
}

TEST(ColoursTest, MonochromeIconsTurnIconsGreyButNotWhenOff)
{
    Settings settings;
    const QPalette palette = lightPalette();
    const QColor red(Qt::red);
    EXPECT_EQ(Colours::iconColor(red, settings, palette), red);
    settings.setBool(QStringLiteral("preferences.display.monochromeIcons"), true);
    EXPECT_EQ(Colours::iconColor(red, settings, palette), Colours::secondary(palette));
    EXPECT_EQ(Colours::neutralAccent(settings, palette), Colours::named(Colours::Named::Grey, palette));
}

} // namespace
