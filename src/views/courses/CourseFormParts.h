#pragma once

#include <optional>

#include <QPixmap>
#include <QString>

class QColor;
class QComboBox;
class QLabel;
class QLayout;
class QWidget;

// Small drawing pieces shared by the sections of the course form.
namespace CourseFormParts {

// A red message, hidden until it has a text; `caption` draws it small under a field.
QLabel* messageLabel(const QString& testId, QWidget* parent, bool caption = false);
// A wrapped grey line of help.
QLabel* secondaryLabel(const QString& text, const QString& testId, QWidget* parent);
// Empties a layout, taking its widgets out of the tree at once.
void clearLayout(QLayout* layout);
// The colour swatch of an option or of the course.
QPixmap dot(const QColor& colour);
// The id held by the current entry of a combo box, none for an empty one.
std::optional<QString> comboValue(const QComboBox* box);

} // namespace CourseFormParts
