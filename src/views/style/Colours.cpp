/*
 * Supplies the colours of the interface: named colours in a light and a dark variant, conversion
 * to and from hex text, badge colours of class groups, and the dark palette. Whether a palette
 * counts as dark is worked out from its own window and text colours, not from a stored flag. A
 * badge takes the user's stored colour if it can be read, and otherwise one derived from the
 * group's level and letter. Overloads without a palette use the application's palette. Nothing is
 * cached, so a changed setting or palette shows at the next call.
 */
#include "views/style/Colours.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QRgba64>

#include "platform/Settings.h"
#include "views/widgets/ClassGroupText.h"

namespace Colours {

namespace {

// Both values are 0xRRGGBB with the alpha byte left at zero, so they must go through
// QColor::fromRgb, which ignores that byte and gives an opaque colour.
struct LightDark
{
    QRgb light;
    QRgb dark;
};

LightDark valuesOf(Named colour)
{
    switch (colour) {
    case Named::Red:
        return { 0xFF3B30, 0xFF453A };
    case Named::Orange:
        return { 0xFF9500, 0xFF9F0A };
    case Named::Yellow:
        return { 0xFFCC00, 0xFFD60A };
    case Named::Green:
        return { 0x34C759, 0x30D158 };
    case Named::Mint:
        return { 0x00C7BE, 0x63E6E2 };
    case Named::Teal:
        return { 0x30B0C7, 0x40C8E0 };
    case Named::Cyan:
        return { 0x32ADE6, 0x64D2FF };
    case Named::Blue:
        return { 0x007AFF, 0x0A84FF };
    case Named::Indigo:
        return { 0x5856D6, 0x5E5CE6 };
    case Named::Purple:
        return { 0xAF52DE, 0xBF5AF2 };
    case Named::Pink:
        return { 0xFF2D55, 0xFF375F };
    case Named::Brown:
        return { 0xA2845E, 0xAC8E68 };
    case Named::Grey:
        return { 0x8E8E93, 0x98989D };
    }
    // Reached only by a value outside the enumerators; it gives the same pair as Grey.
    return { 0x8E8E93, 0x98989D };
}

// The hue is a fraction of the full colour circle, so 0.07 is about 25 degrees; the brightness
// multiplies the HSV value.
struct LetterShift
{
    QChar letter;
    double hue;
    double brightness;
};

// Hue shift and brightness factor of each group letter.
constexpr LetterShift kLetterShifts[] = {
    { QChar(u'A'), -0.07, 1.0 },
    { QChar(u'B'), +0.07, 0.8 },
    { QChar(u'C'), -0.14, 0.85 },
    { QChar(u'D'), +0.14, 1.0 },
    { QChar(u'E'), -0.07, 0.62 },
    { QChar(u'F'), +0.07, 0.62 },
    { QChar(u'G'), -0.14, 0.62 },
    { QChar(u'H'), +0.14, 0.62 },
};

// Level 1 and every level other than 2 and 3 share blue.
QColor levelColour(int level, const QPalette& palette)
{
    switch (level) {
    case 2:
        return named(Named::Teal, palette);
    case 3:
        return named(Named::Orange, palette);
    default:
        return named(Named::Blue, palette);
    }
}

} // namespace

QString fallbackHex()
{
    return QStringLiteral("#007AFF");
}

QString pillGreyHex()
{
    return QStringLiteral("#8E8E93");
}

// Strips every '#' at both ends, then requires exactly six hex digits in either case: "##ff9500#"
// gives 255, 149, 0, while "#FFF", inner spaces or an eight-digit form with alpha give nothing.
std::optional<QColor> fromHex(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char('#')) {
        ++start;
    }
    while (end > start && text.at(end - 1) == QLatin1Char('#')) {
        --end;
    }
    if (end - start != 6) {
        return std::nullopt;
    }
    uint value = 0;
    for (qsizetype i = start; i < end; ++i) {
        const char16_t c = text.at(i).unicode();
        uint digit = 0;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            return std::nullopt;
        }
        // Six digits fill 24 bits, so the value cannot overflow; red ends up in the top byte.
        value = value * 16 + digit;
    }
    return QColor::fromRgbF(
        ((value >> 16) & 255) / 255.0f, ((value >> 8) & 255) / 255.0f, (value & 255) / 255.0f, 1.0f);
}

QColor fromHex(const QString& text, const QColor& fallback)
{
    return fromHex(text).value_or(fallback);
}

