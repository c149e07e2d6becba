/*
 * Filters the events of a screen and of the window around it, and stops a close request that the
 * callback refuses. Installation waits for the event loop and repeats when the screen is shown or
 * moved, so the filter follows it to a new window.
 */
#include "views/widgets/WindowCloseGuard.h"

#include <QCloseEvent>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "views/widgets/ApplicationQuit.h"
#include "views/widgets/WindowHandle.h"

void WindowHandle::closeWithoutAsking()
{
    if (!m_window) {
        return;
    }
    m_bypass = true;
    // close() delivers its event before it returns, so the flag covers just this one request.
    m_window->close();
    m_bypass = false;
}

WindowCloseGuard::WindowCloseGuard(QWidget* screen, std::function<bool()> shouldClose, WindowHandle* handle)
    : QObject(screen)
    , m_screen(screen)
    , m_handle(handle)
    , m_shouldClose(std::move(shouldClose))
{
    screen->installEventFilter(this);
    scheduleInstall();
}

void WindowCloseGuard::setShouldClose(std::function<bool()> shouldClose)
{
    m_shouldClose = std::move(shouldClose);
    scheduleInstall();
}

void WindowCloseGuard::scheduleInstall()
{
    // Several requests in one turn lead to a single install.
    if (m_installScheduled) {
        return;
    }
    m_installScheduled = true;
    QTimer::singleShot(0, this, [this]() {
        m_installScheduled = false;
        install();
    });
}

void WindowCloseGuard::install()
{
    // A screen that is not on screen is in no window yet; its Show event brings us back.
    if (!m_screen || !m_screen->isVisible()) {
        return;
    }
    QWidget* window = m_screen->window();
    if (m_handle) {
        m_handle->m_window = window;
    }
    if (m_window != window) {
        // The screen's own filter must stay, even when the screen was itself the window: it
        // reports the next Show or ParentChange.
        if (m_window && m_window != m_screen) {
            m_window->removeEventFilter(this);
        }
        m_window = window;
        if (window != m_screen) {
            window->installEventFilter(this);
        }
    }
}

bool WindowCloseGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_screen && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
        scheduleInstall();
    }
    if (watched == m_window && event->type() == QEvent::Close) {
        // The end of the run closes every window: that close is never questioned.
        const bool bypass = (m_handle && m_handle->m_bypass) || ApplicationQuit::isEnding();
        if (!bypass && m_shouldClose && !m_shouldClose()) {
            // ignore() tells close() it was refused; returning true keeps the event from the
            // window's own handler.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
