#pragma once

#include <QStyledItemDelegate>

#include "views/widgets/PortraitCache.h"

// Draws a row of the session roster from the roster model's roles: avatar, name,
// class-group badge and, at the right, the status control. A click on the status
// of an editable row asks for the next status; a click on the name opens the
// student when the screen can.
class RosterRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setNameOpensStudent(bool opens) { m_nameOpens = opens; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event,
        QAbstractItemModel* model,
        const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event,
        QAbstractItemView* view,
        const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // Where the status control and the name are drawn in a row.
    QRect statusRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QRect nameRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

Q_SIGNALS:
    void statusClicked(const QString& studentId);
    void nameClicked(const QString& studentId);

private:
    QString statusText(const QModelIndex& index) const;

    PortraitCache m_portraits;
    bool m_nameOpens = false;
};
