/*
 * Builds the labels, buttons, progress line and frame from which the join and link sheets are
 * assembled, and empties a layout between two steps. A sheet calls sheetFrame() once, fills the
 * returned area's column with the other pieces, and clears that column before it draws the next
 * step. The label helpers start from text(), so what they show is taken as plain text and never as
 * markup. Nothing is kept here between calls: the widgets belong to the parent they are given.
 */
#include "views/join/JoinLook.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

namespace JoinLook {

QLabel* text(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* title(const QString& text, QWidget* parent)
{
    QLabel* label = JoinLook::text(text, parent);
    QFont font = label->font();
    // The size follows the label's own font: 10 points become 13.5.
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* callout(const QString& text, bool secondary, QWidget* parent)
{
    QLabel* label = JoinLook::text(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    label->setFont(font);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Colours::secondary(palette));
        label->setPalette(palette);
    }
    return label;
}

QLabel* failure(const QString& text, QWidget* parent)
{
    QLabel* label = JoinLook::text(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, palette));
    label->setPalette(palette);
    return label;
}

QWidget* progress(const QString& text, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(8);
    auto* busy = new QProgressBar(line);
    // An empty range makes QProgressBar show a moving bar without a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 10);
    row->addWidget(busy);
    QLabel* label = JoinLook::text(text, line);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Colours::secondary(palette));
    label->setPalette(palette);
    label->setObjectName(QStringLiteral("progress.text"));
    row->addWidget(label, 1);
    return line;
}

QHBoxLayout* buttonRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    return row;
}

void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Deletion waits for the event loop because the widget may be the button whose click
            // led here; hiding it first takes it off the screen at once.
            widget->deleteLater();
            delete item;
        } else if (QLayout* inner = item->layout()) {
            clear(inner);
            // An inner layout is its own layout item, so this one delete frees both; deleting the
            // item as well would free it twice.
            delete inner;
        } else {
            delete item;
        }
    }
}

QPushButton* button(const QString& title, const QString& testId, bool isDefault, QWidget* parent)
{
    auto* button = TestId::set(new QPushButton(title, parent), testId);
    // In a dialog push buttons are auto-default, so one with the focus would take Return from the
    // button marked as default.
    button->setAutoDefault(false);
    button->setDefault(isDefault);
    return button;
}

QWidget* sheetFrame(QDialog& sheet, const QString& testId, const QString& title, int width)
{
    TestId::set(&sheet, testId);
    sheet.setWindowTitle(title);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setFixedWidth(width);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    // The dialog keeps to the size its layout asks for, so it grows and shrinks as the steps
    // change.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(JoinLook::title(title, &sheet));
    auto* content = new QWidget(&sheet);
    // The 40 is the left and right margin of 20 each: a sheet 540 wide leaves 500 for the steps.
    content->setFixedWidth(width - 40);
    auto* steps = new QVBoxLayout(content);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(12);
    column->addWidget(content);
    return content;
}

} // namespace JoinLook
