/*
 * Keeps one delayed call on a single-shot timer, where starting again replaces both the waiting
 * time and the callback.
 */
#include "services/alerts/RefreshDelay.h"

#include <QTimer>

TimerRefreshDelay::TimerRefreshDelay()
    : m_timer(new QTimer)
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this]() {
        if (m_fire) {
            // Runs a copy, since the callback may itself call start() and replace m_fire while
            // running.
            std::function<void()> fire = m_fire;
            fire();
        }
    });
}

TimerRefreshDelay::~TimerRefreshDelay()
{
    delete m_timer;
}

void TimerRefreshDelay::start(std::chrono::milliseconds delay, std::function<void()> fire)
{
    m_fire = std::move(fire);
    m_timer->start(delay);
}

void TimerRefreshDelay::cancel()
{
    m_timer->stop();
}
