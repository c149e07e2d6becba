#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The label helpers shared by the pages of the roll-call window, whose texts and
// symbols grow with the window.
namespace RollCallLabels {

// A centred plain-text label, with its identifier when one is given.
QLabel* plain(QWidget* parent, const QString& testId = {});
void setPixelFont(QWidget* widget, double pixels, QFont::Weight weight = QFont::Normal);
// The symbol drawn in `colour`, `side` pixels square.
void setSymbol(QLabel* label, const QString& symbol, const QColor& colour, double side);
// The text in the secondary colour.
void setSecondary(QWidget* widget);

} // namespace RollCallLabels
