#pragma once

#include <memory>

#include <QWidget>

#include "models/students/StudentNote.h"

class QMenu;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QToolButton;

// One note of the observations feed: its kind, text, creation date, author line and
// privacy mark. The user's own notes offer a delete button while the pointer is over
// the card and a context menu to edit, share or make private, and delete. The card
// only reports the actions.
class NoteCard : public QWidget
{
    Q_OBJECT

public:
    NoteCard(const StudentNote& note, const QString& stamp, bool isMine, QWidget* parent = nullptr);

    const StudentNote& note() const { return m_note; }
    bool isMine() const { return m_isMine; }
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);
    QToolButton* deleteButton() const { return m_trash; }
    // The context menu of the card; none for another teacher's note.
    std::unique_ptr<QMenu> contextMenu();

Q_SIGNALS:
    void editRequested();
    void togglePrivateRequested();
    void deleteRequested();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    StudentNote m_note;
    bool m_isMine;
    bool m_hovering = false;
    QToolButton* m_trash;
    QGraphicsOpacityEffect* m_trashOpacity = nullptr;
    QPropertyAnimation* m_trashFade = nullptr;
};
