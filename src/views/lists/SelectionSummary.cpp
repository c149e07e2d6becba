/*
 * Lays out a title, a list of rows and two groups of controls in one column, and can swap the
 * controls later without rebuilding the rest. The constructor fills the model before the view
 * reads it, marks the rows that span both columns, and calls placeActions last, once both host
 * widgets exist. Row text passes from the model through a delegate that paints it, while a tree
 * view subclass turns the row heights into a height limit. Later changes enter through setActions,
 * which places the controls at once or keeps the newest builder in m_waiting until an open menu
 * has closed.
 */
#include "views/lists/SelectionSummary.h"

#include <utility>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int rowPadding = 6;

// Draws a divider above every row but the first and the code in the secondary colour.
class SummaryRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The height depends on the font alone: with a font 16 pixels high, a row is 16 + 2 * 6 =
        // 28 pixels.
        size.setHeight(option.fontMetrics.height() + 2 * rowPadding);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // A row without a code has its name in this column, so HasCodeRole is checked too;
        // otherwise that name would get the secondary colour.
        if (index.column() == SelectionSummaryModel::CodeColumn
            && index.data(SelectionSummaryModel::HasCodeRole).toBool()) {
            opt.palette.setColor(QPalette::Text, Colours::secondary(option.palette));
        }
        const QRect text = opt.rect.adjusted(4, 0, -4, 0);
        painter->save();
        painter->setPen(opt.palette.color(QPalette::Text));
        painter->setFont(opt.font);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, opt.text);
        // Each cell draws its own one pixel piece at the top of its rectangle, and the pieces join
        // up across the columns.
        if (index.row() > 0) {
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), 1),
                option.palette.color(QPalette::Mid));
        }
        painter->restore();
    }
};

// A rows view as tall as its rows, so the box scrolls only when they do not fit.
class SummaryRowsView : public QTreeView
{
public:
    using QTreeView::QTreeView;

    // Needs the model and the delegate in place, because the row hints come from them. Three rows
    // of 28 in a view without a frame give 84; without a model only the frame is left.
    QSize sizeHint() const override
    {
        int height = 0;
        if (model()) {
            for (int row = 0; row < model()->rowCount(); ++row) {
                height += sizeHintForRow(row);
            }
        }
        return { QTreeView::sizeHint().width(), height + 2 * frameWidth() };
    }
};

} // namespace

SelectionSummary::SelectionSummary(
    const QString& module, const QString& title, const QList<Row>& rows, const Actions& actions, QWidget* parent)
    : QWidget(parent)
    , m_model(new SelectionSummaryModel(this))
{
    TestId::set(this, { module, QStringLiteral("bulk"), QStringLiteral("pane") });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* upper = new QWidget(this);
    auto* upperColumn = new QVBoxLayout(upper);
    upperColumn->setContentsMargins(24, 24, 24, 24);
    upperColumn->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* titleLabel = new QLabel(title, upper);
    // Shows the title literally, even if it contains something that looks like markup.
    titleLabel->setTextFormat(Qt::PlainText);
    QFont title2 = titleLabel->font();
    title2.setPointSizeF(title2.pointSizeF() * 1.4);
    title2.setWeight(QFont::DemiBold);
    titleLabel->setFont(title2);
    header->addWidget(titleLabel);
    header->addSpacing(16);
    header->addStretch(1);
    m_recordActions = new QWidget(upper);
    TestId::set(m_recordActions, { module, QStringLiteral("bulk"), QStringLiteral("title-actions") });
    m_recordRow = new QHBoxLayout(m_recordActions);
    m_recordRow->setContentsMargins(0, 0, 0, 0);
    m_recordRow->setSpacing(8);
    header->addWidget(m_recordActions);
    upperColumn->addLayout(header);

    m_model->setRows(rows);
    auto* box = new QGroupBox(upper);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(4, 4, 4, 4);
    m_rows = new SummaryRowsView(box);
    m_rows->setModel(m_model);
    m_rows->setItemDelegate(new SummaryRowDelegate(m_rows));
    m_rows->setHeaderHidden(true);
    m_rows->setRootIsDecorated(false);
    m_rows->setItemsExpandable(false);
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    m_rows->setFocusPolicy(Qt::NoFocus);
    m_rows->setFrameShape(QFrame::NoFrame);
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_rows->viewport()->setAutoFillBackground(false);
    // Maximum makes the size hint the upper limit: the view never grows past its rows but may
    // shrink, and then the scroll bar appears. The box below follows the same policy, and the
    // stretch after it takes the spare height.
    m_rows->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_rows->header()->setStretchLastSection(true);
    // Spans are kept by the view and refer to model rows, so this has to come after setModel. A
    // row without a code spans both columns to give its name the full width.
    for (int row = 0; row < rows.size(); ++row) {
        m_rows->setFirstColumnSpanned(row, QModelIndex(), !rows.at(row).code.has_value());
    }
    m_rows->resizeColumnToContents(SelectionSummaryModel::CodeColumn);
    m_rows->setColumnWidth(
        SelectionSummaryModel::CodeColumn, m_rows->columnWidth(SelectionSummaryModel::CodeColumn) + 12);
    boxColumn->addWidget(m_rows);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    upperColumn->addWidget(box);
    upperColumn->addStretch(1);
    column->addWidget(upper, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);

    m_editsBar = new QWidget(this);
    TestId::set(m_editsBar, { module, QStringLiteral("bulk"), QStringLiteral("edits") });
    m_edits = new FlowLayout(8, 8, m_editsBar);
    m_edits->setContentsMargins(24, 14, 24, 14);
    // Equals the top and bottom margins, 14 + 14, so the bar keeps this height even with no
    // controls in it.
    m_editsBar->setMinimumHeight(28);
    column->addWidget(m_editsBar);
    placeActions(actions);
}

// Looks for a visible menu anywhere below this widget, because replacing the controls would delete
// the menu along with its button while it is in use.
void SelectionSummary::setActions(const Actions& actions)
{
    for (QMenu* menu : findChildren<QMenu*>()) {
        if (!menu->isVisible()) {
            continue;
        }
        // One connection is enough: a newer builder simply replaces the one in m_waiting, and the
        // pending callback picks up the latest.
        const bool alreadyWaiting = bool(m_waiting);
        m_waiting = actions;
        if (!alreadyWaiting) {
            connect(
                menu,
                &QMenu::aboutToHide,
                this,
                [this]() {
                    // After the chosen entry has run.
                    QTimer::singleShot(0, this, [this]() { setActions(std::exchange(m_waiting, {})); });
                },
                Qt::SingleShotConnection);
        }
        return;
    }
    placeActions(actions);
}

void SelectionSummary::placeActions(const Actions& actions)
{
    for (QWidget* host : { m_recordActions, m_editsBar }) {
        for (QObject* child : host->children()) {
            // The host's layout is also among its children and must survive, so only widgets are
            // removed.
            if (child->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(child);
                // Deletion is deferred because this can run from a signal of one of these widgets;
                // hiding takes the old ones off the screen at once.
                widget->hide();
                widget->deleteLater();
            }
        }
    }
    if (!actions) {
        return;
    }
    for (QWidget* action : actions(BulkMenuPart::Record, m_recordActions)) {
        m_recordRow->addWidget(action);
    }
    for (QWidget* action : actions(BulkMenuPart::Edits, m_editsBar)) {
        m_edits->addWidget(action);
    }
}
