#pragma once

#include <QListView>

class GroupBoardStudentModel;

// One list of student cards on the group board. A click reports the card with
// the modifiers held; a drag carries the model's payload for the card pressed
// (the board's selection is its own, not the view's).
class GroupBoardCardList : public QListView
{
    Q_OBJECT

public:
    // `scrolls`: the unassigned column scrolls; a well grows to its cards.
    GroupBoardCardList(GroupBoardStudentModel* model, bool scrolls, QWidget* parent = nullptr);

    static constexpr int cardHeight = 28;

    QSize sizeHint() const override;

Q_SIGNALS:
    void cardClicked(const QString& studentId, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void fitHeight();

    GroupBoardStudentModel* m_model;
    bool m_scrolls;
    QPersistentModelIndex m_pressed;
    bool m_dragged = false;
};
