#pragma once

#include <QWidget>

#include "views/grades/GradeCommentBubble.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The left part of a group's header row in the evaluation sheet: the group symbol in
// the group's colour, its title (a button that opens the rename field when the user
// may edit groups), the group's comment bubble and, for a user who may grade, the
// button that dissolves the group. The sheet decides; the header reports.
class GroupGradingHeader : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString groupId;
        QString label; // the name, or "Groupe n"
        int number = 1;
        QColor colour;
        bool mayRename = false;
        bool mayRemove = false;
        bool renaming = false;
        QString renameText;
    };

    GroupGradingHeader(const Inputs& inputs, GradeCommentBubble* bubble, QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }
    GradeCommentBubble* bubble() const { return m_bubble; }
    QLineEdit* renameField() const { return m_field; }

Q_SIGNALS:
    void renameRequested();
    // Return, or the field losing the focus.
    void renameCommitted(const QString& text);
    void renameCancelled();
    void removeRequested();
    void hoveredChanged(bool hovered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();

    Inputs m_inputs;
    QLabel* m_icon = nullptr;
    QPushButton* m_title = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_field = nullptr;
    GradeCommentBubble* m_bubble = nullptr;
    QPushButton* m_remove = nullptr;
    bool m_fieldShown = false;
};
