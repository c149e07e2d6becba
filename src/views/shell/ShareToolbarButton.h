#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QToolButton>

#include "views/shell/SharePanel.h"

class QFrame;
class Settings;
class ShareCenter;

// The toolbar's share button: enabled while the current provider of the share centre
// can export, a check mark for the two seconds after a table copy, and the share panel
// in a popup below it while the centre says the panel is open.
class ShareToolbarButton : public QToolButton
{
    Q_OBJECT

public:
    // `refresh` runs just before the panel opens (the window registers its provider
    // again, so that the panel opens on up-to-date values).
    ShareToolbarButton(ShareCenter& center,
        Settings& settings,
        std::function<void()> refresh,
        SharePanel::Services services,
        QWidget* parent = nullptr);

    // Why the button is disabled: "Rien à exporter sur cet écran" without provider,
    // else the provider's reason; none when it can export.
    std::optional<QString> unavailableReason() const;
    // The popup showing the panel, while open.
    QFrame* popover() const { return m_popover; }
    // Where the panel delivers (tests point it at their own settings and folder).
    void setDeliveryContext(const ShareDelivery::Context& context) { m_delivery = context; }

private:
    void onPressed();
    void refreshLook();
    void onPanelOpenChanged();
    void closePopover();

    ShareCenter& m_center;
    Settings& m_settings;
    std::function<void()> m_refresh;
    SharePanel::Services m_services;
    ShareDelivery::Context m_delivery;
    QPointer<QFrame> m_popover;
};
