#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// What a lock takes off the screen: the windows and sheets that show or change the
// school's data. They come back as they were at the next unlock.
class LockCurtain
{
public:
    // Hides `window` and every window or sheet opened over it that is on screen.
    void cover(QWidget* window);
    // Hides the windows and sheets opened over `window`, leaving `window` itself.
    void coverWindowsOver(QWidget* window);
    // Shows again what was hidden (and still exists), each window before those
    // opened over it.
    void lift();
    bool isEmpty() const { return m_hidden.isEmpty(); }

private:
    void hideAll(const QList<QWidget*>& windows);

    QList<QPointer<QWidget>> m_hidden;
};
