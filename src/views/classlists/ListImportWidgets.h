#pragma once

#include <optional>

#include <QFont>
#include <QFrame>
#include <QString>

class QColor;
class QLabel;
class QPushButton;
class QWidget;

// The small pieces the pages of the class-list import sheet are made of.
namespace ListImportWidgets {

// A label that shows its text as plain text.
QLabel* plainLabel(const QString& text, QWidget* parent);
// The page's title: larger, semibold.
QLabel* titleLabel(const QString& text, QWidget* parent);
void paint(QLabel* label, const QColor& colour);
void shrink(QLabel* label, double factor);
// An orange warning line with its triangle; the text label carries `testId`, and the
// line is hidden while its text is empty.
QWidget* warningLine(const QString& testId, QLabel** text, QWidget* parent);
void showWarning(QLabel* text, const std::optional<QString>& message);
// A button that is no default until told so.
QPushButton* button(const QString& text, const QString& testId, QWidget* parent);
QFrame* divider(QFrame::Shape shape, QWidget* parent);
// The face of the students' codes, whose zero is dotted so that it stands apart from
// the letter O ("BIOO01"): DejaVu Sans Mono, a little larger than `base` so that the
// dot shows.
QFont codeFont(const QFont& base);

} // namespace ListImportWidgets
