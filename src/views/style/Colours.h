#pragma once

#include <optional>

#include <QColor>
#include <QPalette>
#include <QString>

class Settings;

// The colour rules shared by every screen: the stored hex text of course, option
// and class-group colours, the fixed named colours (each with a light and a dark
// value, picked from the palette in use), class-group badge colours and the
// monochrome-icons preference.
namespace Colours {

// "#007AFF": the colour used when a stored text is not a colour.
QString fallbackHex();
// "#8E8E93": the grey of option pills whose colour does not parse.
QString pillGreyHex();

// Reads "#RRGGBB" (any run of "#" trimmed at both ends, six hexadecimal digits in
// either case, no white space). Anything else gives no colour.
std::optional<QColor> fromHex(const QString& text);
QColor fromHex(const QString& text, const QColor& fallback);

// Writes "#RRGGBB" in upper case: each sRGB component clamped to 0..1, times 255,
// truncated. An invalid colour gives "#007AFF".
QString hexString(const QColor& colour);

// The fixed named colours. Their light and dark values are ours to keep stable.
enum class Named {
    Red,
    Orange,
    Yellow,
    Green,
    Mint,
    Teal,
    Cyan,
    Blue,
    Indigo,
    Purple,
    Pink,
    Brown,
    Grey,
};

// True when `palette` draws light text on a dark window.
bool isDark(const QPalette& palette);
QColor named(Named colour, const QPalette& palette);
QColor named(Named colour); // with the application's palette
// The secondary text colour (labels of lesser weight, neutral pills).
// The dark appearance of the whole application ("preferences.colorScheme" = "dark").
QPalette darkPalette();

QColor secondary(const QPalette& palette);
QColor secondary();
// `colour` with the given opacity (0..1).
QColor withOpacity(const QColor& colour, double opacity);

// Settings key of a class group's chosen colour: "preferences.color." + raw text.
QString classGroupColourKey(const QString& classGroupRaw);

// The built-in colour of a class-group badge (its level's colour, shifted for group letters).
QColor defaultBadgeColor(const QString& classGroupRaw, const QPalette& palette);
QColor defaultBadgeColor(const QString& classGroupRaw);
// The user's chosen colour when one is stored and valid, else the built-in one.
QColor badgeColor(const QString& classGroupRaw, const Settings& settings, const QPalette& palette);
QColor badgeColor(const QString& classGroupRaw); // shared settings, application palette

// `base` with its hue moved by `hueShift` (wrapping around 0..1) and its brightness
// multiplied by `brightnessFactor` (at most 1); saturation and alpha unchanged.
QColor shifted(const QColor& base, double hueShift, double brightnessFactor);

// "preferences.display.monochromeIcons" (Boolean, default false).
QString monochromeIconsKey();
bool monochromeIcons(const Settings& settings);
// The colour of an icon that is normally `normal`: the secondary grey in monochrome mode.
QColor iconColor(const QColor& normal, const Settings& settings, const QPalette& palette);
// The tint of controls that follow the accent: grey in monochrome mode, else the palette's highlight.
QColor neutralAccent(const Settings& settings, const QPalette& palette);

} // namespace Colours
