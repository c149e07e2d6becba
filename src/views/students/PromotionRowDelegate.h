#pragma once

#include <QStyledItemDelegate>

// Draws a row of the promotion sheet from the promotion list model's roles: a section
// heading, or a proposal with its include switch, the student's name and, at the right,
// "déjà inscrit", the group segments and the former group, the target group's badge
// or "—". A click on the switch or on a segment edits the proposal through the model.
class PromotionRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event,
        QAbstractItemModel* model,
        const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // Where a row draws its switch (empty when it has none) and the segment `choice` of
    // its group control (empty when it has none).
    QRect switchRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QRect segmentRect(const QStyleOptionViewItem& option, const QModelIndex& index, int choice) const;
    // The whole group control (empty when the row has none).
    QRect pickerRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};
