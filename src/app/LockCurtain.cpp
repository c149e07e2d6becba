#include "app/LockCurtain.h"

namespace {

// The windows opened over `window` that are on screen, parents before children.
QList<QWidget*> visibleWindowsOver(QWidget* window)
{
    QList<QWidget*> windows;
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (child->isWindow() && child->isVisible()) {
            windows.append(child);
        }
    }
    return windows;
}

} // namespace

void LockCurtain::cover(QWidget* window)
{
    if (!window || !window->isVisible()) {
        return;
    }
    QList<QWidget*> windows { window };
    windows.append(visibleWindowsOver(window));
    hideAll(windows);
}

void LockCurtain::coverWindowsOver(QWidget* window)
{
    if (window) {
        hideAll(visibleWindowsOver(window));
    }
}

void LockCurtain::hideAll(const QList<QWidget*>& windows)
{
    // The sheets go first, so that no parent is hidden under an open sheet.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        (*it)->hide();
    }
    for (QWidget* window : windows) {
        m_hidden.append(window);
    }
}

void LockCurtain::lift()
{
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hidden, {});
    for (const QPointer<QWidget>& window : hidden) {
        if (window) {
            window->show();
        }
    }
}
