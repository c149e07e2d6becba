#pragma once

#include <chrono>
#include <functional>

class QTimer;

// A single pending delayed call: starting one cancels the one before. The alert
// centre's debounce runs through it, so that tests can move time by hand.
class RefreshDelay
{
public:
    virtual ~RefreshDelay() = default;
    // Calls `fire` once, `delay` from now on a monotonic clock, unless cancelled or
    // started again before.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
};

// The application's delay: a single-shot timer on the main thread.
class TimerRefreshDelay final : public RefreshDelay
{
public:
    TimerRefreshDelay();
    ~TimerRefreshDelay() override;
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void cancel() override;

private:
    QTimer* m_timer = nullptr;
    std::function<void()> m_fire;
};
