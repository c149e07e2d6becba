#include "views/alerts/SlicedColumn.h"

#include <chrono>

#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The longest a slice keeps the window's thread; its layout follows in the same turn.
constexpr std::chrono::milliseconds kSliceTime { 8 };

} // namespace

SlicedColumn::SlicedColumn(QList<Step> steps, QWidget* parent)
    : QWidget(parent)
    , m_steps(std::move(steps))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &SlicedColumn::runSlice);
    runSlice();
}

void SlicedColumn::runSlice()
{
    QElapsedTimer clock;
    clock.start();
    while (m_next < m_steps.size()) {
        m_steps[m_next](*m_column, *this);
        m_steps[m_next] = {};
        ++m_next;
        if (clock.elapsed() >= kSliceTime.count()) {
            break;
        }
    }
    if (isComplete()) {
        m_steps.clear();
        Q_EMIT completed();
    } else {
        m_timer->start();
    }
}
