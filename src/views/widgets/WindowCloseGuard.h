#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

class QWidget;
class WindowHandle;

// Lets a screen refuse the user's request to close its window (close button,
// window manager, Ctrl+W, the Close menu item), for instance to ask first. The
// decision runs on the GUI thread at each request; when it allows closing, the
// window's own close handling still has its say. Closing through the handle's
// closeWithoutAsking() is never intercepted, nor the close of the end of the run.
//
// The guard watches `screen` and finds its window on a later turn of the event
// loop (and again each time the screen is shown or re-parented).
class WindowCloseGuard : public QObject
{
    Q_OBJECT

public:
    WindowCloseGuard(QWidget* screen, std::function<bool()> shouldClose, WindowHandle* handle);

    void setShouldClose(std::function<bool()> shouldClose);
    QWidget* guardedWindow() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleInstall();
    void install();

    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_window;
    QPointer<WindowHandle> m_handle;
    std::function<bool()> m_shouldClose;
    bool m_installScheduled = false;
};