// Alpha is dropped, so a translucent colour does not survive a round trip through text. An invalid
// colour gives the fallback.
QString hexString(const QColor& colour)
{
    if (!colour.isValid()) {
        return fallbackHex();
    }
    // 16-bit components, scaled to 0..255 and truncated (exact for colours read from hex).
    const QRgba64 rgb = colour.toRgb().rgba64();
    // For example 149 is held as 149 * 257 = 38293, and 38293 * 255 / 65535 gives 149 again, while
    // 38292 truncates to 148. The product stays below 2^24, well within 32 bits.
    auto component = [](quint16 value) { return static_cast<int>(static_cast<quint32>(value) * 255u / 65535u); };
    return QStringLiteral("#%1%2%3")
        .arg(component(rgb.red()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.green()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.blue()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Dark means a window darker than its text; equal lightness counts as light.
bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor named(Named colour, const QPalette& palette)
{
    const LightDark values = valuesOf(colour);
    return QColor::fromRgb(isDark(palette) ? values.dark : values.light);
}

QColor named(Named colour)
{
    return named(colour, QGuiApplication::palette());
}

QColor secondary(const QPalette& palette)
{
    // Both read at least 4.5:1 on a window and on a section of their theme.
    return isDark(palette) ? QColor::fromRgb(0x98989D) : QColor::fromRgb(0x636366);
}

QColor secondary()
{
    return secondary(QGuiApplication::palette());
}

QColor withOpacity(const QColor& colour, double opacity)
{
    QColor result = colour;
    result.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * colour.alphaF()));
    return result;
}

// The group text goes in unchanged, so two spellings of a group have separate stored colours.
QString classGroupColourKey(const QString& classGroupRaw)
{
    return QStringLiteral("preferences.color.") + classGroupRaw;
}

// Turns the hue and scales the brightness in HSV, keeping saturation and alpha.
QColor shifted(const QColor& base, double hueShift, double brightnessFactor)
{
    const QColor hsv = base.toHsv();
    float h = 0;
    float s = 0;
    float v = 0;
    float a = 0;
    hsv.getHsvF(&h, &s, &v, &a);
    if (h < 0) {
        h = 0; // achromatic colours carry no hue
    }
    // fmod keeps the sign of its first operand, so a negative result is moved up by one turn: 0.05
    // - 0.14 = -0.09 becomes 0.91. QColor::fromHsvF accepts hues from 0 to 1 only.
    double hue = std::fmod(static_cast<double>(h) + hueShift, 1.0);
    if (hue < 0) {
        hue += 1.0;
    }
    const double brightness = std::min(1.0, static_cast<double>(v) * brightnessFactor);
    return QColor::fromHsvF(static_cast<float>(hue), s, static_cast<float>(brightness), a).toRgb();
}

// The five fixed names are matched exactly, case included, before any parsing. Other names take
// the colour of their level, or of level 1 if none is found, and a letter from A to H then shifts
// it. Level 2 with letter B in a light palette starts from teal, turns the hue by +0.07 and lowers
// the brightness from 0.78 to about 0.62. Other letters and badly formed names keep the plain
// level colour.
QColor defaultBadgeColor(const QString& raw, const QPalette& palette)
{
    if (raw == QLatin1String("BAC1")) {
        return named(Named::Indigo, palette);
    }
    if (raw == QLatin1String("BAC1A")) {
        return named(Named::Blue, palette);
    }
    if (raw == QLatin1String("BAC1B")) {
        return named(Named::Purple, palette);
    }
    if (raw == QLatin1String("BAC2")) {
        return named(Named::Teal, palette);
    }
    if (raw == QLatin1String("BAC3")) {
        return named(Named::Orange, palette);
    }
    const ClassGroupText::Parts parts = ClassGroupText::parse(raw);
    const int level = parts.level.value_or(1);
    if (parts.wellFormed && parts.letter) {
        for (const LetterShift& shift : kLetterShifts) {
            if (shift.letter == *parts.letter) {
                return shifted(levelColour(level, palette), shift.hue, shift.brightness);
            }
        }
    }
    return levelColour(level, palette);
}

QColor defaultBadgeColor(const QString& raw)
{
    return defaultBadgeColor(raw, QGuiApplication::palette());
}

// A stored colour is used as it is in both light and dark palettes. Text that fromHex rejects is
// passed over, so a damaged setting still yields a usable badge.
QColor badgeColor(const QString& raw, const Settings& settings, const QPalette& palette)
{
    const std::optional<QString> stored = settings.stringValue(classGroupColourKey(raw));
    if (stored && !stored->isEmpty()) {
        if (const std::optional<QColor> colour = fromHex(*stored)) {
            return *colour;
        }
    }
    return defaultBadgeColor(raw, palette);
}

QColor badgeColor(const QString& raw)
{
    return badgeColor(raw, Settings::shared(), QGuiApplication::palette());
}

QString monochromeIconsKey()
{
    return QStringLiteral("preferences.display.monochromeIcons");
}

bool monochromeIcons(const Settings& settings)
{
    return settings.boolValue(monochromeIconsKey(), false);
}

QColor iconColor(const QColor& normal, const Settings& settings, const QPalette& palette)
{
    return monochromeIcons(settings) ? secondary(palette) : normal;
}

// Unlike iconColor, the monochrome case gives the named grey, not the secondary text colour.
QColor neutralAccent(const Settings& settings, const QPalette& palette)
{
    return monochromeIcons(settings) ? named(Named::Grey, palette) : palette.color(QPalette::Highlight);
}

// The dark appearance of the whole application.
QPalette darkPalette()
{
    QPalette dark;
    // Window has lightness 43 and WindowText 238, which is what makes isDark true for this palette
    // and selects the dark variants elsewhere. Changing either must keep that order.
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3a));
    dark.setColor(QPalette::ToolTipText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
    dark.setColor(QPalette::Highlight, QColor(0x2f, 0x7c, 0xf6));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    // Links a shade lighter than the accent, so that they read on the dark grounds.
    dark.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    dark.setColor(QPalette::LinkVisited, QColor(0xb5, 0x9c, 0xff));
    // setColor without a group writes all groups, so the disabled shades have to come after the
    // general ones or they would be overwritten.
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x77, 0x77, 0x77));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x77, 0x77, 0x77));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x77, 0x77, 0x77));
    return dark;
}

} // namespace Colours
