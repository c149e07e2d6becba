#pragma once

#include <QListView>

class PromotionRowDelegate;

// The list of the promotion sheet. The current row is worked from the keyboard: Space
// switches it on or off, Left and Right move its group; headings are never current.
class PromotionListView : public QListView
{
    Q_OBJECT

public:
    explicit PromotionListView(QWidget* parent = nullptr);

    // The option a row of `index` is drawn with, at its place in the viewport.
    QStyleOptionViewItem optionFor(const QModelIndex& index) const;
    PromotionRowDelegate* rowDelegate() const { return m_delegate; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    PromotionRowDelegate* m_delegate;
};
