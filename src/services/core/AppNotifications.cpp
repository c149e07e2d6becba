/*
 * Emits signals chosen by name at run time, with the class's meta-object as the list of valid
 * names. Posting, listing and the receiver query share one filter for what counts as a
 * notification. Connections to such signals are watched too, and a burst of them is folded into
 * one receiversChanged() through the event loop.
 */
#include "services/core/AppNotifications.h"

#include <QMetaMethod>
#include <QStringList>

AppNotifications& AppNotifications::shared()
{
    static AppNotifications instance;
    return instance;
}

namespace {

bool isNotification(const QMetaMethod& method)
{
    // The prefix keeps receiversChanged() out, so connecting to it triggers no announcement and it
    // cannot be posted by name.
    return method.methodType() == QMetaMethod::Signal && method.name().startsWith("quillbrook");
}

QMetaMethod notificationNamed(const char* name)
{
    const QByteArray signal(name);
    const QMetaObject& meta = AppNotifications::staticMetaObject;
    // Starting at methodOffset() skips what QObject declares, such as destroyed().
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (isNotification(method) && method.name() == signal) {
            return method;
        }
    }
    return {};
}

} // namespace

QStringList AppNotifications::names()
{
    QStringList result;
    const QMetaObject& meta = staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (isNotification(method)) {
            result << QString::fromLatin1(method.name());
        }
    }
    return result;
}

void AppNotifications::post(const char* name, const QVariant& object)
{
    const QMetaMethod method = notificationNamed(name);
    // An unknown name stops a debug build here; with assertions off the post is dropped.
    Q_ASSERT_X(method.isValid(), "AppNotifications::post", name);
    if (!method.isValid()) {
        return;
    }
    // For a signal without a parameter, a given object is ignored.
    if (method.parameterCount() == 1) {
        method.invoke(this, Qt::DirectConnection, Q_ARG(QVariant, object));
    } else {
        method.invoke(this, Qt::DirectConnection);
    }
}

bool AppNotifications::hasReceivers(const char* name) const
{
    const QMetaMethod method = notificationNamed(name);
    return method.isValid() && isSignalConnected(method);
}

void AppNotifications::connectNotify(const QMetaMethod& signal)
{
    if (isNotification(signal)) {
        announceReceivers();
    }
}

void AppNotifications::disconnectNotify(const QMetaMethod& signal)
{
    if (isNotification(signal)) {
        announceReceivers();
    }
}

// Observers connect and disconnect in bursts (a screen is built or torn down): one
// announcement once the burst is over.
void AppNotifications::announceReceivers()
{
    if (m_receiversAnnounced) {
        return;
    }
    m_receiversAnnounced = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            // Cleared before the signal goes out, so that a slot which connects or disconnects an
            // observer queues a further announcement.
            m_receiversAnnounced = false;
            Q_EMIT receiversChanged();
        },
        Qt::QueuedConnection);
}
