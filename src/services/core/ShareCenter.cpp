#include "services/core/ShareCenter.h"

ShareCenter& ShareCenter::shared()
{
    static ShareCenter* instance = new ShareCenter();
    return *instance;
}

ShareCenter::ShareCenter(QObject* parent)
    : QObject(parent)
{
}

void ShareCenter::setProvider(std::shared_ptr<ShareProvider> provider)
{
    if (provider == m_provider) {
        return;
    }
    m_provider = std::move(provider);
    Q_EMIT providerChanged();
}
