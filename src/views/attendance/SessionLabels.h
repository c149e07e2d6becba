#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// The small label helpers shared by the parts of the session screen.
namespace SessionLabels {

// A plain-text label, with its identifier when one is given.
QLabel* plain(QWidget* parent, const QString& testId = {});
// The text colour of a label or a button.
void setTextColour(QWidget* widget, const QColor& colour);

} // namespace SessionLabels
