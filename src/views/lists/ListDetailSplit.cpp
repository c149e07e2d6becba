/*
 * Lays out two widgets around a divider and lets the user move it. The handle turns mouse events
 * into begin, move and end steps; the split keeps a live width during the drag and writes it to
 * the settings at the end. The shown width comes from the live width if there is one, else from
 * the settings, and is limited to the current container before use.
 */
#include "views/lists/ListDetailSplit.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "platform/Settings.h"

namespace {

constexpr int handleWidth = 7;
constexpr int handleShift = 1;
constexpr int dragThreshold = 1;

// Transparent strip over the divider receiving the whole drag.
class SplitHandle : public QWidget
{
public:
    explicit SplitHandle(ListDetailSplit* split)
        : QWidget(split)
        , m_split(split)
    {
        setCursor(Qt::SizeHorCursor);
        setAttribute(Qt::WA_NoSystemBackground);
        setAccessibleName(QString());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            // Global position, since the handle itself moves with the divider during the drag and
            // local coordinates would shift under the pointer.
            m_pressX = int(std::lround(event->globalPosition().x()));
            m_dragging = false;
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Empty unless the left button was pressed on the handle, so drags with another button do
        // nothing.
        if (!m_pressX) {
            return;
        }
        const int x = int(std::lround(event->globalPosition().x()));
        if (!m_dragging && std::abs(x - *m_pressX) < dragThreshold) {
            return;
        }
        if (!m_dragging) {
            m_dragging = true;
            m_split->beginDrag(*m_pressX);
        }
        m_split->dragTo(x);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !m_pressX) {
            return;
        }
        // A press released without movement skips `endDrag`, so a plain click writes nothing to
        // the settings.
        if (m_dragging) {
            m_split->endDrag();
        }
        m_pressX.reset();
        m_dragging = false;
    }

private:
    ListDetailSplit* m_split;
    std::optional<int> m_pressX;
    bool m_dragging = false;
};

} // namespace

ListDetailSplit::ListDetailSplit(const QString& settingsKey,
    double defaultWidth,
    const ListDetailWidth::Bounds& bounds,
    QWidget* list,
    QWidget* detail,
    Settings& settings,
    QWidget* parent)
    : QWidget(parent)
    , m_key(settingsKey)
    , m_default(defaultWidth)
    , m_bounds(bounds)
    , m_list(list)
    , m_detail(detail)
    , m_settings(settings)
{
    m_list->setParent(this);
    m_detail->setParent(this);
    m_handle = new SplitHandle(this);
    m_handle->raise();
    connect(&m_settings, &Settings::changed, this, &ListDetailSplit::onSettingsChanged);
    setMinimumWidth(int(m_bounds.minList) + 1);
}

double ListDetailSplit::savedWidth() const
{
    if (const auto value = m_settings.doubleValue(m_key)) {
        return *value;
    }
    // Falls back to a whole number when the key does not read as a double.
    if (const auto value = m_settings.intValue(m_key)) {
        return double(*value);
    }
    return m_default;
}

int ListDetailSplit::shownListWidth() const
{
    const double base = m_liveWidth.value_or(savedWidth());
    return int(std::lround(ListDetailWidth::shown(base, width(), m_bounds)));
}

void ListDetailSplit::beginDrag(int globalX)
{
    m_pressX = globalX;
    // Starts from the width on screen, not the saved one: with 900 saved but 640 shown, the
    // divider follows the pointer from 640 at once.
    m_dragStartWidth = shownListWidth();
}

void ListDetailSplit::dragTo(int globalX)
{
    if (!m_dragStartWidth || !m_pressX) {
        beginDrag(globalX);
    }
    // Measured from the press, not the previous move, so limited steps do not add up to an offset:
    // a start of 300 pressed at 500 and now at 540 gives 340.
    const double candidate = *m_dragStartWidth + (globalX - *m_pressX);
    m_liveWidth = ListDetailWidth::shown(candidate, width(), m_bounds);
    relayout();
}

void ListDetailSplit::endDrag()
{
    if (m_liveWidth) {
        const double live = *m_liveWidth;
        // Cleared before the write, because `onSettingsChanged` ignores changes while a live width
        // exists.
        m_liveWidth.reset();
        m_dragStartWidth.reset();
        m_pressX.reset();
        m_settings.setDouble(m_key, live);
    }
    m_liveWidth.reset();
    m_dragStartWidth.reset();
    m_pressX.reset();
    relayout();
}

void ListDetailSplit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ListDetailSplit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor line = palette().color(QPalette::Mid);
    painter.fillRect(QRect(shownListWidth(), 0, 1, height()), line);
}

void ListDetailSplit::relayout()
{
    const int listWidth = shownListWidth();
    m_list->setGeometry(0, 0, listWidth, height());
    m_detail->setGeometry(listWidth + 1, 0, std::max(0, width() - listWidth - 1), height());
    // With a list 300 wide, the line is at 300, the detail starts at 301 and the handle covers 299
    // to 305.
    m_handle->setGeometry(listWidth - handleShift, 0, handleWidth, height());
    m_handle->raise();
    update();
}

void ListDetailSplit::onSettingsChanged(const QString& key)
{
    // During a drag the live width wins, so an outside change to the key waits for the end.
    if (key == m_key && !m_liveWidth) {
        relayout();
    }
}
