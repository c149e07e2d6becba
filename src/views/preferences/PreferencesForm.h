#pragma once

#include <QColor>
#include <QString>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QVBoxLayout;
class QWidget;

// The small pieces every pane of the settings window is built from.
namespace PreferencesForm {

// A titled section; its layout is a QVBoxLayout.
QGroupBox* section(const QString& header, QWidget* parent);
QVBoxLayout* column(QGroupBox* section);
// An explanation under a control: caption size, secondary colour, wrapping, plain text.
QLabel* caption(const QString& text, QWidget* parent);
// A plain-text label in the secondary colour.
QLabel* secondary(const QString& text, QWidget* parent);
// A plain-text label in `colour`.
QLabel* coloured(const QString& text, const QColor& colour, QWidget* parent);
// A symbol and a text side by side, both in `colour` (secondary when invalid).
QWidget* symbolRow(const QString& symbol, const QString& text, QWidget* parent, int spacing = 6, QColor colour = {});
void setTextColour(QWidget* widget, const QColor& colour);
// A page that scrolls vertically when the window is too short for it.
QWidget* scrolling(QWidget* content, QWidget* parent);
// A 10 px dot in an option's stored colour (grey when the text is no colour); the
// colour is kept in the label's "colour" property.
QLabel* colourDot(const QString& colourText, QWidget* parent);
// Checks the radio button `id` of a group of choices, or none when a stored value names
// no choice (-1). The group is exclusive whenever one is checked, so that the arrow keys
// move from one choice to the next and choose it, as Tab reaches only the chosen one.
void checkChoice(QButtonGroup* group, int id);

} // namespace PreferencesForm
