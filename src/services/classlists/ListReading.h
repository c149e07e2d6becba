#pragma once

#include <atomic>
#include <functional>

// What one reading of a class-list file shares with the screen that started it: the
// page being read, reported from the reading's thread, the user's request to stop,
// which the reading honours between pages and inside text recognition, and whether
// text recognition gave some of the lines.
class ListReading
{
public:
    // Called on the reading's thread when a page starts (from 1, of `pages`). Set it
    // before the reading starts.
    std::function<void(int page, int pages)> onPage;

    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    void pageStarted(int page, int pages) const
    {
        if (onPage) {
            onPage(page, pages);
        }
    }

    // Some of the lines came from text recognition (a scan, a photo, a PDF page
    // without text), and are to be parsed as such.
    void markRecognised() const { m_recognised.store(true, std::memory_order_relaxed); }
    bool wasRecognised() const { return m_recognised.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancelled { false };
    mutable std::atomic<bool> m_recognised { false };
};
