#pragma once

#include <QStyledItemDelegate>

// Draws one mark of the student record's attendance list from the roles of
// StudentAttendanceListModel: status symbol, course and owner, session and date,
// and the status capsule.
class StudentAttendanceRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
