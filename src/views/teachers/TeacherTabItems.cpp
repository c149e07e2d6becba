/*
 * Builds the trees of the tabs and draws their rows. makeTree joins a view to the caller's model
 * and installs a delegate that tells rows apart by their data: an IdRole value with a text of two
 * lines or more gets the record layout, anything else the standard drawing. headerItem and
 * lineItem set no IdRole, so their rows take the standard path.
 */
#include "views/teachers/TeacherTabItems.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace {

// The rows that open a record (they carry its id): the icon, the name in medium weight
// over the code line in the caption size, secondary colour and monospaced digits, and a
// chevron at the end. Headers and plain lines are drawn as usual.
class RecordRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QStringList lines = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n'));
        // An id alone is not enough, as the layout needs one line for the name and at least one
        // for the code.
        if (!index.data(TeacherTabItems::IdRole).isValid() || lines.size() < 2) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The style paints the row without text or icon, which leaves the selection and hover
        // background for the content drawn by hand below. The clearing has to follow
        // initStyleOption, which fills both in from the index.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        painter->save();
        const QRect area = option.rect.adjusted(4, 2, -6, -2);
        int x = area.left();
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        const QSize iconSize = option.decorationSize.isValid() ? option.decorationSize : QSize(30, 30);
        if (!icon.isNull()) {
            icon.paint(painter, QRect(QPoint(x, area.top() + (area.height() - iconSize.height()) / 2), iconSize));
            x += iconSize.width() + 8;
        }
        const int chevron = 10;
        // The text ends 8 pixels before the chevron. In a row 300 wide starting at 0, area runs
        // from 4 to 293; a 30-pixel icon moves x to 4 + 30 + 8 = 42, and the width is 293 - 10 - 8
        // - 42 = 233. The max keeps it positive in a very narrow column.
        const QRect text(x, area.top(), std::max(1, area.right() - chevron - 8 - x), area.height());
        const bool selected = option.state & QStyle::State_Selected;
        const QColor primary = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor secondary = selected ? primary : Colours::secondary(option.palette);
        const QFont name = nameFont(option.font);
        const QFont code = codeFont(option.font);
        const QFontMetrics nameMetrics(name);
        const QFontMetrics codeMetrics(code);
        // Both lines and the 1-pixel gap are centred as one block: heights of 16 and 14 make 31,
        // which starts 4 pixels down in an area 40 high.
        const int block = nameMetrics.height() + 1 + codeMetrics.height();
        const int top = text.top() + (text.height() - block) / 2;
        painter->setFont(name);
        painter->setPen(primary);
        painter->drawText(QRect(text.left(), top, text.width(), nameMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(lines.at(0), Qt::ElideRight, text.width()));
        painter->setFont(code);
        painter->setPen(secondary);
        // All lines after the first are joined by spaces, so a text of three lines still takes a
        // single code line.
        painter->drawText(QRect(text.left(), top + nameMetrics.height() + 1, text.width(), codeMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            codeMetrics.elidedText(lines.mid(1).join(QLatin1Char(' ')), Qt::ElideRight, text.width()));
        Icons::drawn(QStringLiteral("chevron.right"), secondary)
            .paint(
                painter, QRect(area.right() - chevron, area.top() + (area.height() - chevron) / 2, chevron, chevron));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The block is measured with the same fonts as in paint, so a change there belongs here
        // too. Heights of 16 and 14 give 31 + 8 = 39, which beats the minimum of 38 unless the
        // standard hint is taller.
        if (index.data(TeacherTabItems::IdRole).isValid()) {
            const int block
                = QFontMetrics(nameFont(option.font)).height() + 1 + QFontMetrics(codeFont(option.font)).height();
            size.setHeight(std::max({ size.height(), block + 8, 38 }));
        }
        return size;
    }

private:
    static QFont nameFont(QFont font)
    {
        font.setWeight(QFont::Medium);
        return font;
    }
    static QFont codeFont(QFont font)
    {
        font.setPointSizeF(font.pointSizeF() * 0.85);
        // The hint steers the choice of a substitute where no family of this name is installed.
        font.setStyleHint(QFont::Monospace);
        font.setFamily(QStringLiteral("monospace"));
        return font;
    }
};

} // namespace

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
    // A symbol takes precedence, and the text is then not drawn. Its 14-pixel icon is centred with
    // 8 pixels on each side.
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
    // Leaving out the selectable flag keeps the line out of the selection while it is still drawn
    // as enabled.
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
    // The header supplies the flags and the grey colour; the default font set next undoes its bold
    // and its smaller size.
    auto* item = headerItem(text);
    item->setFont(QFont());
    item->setData(testId, TestIdRole);
    return item;
}

// The tree belongs to `parent`, but the view does not take over the model, so the caller must keep
// that alive.
QTreeView* makeTree(QWidget* parent, const QString& testId, QStandardItemModel* model)
{
    auto* tree = new QTreeView(parent);
    tree->setModel(model);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setIconSize(QSize(30, 30));
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setMouseTracking(true);
    // Headers and record rows differ in height, and uniform heights would give them all the height
    // of one row.
    tree->setUniformRowHeights(false);
    // setItemDelegate takes no ownership; as a child of the tree, the delegate is deleted with it.
    tree->setItemDelegate(new RecordRowDelegate(tree));
    TestId::set(tree, testId);
    return tree;
}

} // namespace TeacherTabItems
