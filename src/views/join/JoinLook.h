#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QLayout;
class QLabel;
class QPushButton;
class QWidget;

// The shared pieces of the join and link sheets: plain-text labels in the sizes and
// colours the sheets use, the progress line and the row of buttons at the right.
namespace JoinLook {

// A wrapping plain-text label.
QLabel* text(const QString& text, QWidget* parent);
// The sheet's title: third title size, bold.
QLabel* title(const QString& text, QWidget* parent);
// Callout size; `secondary` in the secondary colour.
QLabel* callout(const QString& text, bool secondary, QWidget* parent);
// The message of a failure, in red.
QLabel* failure(const QString& text, QWidget* parent);
// A small busy indicator beside the step's text in the secondary colour, 8 points
// apart, with 8 points above and below.
QWidget* progress(const QString& text, QWidget* parent);
// A row whose left part is an expanding space; add the buttons to it.
QHBoxLayout* buttonRow();
// Empties `layout`: its widgets are hidden and deleted later, its inner layouts and
// spaces deleted.
void clear(QLayout* layout);
// A button of that row; `isDefault` answers Return.
QPushButton* button(const QString& title, const QString& testId, bool isDefault, QWidget* parent);
// Lays out `sheet` as the join and link sheets are: window-modal, `width` wide, 20 points
// of margin, its title, then the returned area whose column the steps fill.
QWidget* sheetFrame(QDialog& sheet, const QString& testId, const QString& title, int width);

} // namespace JoinLook
