#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// A screen's non-owning handle on the window it sits in, filled by its
// WindowCloseGuard once the screen is in a window (null before, and after the
// window is gone).
class WindowHandle : public QObject
{
    Q_OBJECT

public:
    explicit WindowHandle(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    QWidget* window() const { return m_window; }

    // Closes the window without consulting the close guard.
    void closeWithoutAsking();

private:
    friend class WindowCloseGuard;
    QPointer<QWidget> m_window;
    bool m_bypass = false;
};
