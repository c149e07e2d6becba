#include "app/WindowPositionBridge.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

WindowPositionBridge::WindowPositionBridge(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    // Sheets may hang from any widget inside the window, so the application's
    // show and hide events are watched and only this window's sheets are kept.
    qApp->installEventFilter(this);
}

WindowPositionBridge::~WindowPositionBridge()
{
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

bool WindowPositionBridge::isSheetOfWindow(QObject* object) const
{
    if (!m_window || !object->isWidgetType()) {
        return false;
    }
    auto* dialog = qobject_cast<QDialog*>(object);
    if (!dialog || !dialog->isWindow() || dialog->windowModality() != Qt::WindowModal) {
        return false;
    }
    QWidget* parent = dialog->parentWidget();
    return parent && parent->window() == m_window;
}

bool WindowPositionBridge::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Spontaneous show and hide events come from the window system (minimising,
    // switching desktops), not from a sheet opening or closing.
    if ((type == QEvent::Show || type == QEvent::Hide) && !event->spontaneous() && isSheetOfWindow(watched)) {
        if (type == QEvent::Show) {
            sheetBegan();
        } else {
            sheetEnded();
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowPositionBridge::sheetBegan()
{
    if (!m_window) {
        m_savedBottom.reset();
        return;
    }
    const QRect frame = m_window->frameGeometry();
    m_savedBottom = frame.y() + frame.height();
}

void WindowPositionBridge::sheetEnded()
{
    if (!m_savedBottom || !m_window) {
        return;
    }
    const QRect frame = m_window->frameGeometry();
    m_window->move(frame.x(), *m_savedBottom - frame.height());
    m_savedBottom.reset();
}
