/*
 * Sends one asynchronous request to the desktop's file manager and reports the outcome through the
 * callback.
 */
#include "platform/FileManagerBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QUrl>

namespace FileManagerBus {

void showItem(const QString& path, std::function<void(bool shown)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Queued on the event loop instead of called directly, so that the caller sees the same
        // order as with a real reply: showItem returns first, then the callback runs.
        QTimer::singleShot(0, [done = std::move(done)]() { done(false); });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) } << QString();
    // A file manager that does not start within a few seconds is not waited for.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [done = std::move(done)](QDBusPendingCallWatcher* w) {
            const bool shown = !w->isError();
            // The watcher is still emitting its signal at this point, so it may only be deleted
            // later.
            w->deleteLater();
            done(shown);
        });
}

} // namespace FileManagerBus
