/*
 * Ties a provider's presence in the share centre to the visibility of a screen, by watching the
 * screen's show and hide events. `m_registered` records which side was done last and keeps the two
 * calls paired. The provider may be set at any time: while the screen is hidden it is just kept
 * until the next registration.
 */
#include "views/widgets/ShareProviderRegistration.h"

#include <QEvent>
#include <QWidget>

ShareProviderRegistration::ShareProviderRegistration(QWidget* screen, QString owner, ShareCenter* center)
    : QObject(screen)
    , m_screen(screen)
    , m_owner(std::move(owner))
    , m_center(center ? center : &ShareCenter::shared())
    , m_token(QUuid::createUuid())
{
    screen->installEventFilter(this);
    // A screen already visible has had its show event, so it is registered here.
    if (screen->isVisible()) {
        registerNow();
    }
}

ShareProviderRegistration::~ShareProviderRegistration()
{
    releaseNow();
}

void ShareProviderRegistration::setProvider(std::optional<ShareProvider> provider)
{
    std::optional<QString> signature;
    if (provider) {
        signature = provider->signature();
    }
    const bool changed = signature != m_signature;
    m_provider = std::move(provider);
    m_signature = signature;
    // With an unchanged signature the new provider is stored here but the centre isn't told.
    if (changed && m_registered) {
        registerNow();
    }
}

bool ShareProviderRegistration::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_screen) {
        if (event->type() == QEvent::Show && !m_registered) {
            registerNow();
        } else if (event->type() == QEvent::Hide && m_registered) {
            releaseNow();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ShareProviderRegistration::registerNow()
{
    m_registered = true;
    m_center->registerProvider(m_provider, m_owner, m_token);
}

void ShareProviderRegistration::releaseNow()
{
    // Makes the destructor harmless after a hide has already released.
    if (!m_registered) {
        return;
    }
    m_registered = false;
    m_center->release(m_owner, m_token);
}
