/*
 * Makes the plain label, line edit and captioned box used to assemble form sections, with
 * captioned() getting its caption label from plainLabel().
 */
#include "views/students/StudentFormParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

namespace StudentFormParts {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* field(const QString& testId, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    TestId::set(edit, testId);
    return edit;
}

QWidget* captioned(const QString& caption, QWidget* control, QLabel** captionOut)
{
    // The box starts without a parent, so the caller has to place it in a layout or give it one;
    // adding `control` below moves it into the box.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    QLabel* label = plainLabel(caption);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Colours::secondary(pal));
    label->setPalette(pal);
    layout->addWidget(label);
    layout->addWidget(control);
    // Passing null is allowed and means the caller has no need to change the caption later.
    if (captionOut) {
        *captionOut = label;
    }
    return box;
}

} // namespace StudentFormParts
