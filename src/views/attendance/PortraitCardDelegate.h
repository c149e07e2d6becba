#pragma once

#include <QStyledItemDelegate>

#include "views/widgets/PortraitCache.h"

// Draws a card of the portrait grid from the roster model's roles: the portrait
// ringed in the status colour (greyed when excused, veiled in red when absent), the
// name on at most two lines and the status label; a card whose attendance was not
// taken has a neutral ring and a dash.
class PortraitCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The portrait setting and the column width the grid lays out.
    void setLayout(double portraitSize, int columnWidth);
    int cardHeight(const QFont& font) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event,
        QAbstractItemView* view,
        const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    int diameter() const { return m_diameter; }

private:
    PortraitCache m_portraits;
    int m_diameter = 72;
    int m_columnWidth = 128;
};
