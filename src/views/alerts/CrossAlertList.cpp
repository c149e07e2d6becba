#include "views/alerts/CrossAlertList.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPushButton>
#include <QScrollBar>

#include "views/alerts/CrossAlertRow.h"

namespace {

constexpr int kRowSpacing = 6;

} // namespace

CrossAlertList::CrossAlertList(QList<CrossAlert> alerts,
    std::shared_ptr<const CrossAlertLookup> lookup,
    const CrossAlertLookup::Colleagues& colleagues,
    Actions actions,
    QWidget* parent)
    : QWidget(parent)
    , m_alerts(std::move(alerts))
    , m_lookup(std::move(lookup))
    , m_actions(std::move(actions))
    , m_ruler(std::make_unique<CrossAlertRuler>())
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_texts.reserve(m_alerts.size());
    for (const CrossAlert& alert : std::as_const(m_alerts)) {
        m_texts.append(std::make_shared<CrossAlertTexts>(alert, *m_lookup, colleagues));
    }
    m_rows.fill(nullptr, m_alerts.size());
    // The first and the last row are there from the start: Tab comes in at the first,
    // Maj+Tab from below at the last, and each row made later takes its place between.
    reach(0);
    reach(m_alerts.size() - 1);
}

CrossAlertList::~CrossAlertList() = default;

qsizetype CrossAlertList::madeCount() const
{
    return std::count_if(m_rows.cbegin(), m_rows.cend(), [](const CrossAlertRow* row) { return row != nullptr; });
}

CrossAlertRow* CrossAlertList::reach(qsizetype index)
{
    if (index < 0 || index >= m_rows.size()) {
        return nullptr;
    }
    if (CrossAlertRow* made = m_rows.at(index)) {
        return made;
    }
    auto* row = new CrossAlertRow(m_alerts.at(index),
        *m_lookup,
        m_texts.at(index),
        *m_actions.center,
        m_actions.openStudent,
        m_actions.resolve,
        this);
    m_rows[index] = row;
    // The keyboard goes through the rows in their order, whatever order they were made in.
    for (qsizetype before = index - 1; before >= 0; --before) {
        if (CrossAlertRow* previous = m_rows.at(before)) {
            QWidget::setTabOrder(previous->actionButton(), row->nameButton());
            QWidget::setTabOrder(row->nameButton(), row->actionButton());
            break;
        }
    }
    for (QPushButton* button : { row->nameButton(), row->actionButton() }) {
        button->installEventFilter(this);
        m_rowOfButton.insert(button, index);
    }
    if (isVisible()) {
        const QList<int> top = offsets(width());
        row->setGeometry(0, top.at(index), width(), top.at(index + 1) - top.at(index) - kRowSpacing);
    }
    row->show();
    return row;
}

int CrossAlertList::topHeight() const
{
    return m_rows.isEmpty() ? 0 : m_rows.first()->topHeight();
}

const QList<int>& CrossAlertList::offsets(int width) const
{
    const auto found = m_offsets.constFind(width);
    if (found != m_offsets.constEnd()) {
        return *found;
    }
    if (m_offsets.size() >= 8) {
        m_offsets.clear();
    }
    const int top = topHeight();
    const QFont rowFont = font();
    QList<int> offsets;
    offsets.reserve(m_rows.size() + 1);
    int y = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        offsets.append(y);
        const CrossAlertRow* row = m_rows.at(i);
        y += (row ? row->heightForWidth(width)
                  : CrossAlertRow::estimatedHeightOf(*m_texts.at(i), top, width, rowFont, *m_ruler))
            + kRowSpacing;
    }
    // No spacing under the last row.
    offsets.append(m_rows.isEmpty() ? 0 : y - kRowSpacing);
    return *m_offsets.insert(width, offsets);
}

int CrossAlertList::heightForWidth(int width) const
{
    return offsets(width).last();
}

// The widest text on one line, as a row's: the layouts then ask the list for its
// height at few widths.
QSize CrossAlertList::sizeHint() const
{
    int width = m_rows.isEmpty() ? 0 : m_rows.first()->sizeHint().width();
    const QFont rowFont = font();
    for (const std::shared_ptr<CrossAlertTexts>& texts : m_texts) {
        width = std::max(width, texts->estimatedRowWidth(rowFont, *m_ruler));
    }
    return QSize(width, heightForWidth(width));
}

QSize CrossAlertList::minimumSizeHint() const
{
    int width = 0;
    for (const CrossAlertRow* row : m_rows) {
        if (row) {
            width = std::max(width, row->minimumSizeHint().width());
        }
    }
    return QSize(width, heightForWidth(QWIDGETSIZE_MAX));
}

void CrossAlertList::forgetHeights()
{
    m_offsets.clear();
}

bool CrossAlertList::event(QEvent* event)
{
    // A row asks for another height (a reopening's error shown or cleared): the rows
    // under it move, and the list's own height follows.
    if (event->type() == QEvent::LayoutRequest) {
        const QList<int> before = m_offsets.value(width());
        forgetHeights();
        if (offsets(width()) != before) {
            updateGeometry();
            place();
        }
        return true;
    }
    return QWidget::event(event);
}

void CrossAlertList::place()
{
    // A hidden list is given its size when it is shown.
    if (!isVisible()) {
        return;
    }
    const QList<int> top = offsets(width());
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (CrossAlertRow* row = m_rows.at(i)) {
            row->setGeometry(0, top.at(i), width(), top.at(i + 1) - top.at(i) - kRowSpacing);
        }
    }
}

void CrossAlertList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
    fillView();
}

void CrossAlertList::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    fillView();
}

void CrossAlertList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followScrollArea();
    place();
    fillView();
}

void CrossAlertList::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        forgetHeights();
        updateGeometry();
    }
}

// The scrolled page the list stands in: the rows follow its scrolling and its size.
void CrossAlertList::followScrollArea()
{
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            if (area != m_scroll) {
                if (m_scroll) {
                    m_scroll->verticalScrollBar()->disconnect(this);
                    m_scroll->viewport()->removeEventFilter(this);
                }
                m_scroll = area;
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &CrossAlertList::fillView);
                area->viewport()->installEventFilter(this);
            }
            return;
        }
    }
}

// Makes the rows from one view above the view to one view below it; outside a scrolled
// page, every row.
void CrossAlertList::fillView()
{
    if (!isVisible() || width() <= 0 || m_rows.isEmpty()) {
        return;
    }
    const QList<int> top = offsets(width());
    int from = 0;
    int to = top.last();
    if (m_scroll && m_scroll->viewport()->isAncestorOf(this)) {
        QWidget* viewport = m_scroll->viewport();
        const int seen = viewport->height();
        const int y = mapFrom(viewport, QPoint(0, 0)).y();
        from = y - seen;
        to = y + 2 * seen;
    }
    qsizetype first = std::upper_bound(top.cbegin(), top.cend() - 1, from) - top.cbegin() - 1;
    for (qsizetype i = std::max<qsizetype>(0, first); i < m_rows.size() && top.at(i) < to; ++i) {
        reach(i);
    }
    if (!m_filled) {
        m_filled = true;
        Q_EMIT viewShown();
    }
}

bool CrossAlertList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // The rows beside the one with the keyboard are there for its next step.
        if (const auto found = m_rowOfButton.constFind(watched); found != m_rowOfButton.constEnd()) {
            const qsizetype index = *found;
            reach(index - 1);
            reach(index + 1);
        }
    } else if (event->type() == QEvent::Resize && m_scroll && watched == m_scroll->viewport()) {
        fillView();
    }
    return QWidget::eventFilter(watched, event);
}
