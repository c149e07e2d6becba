#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QString>

// What the screen on display offers to share.
class ShareProvider
{
public:
    virtual ~ShareProvider() = default;

    // A reason why sharing is unavailable right now; none when it can be shared.
    // A provider with a reason is still shown, but cannot be shared.
    virtual std::optional<QString> unavailableReason() const = 0;
};

// The single share centre: holds the share provider of the screen currently shown,
// or none. Main thread only.
class ShareCenter : public QObject
{
    Q_OBJECT

public:
    static ShareCenter& shared();

    explicit ShareCenter(QObject* parent = nullptr);

    ShareProvider* provider() const { return m_provider.get(); }
    // Replaces the provider (none clears it); announces only a different provider.
    void setProvider(std::shared_ptr<ShareProvider> provider);

Q_SIGNALS:
    void providerChanged();

private:
    std::shared_ptr<ShareProvider> m_provider;
};
