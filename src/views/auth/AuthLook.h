#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Type sizes and colours shared by the lock, password-creation and password screens.
namespace AuthLook {

QFont largeTitleFont(const QFont& base); // 26 px bold
QFont bodyFont(const QFont& base); // 13 px
QFont calloutFont(const QFont& base); // 12 px
QFont captionFont(const QFont& base); // 11 px

QColor accent(const QWidget* widget);
QColor secondary(const QWidget* widget);
QColor red();
QColor orange();
QColor green();

// A plain-text label in `font` and `colour` (the palette's text colour when invalid).
QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
// Sets a label's text colour through its palette.
void setTextColour(QLabel* label, const QColor& colour);

// A borderless text button in `font`, its text in `colour` (grey while disabled),
// with the pointing cursor.
void makeBorderless(QPushButton* button, const QFont& font, const QColor& colour);

// The screens' header: the shield symbol at 72 px in the accent colour, the title
// in the large-title font and one secondary line, centred, 12 px apart. Returns the
// subtitle label. With a `wrapWidth` the subtitle wraps, centred, within that width.
QLabel* addHeader(
    QVBoxLayout* column, const QString& title, const QString& subtitle, QWidget* parent, int wrapWidth = 0);

} // namespace AuthLook
