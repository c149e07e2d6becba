#include "views/widgets/FocusOnOpening.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

// Sets the window's keyboard-focus mark each time the showing or the activation of the
// window would have cleared it, up to its first activation, then goes.
class Mark : public QObject
{
public:
    explicit Mark(QWidget* window)
        : QObject(window)
    {
        window->setAttribute(Qt::WA_KeyboardFocusChange);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) {
            window->setAttribute(Qt::WA_KeyboardFocusChange);
            if (QWidget* focused = window->focusWidget()) {
                focused->update();
            }
            if (event->type() == QEvent::WindowActivate) {
                deleteLater();
            }
        }
        return false;
    }
};

} // namespace

namespace FocusOnOpening {

void give(QWidget* field)
{
    field->setFocus();
    new Mark(field->window());
}

} // namespace FocusOnOpening
