/*
 * Supplies the label, layout and combo box helpers that the form's sections share, so that
 * messages look alike and rows can be rebuilt in the same way.
 */
#include "views/courses/CourseFormParts.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>

#include "views/style/Colours.h"
#include "views/style/CoursePalette.h"
#include "views/widgets/TestId.h"

namespace CourseFormParts {

// The label starts hidden and setting its text doesn't show it; the caller must also make it
// visible.
QLabel* messageLabel(const QString& testId, QWidget* parent, bool caption)
{
    auto* label = TestId::set(new QLabel(parent), testId);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;%2")
                             .arg(Colours::named(Colours::Named::Red).name(),
                                 caption ? QStringLiteral(" font-size: 11px;") : QString()));
    label->hide();
    return label;
}

QLabel* secondaryLabel(const QString& text, const QString& testId, QWidget* parent)
{
    auto* label = TestId::set(new QLabel(text, parent), testId);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary().name()));
    return label;
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once (a control may be rebuilt from its own signal).
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        if (QLayout* child = item->layout()) {
            clearLayout(child);
        }
        // For a nested layout the item is the layout itself, so its contents must be emptied
        // before this delete. A widget item doesn't own its widget, which is why the widget is
        // released separately above.
        delete item;
    }
}

QPixmap dot(const QColor& colour)
{
    return CoursePalette::swatch(Colours::hexString(colour));
}

// No current entry, an entry without data and an entry with an empty id all give none.
std::optional<QString> comboValue(const QComboBox* box)
{
    const QString value = box->currentData().toString();
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

} // namespace CourseFormParts
