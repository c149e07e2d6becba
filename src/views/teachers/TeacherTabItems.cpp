#include "views/teachers/TeacherTabItems.h"

#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTreeView>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace TeacherTabItems {

QIcon badge(const QColor& fill, const QString& text, const QString& symbol)
{
    QPixmap pixmap(30, 30);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, 30, 30), 4, 4);
    if (!symbol.isEmpty()) {
        Icons::drawn(symbol, Qt::white).paint(&painter, QRect(8, 8, 14, 14));
    } else {
        QFont font;
        font.setBold(true);
        font.setPixelSize(11);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, 30, 30), Qt::AlignCenter, text);
    }
    return QIcon(pixmap);
}

QStandardItem* headerItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    QFont font = item->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    item->setFont(font);
    item->setForeground(Colours::secondary());
    return item;
}

QStandardItem* lineItem(const QString& text, const QString& testId)
{
    auto* item = headerItem(text);
    item->setFont(QFont());
    item->setData(testId, TestIdRole);
    return item;
}

QTreeView* makeTree(QWidget* parent, const QString& testId, QStandardItemModel* model)
{
    auto* tree = new QTreeView(parent);
    tree->setModel(model);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setIconSize(QSize(30, 30));
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setMouseTracking(true);
    tree->setUniformRowHeights(false);
    TestId::set(tree, testId);
    return tree;
}

} // namespace TeacherTabItems
