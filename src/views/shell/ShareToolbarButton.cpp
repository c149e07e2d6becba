/*
 * Keeps a toolbar button and its popup in step with the share centre. A click only asks the centre
 * to open or close the panel; the popup is built or closed in answer to the centre's
 * panelOpenChanged. In the other direction, a watcher on the popup tells the centre when the popup
 * is hidden or Escape is pressed. Icon, texts and enabled state are worked out again from the
 * centre whenever its provider or copy state changes.
 */
#include "views/shell/ShareToolbarButton.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "services/core/ShareCenter.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace {

// Closing the popup by the platform's means (a click outside, Escape) closes the
// panel in the centre too.
class PopoverWatcher : public QObject
{
public:
    // The popover is the watcher's parent, so the watcher is destroyed with it and needs no other
    // owner.
    PopoverWatcher(QFrame* popover, ShareCenter& center)
        : QObject(popover)
        , m_center(center)
    {
        popover->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // When the centre closed the panel first, isPanelOpen is already false here and the hide
        // is not reported back.
        if (event->type() == QEvent::Hide && m_center.isPanelOpen()) {
            m_center.setPanelOpen(false);
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_center.setPanelOpen(false);
            // The key stops here: the popup is closed by way of the centre, through
            // onPanelOpenChanged, and not by its own key handling.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ShareCenter& m_center;
};

} // namespace

ShareToolbarButton::ShareToolbarButton(ShareCenter& center,
    Settings& settings,
    std::function<void()> refresh,
    SharePanel::Services services,
    QWidget* parent)
    : QToolButton(parent)
    , m_center(center)
    , m_settings(settings)
    , m_refresh(std::move(refresh))
    , m_services(std::move(services))
{
    TestId::set(this, QStringLiteral("share.toolbar.button"));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QToolButton::clicked, this, &ShareToolbarButton::onPressed);
    connect(&m_center, &ShareCenter::providerChanged, this, &ShareToolbarButton::refreshLook);
    connect(&m_center, &ShareCenter::didCopyChanged, this, &ShareToolbarButton::refreshLook);
    connect(&m_center, &ShareCenter::panelOpenChanged, this, &ShareToolbarButton::onPanelOpenChanged);
    refreshLook();
}

std::optional<QString> ShareToolbarButton::unavailableReason() const
{
    const ShareProvider* provider = m_center.provider();
    if (!provider) {
        return QStringLiteral("Rien à exporter sur cet écran");
    }
    return provider->unavailableReason();
}

void ShareToolbarButton::onPressed()
{
    if (m_center.isPanelOpen()) {
        m_center.setPanelOpen(false);
        return;
    }
    // The callback may be empty. It is skipped when the click closes the panel, as fresh values
    // matter only for opening.
    if (m_refresh) {
        m_refresh();
    }
    m_center.openPanel();
}

void ShareToolbarButton::refreshLook()
{
    const std::optional<QString> reason = unavailableReason();
    const bool copied = m_center.didCopy();
    setIcon(Icons::icon(copied ? QStringLiteral("checkmark") : QStringLiteral("square.and.arrow.up")));
    // A recent copy takes precedence over the reason in icon and texts, but the enabled state
    // below depends on the reason alone.
    setToolTip(copied ? QStringLiteral("Copié !") : reason.value_or(QStringLiteral("Partager…")));
    setAccessibleName(copied ? QStringLiteral("Copié") : QStringLiteral("Partager"));
    setText(accessibleName());
    setEnabled(!reason);
}

void ShareToolbarButton::onPanelOpenChanged()
{
    if (!m_center.isPanelOpen()) {
        closePopover();
        return;
    }
    // A repeated open signal keeps the popup already shown instead of stacking a second one on it.
    if (m_popover) {
        return;
    }
    auto* popover = TestId::set(new QFrame(this, Qt::Popup), QStringLiteral("share.panel.popover"));
    // The popup deletes itself once closed; m_popover is a QPointer, so it cannot be left
    // dangling.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // A press on this button while the panel is open only closes it: the press that
    // closes a popup is not handed on to the button, which would open it again.
    popover->setAttribute(Qt::WA_NoMouseReplay);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new SharePanel(m_center, m_settings, m_delivery, m_services, popover);
    layout->addWidget(panel);
    new PopoverWatcher(popover, m_center);
    // The size has to be settled first, since place() centres the popup by its width.
    popover->adjustSize();
    // Below the button, centred on it, kept within the window and the screen;
    // placed again once shown, when the frame has given the popup its last width.
    const auto place = [this, popover]() {
        const QPoint below = mapToGlobal(QPoint(width() / 2, height()));
        QPoint origin(below.x() - popover->width() / 2, below.y());
        QRect area = window()->geometry();
        if (const QScreen* shownOn = screen()) {
            area = area.intersected(shownOn->availableGeometry());
        }
        if (!area.isEmpty()) {
            // Only the horizontal position is limited. With an area from 0 to 999 and a popup 300
            // wide, a left edge of 750 is pulled back to 700. The inner max keeps the upper limit
            // from falling below the lower one, which std::clamp requires, when the popup is wider
            // than the area.
            origin.setX(
                std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - popover->width())));
        }
        popover->move(origin);
    };
    place();
    m_popover = popover;
    popover->show();
    place();
    // The keyboard goes to the panel's first control.
    const QList<QToolButton*> controls = panel->findChildren<QToolButton*>();
    for (QToolButton* control : controls) {
        // Tool buttons that the Tab key cannot reach are passed over.
        if (control->focusPolicy() & Qt::TabFocus) {
            control->setFocus(Qt::PopupFocusReason);
            break;
        }
    }
}

void ShareToolbarButton::closePopover()
{
    if (m_popover) {
        QFrame* popover = m_popover;
        // Cleared before close(), so that a call coming back while the popup hides finds nothing
        // left to close.
        m_popover = nullptr;
        popover->close();
    }
}
