#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QProgressBar;
class QWidget;

// The texts of the alerts screen and its popover: plain-text labels that wrap, in
// the screen's sizes and weights.
namespace AlertsLabels {

QLabel* text(const QString& text, QWidget* parent, double scale = 1.0, QFont::Weight weight = QFont::Normal);
// The same label in the secondary colour.
QLabel* secondary(QLabel* label);
QLabel* headline(const QString& text, QWidget* parent);
// The small indeterminate progress indicator of the screen, with its test id.
QProgressBar* busy(const QString& testId, QWidget* parent);

} // namespace AlertsLabels
