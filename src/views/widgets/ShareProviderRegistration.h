#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include "services/core/ShareCenter.h"

class QWidget;

// A screen's registration with the share centre: registers while the screen is
// shown, registers again when the provider's signature changes, releases when the
// screen is hidden or destroyed. Its token is made once, for the screen's whole life.
class ShareProviderRegistration : public QObject
{
    Q_OBJECT

public:
    ShareProviderRegistration(QWidget* screen, QString owner, ShareCenter* center = nullptr);
    ~ShareProviderRegistration() override;

    // None: the screen currently offers nothing.
    void setProvider(std::optional<ShareProvider> provider);
    const std::optional<ShareProvider>& provider() const { return m_provider; }
    const QUuid& token() const { return m_token; }
    const QString& owner() const { return m_owner; }
    bool isRegistered() const { return m_registered; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void registerNow();
    void releaseNow();

    QPointer<QWidget> m_screen;
    QString m_owner;
    ShareCenter* m_center;
    QUuid m_token;
    std::optional<ShareProvider> m_provider;
    std::optional<QString> m_signature; // none: no provider
    bool m_registered = false;
};
