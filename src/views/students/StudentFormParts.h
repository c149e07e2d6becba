#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

// The small pieces the student form and its sections are built from.
namespace StudentFormParts {

// A label that shows `text` as plain text.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// A line edit found by `testId`.
QLineEdit* field(const QString& testId, QWidget* parent = nullptr);
// `control` under a small secondary caption; `captionOut` receives the caption's label.
QWidget* captioned(const QString& caption, QWidget* control, QLabel** captionOut = nullptr);

} // namespace StudentFormParts
