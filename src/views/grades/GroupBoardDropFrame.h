#pragma once

#include <functional>

#include <QFrame>
#include <QStringList>

// A frame of the group board that takes every drop: plain text of student ids, or
// anything. It says when a drag hovers it and hands over the dropped texts.
class GroupBoardDropFrame : public QFrame
{
public:
    std::function<void(const QStringList&)> onDrop;
    std::function<void(bool)> onHover;

    explicit GroupBoardDropFrame(QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void hover(bool on);
};
