/*
 * Supplies the fonts, colours and small building blocks of a form, which addHeader combines into a
 * symbol, a title and a subtitle. Fonts keep the family of the base font but take fixed pixel
 * sizes. The accent and secondary colours are read from a widget's palette at the moment of the
 * call, while red, orange and green need no widget. An invalid QColor stands for no colour of its
 * own.
 */
#include "views/auth/AuthLook.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/FlatButtonFocus.h"

namespace AuthLook {

namespace {

QFont sized(const QFont& base, int pixels, bool bold = false)
{
    QFont font = base;
    font.setPixelSize(pixels);
    // Set in both cases, so a bold base font still gives a regular body, callout or caption font.
    font.setBold(bold);
    return font;
}

} // namespace

QFont largeTitleFont(const QFont& base)
{
    return sized(base, 26, true);
}

QFont bodyFont(const QFont& base)
{
    return sized(base, 13);
}

QFont calloutFont(const QFont& base)
{
    return sized(base, 12);
}

QFont captionFont(const QFont& base)
{
    return sized(base, 11);
}

QColor accent(const QWidget* widget)
{
    return widget->palette().color(QPalette::Highlight);
}

QColor secondary(const QWidget* widget)
{
    return Colours::secondary(widget->palette());
}

QColor red()
{
    return Colours::named(Colours::Named::Red);
}

QColor orange()
{
    return Colours::named(Colours::Named::Orange);
}

QColor green()
{
    return Colours::named(Colours::Named::Green);
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    // An invalid colour undoes an earlier one: the label's palette may still hold that colour, so
    // the parent's text colour is taken. A label without a parent keeps the colour it has.
    const QColor text = colour.isValid() ? colour
        : label->parentWidget()          ? label->parentWidget()->palette().color(QPalette::WindowText)
                                         : palette.color(QPalette::WindowText);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    label->setPalette(palette);
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Text containing markup is shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    // Without a valid colour no palette is set, and the label goes on following its parent's.
    if (colour.isValid()) {
        setTextColour(label, colour);
    }
    return label;
}

// The colours are written into the style sheet as fixed values, so a change of palette needs a new
// call.
void makeBorderless(QPushButton* button, const QFont& font, const QColor& colour)
{
    button->setFlat(true);
    FlatButtonFocus::apply(button);
    // Inside a dialog, an auto-default button with the focus would answer the Enter key.
    button->setAutoDefault(false);
    button->setFont(font);
    // HexArgb keeps the alpha, as in "#80ffffff" for half-transparent white; the plain name would
    // drop it and show the colour opaque.
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px; color: %1; }"
                       "QPushButton:disabled { color: %2; }")
            .arg(colour.name(QColor::HexArgb), secondary(button).name(QColor::HexArgb)));
    ClickableCursor::apply(button);
}

// Returns the subtitle label, so the caller can change its text later. A wrapWidth of 0 or less
// leaves the subtitle unwrapped. The labels belong to `parent`, the inner layout to `column`.
QLabel* addHeader(QVBoxLayout* column, const QString& title, const QString& subtitle, QWidget* parent, int wrapWidth)
{
    auto* header = new QVBoxLayout;
    header->setSpacing(12);
    header->setContentsMargins(0, 0, 0, 0);

    auto* symbol = new QLabel(parent);
    symbol->setPixmap(Icons::drawn(QStringLiteral("lock.shield.fill"), accent(parent)).pixmap(72, 72));
    symbol->setAlignment(Qt::AlignCenter);
    header->addWidget(symbol, 0, Qt::AlignHCenter);

    // The invalid colour leaves the title in the inherited text colour.
    auto* heading = label(title, largeTitleFont(parent->font()), QColor(), parent);
    heading->setAlignment(Qt::AlignCenter);
    header->addWidget(heading, 0, Qt::AlignHCenter);

    auto* line = label(subtitle, bodyFont(parent->font()), secondary(parent), parent);
    line->setAlignment(Qt::AlignCenter);
    if (wrapWidth > 0) {
        // Wrapping is turned on before the height is measured, so that the measure counts the
        // wrapped lines. The height reserved is that of the present text; a longer one set later
        // needs it computed again.
        line->setWordWrap(true);
        line->setFixedWidth(wrapWidth);
        // An aligned item gets no height-for-width from its layout: reserve the lines.
        line->setMinimumHeight(line->heightForWidth(wrapWidth));
    }
    header->addWidget(line, 0, Qt::AlignHCenter);

    column->addLayout(header);
    return line;
}

} // namespace AuthLook
