#include "views/alerts/SlicedColumn.h"

#include <chrono>

#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The longest a slice keeps the window's thread, and the most steps it runs: its
// widgets are shown and laid out in the same turn.
constexpr std::chrono::milliseconds kSliceTime { 8 };
constexpr int kMostSliceSteps = 20;
constexpr int kBlockSpacing = 6;

} // namespace

SlicedColumn::SlicedColumn(QList<Step> steps, QWidget* parent)
    : QWidget(parent)
    , m_steps(std::move(steps))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kBlockSpacing);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &SlicedColumn::runSlice);
    runSlice();
}

void SlicedColumn::runSlice()
{
    // Each slice fills a block of its own, hidden until the slice ends: a widget shown
    // in a shown column lays out every column around it again, so that showing rows
    // one by one would lay the whole list out once per row.
    auto* block = new QWidget(this);
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kBlockSpacing);
    block->hide();
    m_column->addWidget(block);
    QElapsedTimer clock;
    clock.start();
    int ran = 0;
    while (m_next < m_steps.size()) {
        m_steps[m_next](*rows, *block);
        m_steps[m_next] = {};
        ++m_next;
        if (++ran >= kMostSliceSteps || clock.elapsed() >= kSliceTime.count()) {
            break;
        }
    }
    block->setVisible(ran > 0);
    if (isComplete()) {
        m_steps.clear();
        Q_EMIT completed();
    } else {
        m_timer->start();
    }
}
