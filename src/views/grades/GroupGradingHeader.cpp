/*
 * Draws the whole row from one Inputs value: the constructor creates the widgets once, and
 * refresh() copies texts, colours and visibility from m_inputs, at the end of construction and
 * after each setInputs(). Clicks and rename keys leave as signals and do not alter the inputs, so
 * the owner has to answer with new inputs for the row to follow. refresh() and the event filter
 * share m_fieldShown, which tells whether the rename field is already open.
 */
#include "views/grades/GroupGradingHeader.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/TestId.h"

GroupGradingHeader::GroupGradingHeader(const Inputs& inputs, GradeCommentBubble* bubble, QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
    , m_bubble(bubble)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 7, 0, 3);
    row->setSpacing(6);
    m_icon = new QLabel(this);
    row->addWidget(m_icon);
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 0.85);
    titleFont.setWeight(QFont::DemiBold);
    m_title = new QPushButton(this);
    m_title->setFont(titleFont);
    m_title->setToolTip(QStringLiteral("Renommer le groupe"));
    ClickableCursor::plainClickable(m_title);
    connect(m_title, &QPushButton::clicked, this, &GroupGradingHeader::renameRequested);
    row->addWidget(m_title);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setFont(titleFont);
    row->addWidget(m_titleLabel);
    m_field = new QLineEdit(this);
    m_field->setMaximumWidth(220);
    m_field->setFont(titleFont);
    m_field->installEventFilter(this);
    row->addWidget(m_field);
    if (m_bubble) {
        // The bubble may be null, and the row then has none; once given this parent, it is
        // destroyed with the header.
        m_bubble->setParent(this);
        row->addWidget(m_bubble);
    }
    m_remove = new QPushButton(this);
    m_remove->setToolTip(QStringLiteral("Dissocier le groupe"));
    m_remove->setIconSize(QSize(10, 10));
    ClickableCursor::plainClickable(m_remove);
    // The button's enter and leave events come through eventFilter(), so that its icon colour can
    // follow the pointer.
    m_remove->installEventFilter(this);
    connect(m_remove, &QPushButton::clicked, this, &GroupGradingHeader::removeRequested);
    row->addWidget(m_remove);
    row->addStretch(1);
    refresh();
}

void GroupGradingHeader::setInputs(const Inputs& inputs)
{
    m_inputs = inputs;
    refresh();
}

void GroupGradingHeader::refresh()
{
    const QString& id = m_inputs.groupId;
    m_icon->setPixmap(Icons::drawn(QStringLiteral("person.2"), m_inputs.colour).pixmap(QSize(13, 13)));
    TestId::set(this, { QStringLiteral("grades.eval.group"), id });
    TestId::set(m_title, { QStringLiteral("grades.eval.group-name"), id });
    TestId::set(m_titleLabel, { QStringLiteral("grades.eval.group-name"), id });
    TestId::set(m_field, { QStringLiteral("grades.eval.group-name-field"), id });
    TestId::set(m_remove, { QStringLiteral("grades.eval.group-remove"), id });
    m_title->setText(m_inputs.label);
    m_titleLabel->setText(m_inputs.label);
    m_field->setPlaceholderText(QStringLiteral("Groupe ") + QString::number(m_inputs.number));
    // Exactly one of button, label and field is visible. A rename asked for without mayRename
    // counts as no rename and leaves the plain label.
    const bool renaming = m_inputs.renaming && m_inputs.mayRename;
    m_title->setVisible(!renaming && m_inputs.mayRename);
    m_titleLabel->setVisible(!renaming && !m_inputs.mayRename);
    m_field->setVisible(renaming);
    // Only the step from hidden to shown fills the field; a later refresh, such as one caused by
    // hovering the remove button, would otherwise overwrite what the user is typing.
    if (renaming && !m_fieldShown) {
        m_field->setText(m_inputs.renameText);
        // The focus is set on the next turn of the event loop. With the field as context object,
        // the call is dropped if the field is destroyed first.
        QTimer::singleShot(0, m_field, [field = m_field]() { field->setFocus(Qt::OtherFocusReason); });
    }
    m_fieldShown = renaming;
    m_remove->setVisible(m_inputs.mayRemove);
    m_remove->setIcon(Icons::drawn(QStringLiteral("xmark"),
        m_remove->underMouse() ? Colours::named(Colours::Named::Red, palette()) : Colours::secondary(palette())));
}

bool GroupGradingHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && m_fieldShown) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Q_EMIT renameCommitted(m_field->text());
                return true;
            }
            if (key == Qt::Key_Escape) {
                Q_EMIT renameCancelled();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut
            && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // A popup, such as the field's own context menu, takes the focus only for a moment, so
            // that reason does not commit the name.
            Q_EMIT renameCommitted(m_field->text());
        }
    } else if (watched == m_remove && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        // Runs once the button has finished with this event; refresh() then reads underMouse() to
        // choose between red and the secondary colour.
        QTimer::singleShot(0, this, &GroupGradingHeader::refresh);
    }
    return QWidget::eventFilter(watched, event);
}

void GroupGradingHeader::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    Q_EMIT hoveredChanged(true);
}

// Moving onto a child widget sends the row no leave event, so the hovered state holds across the
// whole row.
void GroupGradingHeader::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    Q_EMIT hoveredChanged(false);
}
