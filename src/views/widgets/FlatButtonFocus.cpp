#include "views/widgets/FlatButtonFocus.h"

#include <algorithm>

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include "views/style/FocusRing.h"

namespace {

const char* const ringName = "flat-button-focus-ring";

// A see-through child over the whole button, painted after it each time the button is,
// so the ring lies on top of whatever the button and its style sheet draw.
class RingOverlay : public QWidget
{
public:
    explicit RingOverlay(QAbstractButton* button)
        : QWidget(button)
        , m_button(button)
    {
        setObjectName(QLatin1String(ringName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(button->rect());
        button->installEventFilter(this);
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_button) {
            switch (event->type()) {
            case QEvent::Resize:
                setGeometry(m_button->rect());
                break;
            case QEvent::ChildAdded:
                raise();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        // The style's own test for its focus mark: the focus, given in a window whose
        // focus last moved by the keyboard.
        QStyleOption option;
        option.initFrom(m_button);
        if (!(option.state & QStyle::State_HasFocus) || !(option.state & QStyle::State_KeyboardFocusChange)) {
            return;
        }
        QPainter painter(this);
        const qreal radius = std::min<qreal>(6, height() / 2.0 - 1.5);
        FocusRing::paint(&painter, rect(), m_button->palette(), std::max<qreal>(radius, 0));
    }

private:
    QAbstractButton* m_button;
};

} // namespace

namespace FlatButtonFocus {

void apply(QAbstractButton* button)
{
    if (button->findChild<QWidget*>(QLatin1String(ringName), Qt::FindDirectChildrenOnly)) {
        return;
    }
    new RingOverlay(button);
}

} // namespace FlatButtonFocus
