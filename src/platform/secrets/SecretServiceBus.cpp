/*
 * Asks the Secret Service over the session bus whether a lock could be hiding a secret, and has
 * that lock opened on request. Both public coroutines start from look(), which gathers the locked
 * items that match and the lock state of the default collection. state() reduces these findings to
 * one enum value, while unlock() passes the locked paths to the service, sees its prompt through
 * and then calls state() to judge the outcome. Findings are not kept between calls, so each call
 * queries the bus afresh.
 */
#include "platform/secrets/SecretServiceBus.h"

#include <optional>

#include <qcoro/qcorosignal.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>

namespace {

const QString busName = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString promptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString noObject = QStringLiteral("/");
// Applies to one D-Bus call, not to a whole operation: look() makes up to three calls in sequence,
// so it can take close to 30 seconds before it gives up.
constexpr int callTimeoutMs = 10000;

using Paths = QList<QDBusObjectPath>;

QDBusMessage serviceCall(const QString& method)
{
    return QDBusMessage::createMethodCall(busName, servicePath, serviceInterface, method);
}

// A D-Bus error or a timeout comes back as a message of another type than ReplyMessage, so callers
// test the reply rather than catch anything.
QCoro::Task<QDBusMessage> send(QDBusMessage message)
{
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(message, callTimeoutMs));
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    const QDBusMessage reply = watcher.reply();
    co_return reply;
}

// Checking the argument count as well keeps the callers' at() calls in range. The types of the
// arguments are not checked.
bool answered(const QDBusMessage& reply, int arguments)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() >= arguments;
}

Paths pathsOf(const QVariant& argument)
{
    return qdbus_cast<Paths>(argument);
}

// Qt D-Bus can marshal these container types only once they are registered, so look() calls this
// before it sends anything. The static initialiser runs once per process, however often the
// function is called.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        qDBusRegisterMetaType<Paths>();
        return true;
    }();
    Q_UNUSED(registered);
}

// The other fields count only when `reached` is true: look() may return early with lockedItems
// already filled in but the collection's state unknown.
struct Findings
{
    bool reached = false;
    QString defaultCollection; // empty when the service has none
    bool defaultLocked = false;
    Paths lockedItems;
};

QCoro::Task<Findings> look(QString service, QString account)
{
    registerTypes();
    Findings found;
    if (!QDBusConnection::sessionBus().isConnected()) {
        co_return found;
    }
    // The attributes the keychain library files an item under: its key and its service.
    QDBusMessage search = serviceCall(QStringLiteral("SearchItems"));
    const QMap<QString, QString> wanted { { QStringLiteral("user"), account }, { QStringLiteral("server"), service } };
    search << QVariant::fromValue(wanted);
    const QDBusMessage searched = co_await send(search);
    if (!answered(searched, 2)) {
        co_return found;
    }
    // SearchItems answers two lists, the unlocked matches first and the locked ones second. An
    // unlocked match needs no action, so the first list is ignored.
    found.lockedItems = pathsOf(searched.arguments().at(1));

    QDBusMessage alias = serviceCall(QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage aliased = co_await send(alias);
    if (!answered(aliased, 1)) {
        co_return found;
    }
    const QString collection = qdbus_cast<QDBusObjectPath>(aliased.arguments().at(0)).path();
    // ReadAlias answers "/" when no collection carries the alias. That still counts as reached,
    // with defaultCollection empty and defaultLocked false.
    if (!collection.isEmpty() && collection != noObject) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            busName, collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << collectionInterface << QStringLiteral("Locked");
        const QDBusMessage property = co_await send(get);
        if (!answered(property, 1)) {
            co_return found;
        }
        found.defaultCollection = collection;
        // Properties.Get wraps its value in a D-Bus variant, so the boolean has to be unwrapped
        // before it is read.
        found.defaultLocked = qdbus_cast<QDBusVariant>(property.arguments().at(0)).variant().toBool();
    }
    found.reached = true;
    co_return found;
}

// Turns the prompt's D-Bus signal into a Qt signal that a coroutine can await.
class PromptWatcher : public QObject
{
    Q_OBJECT

public:
    bool watch(const QString& prompt)
    {
        return QDBusConnection::sessionBus().connect(
            busName, prompt, promptInterface, QStringLiteral("Completed"), this, SLOT(completed(bool, QDBusVariant)));
    }

    // Set once the prompt has completed, also before anyone awaits `finished`.
    std::optional<bool> dismissed;

Q_SIGNALS:
    void finished(bool dismissed);

public Q_SLOTS:
    void completed(bool wasDismissed, const QDBusVariant&)
    {
        dismissed = wasDismissed;
        Q_EMIT finished(wasDismissed);
    }
};

} // namespace

QCoro::Task<SecretServiceBus::State> SecretServiceBus::state(QString service, QString account)
{
    const Findings found = co_await look(service, account);
    if (!found.reached) {
        co_return State::unreachable;
    }
    co_return found.defaultLocked || !found.lockedItems.isEmpty() ? State::locked : State::open;
}

QCoro::Task<bool> SecretServiceBus::unlock(QString service, QString account, std::chrono::milliseconds promptTimeout)
{
    const Findings found = co_await look(service, account);
    if (!found.reached) {
        co_return false;
    }
    Paths objects = found.lockedItems;
    if (found.defaultLocked) {
        // With a locked default collection and two locked items the list holds three paths, the
        // collection first.
        objects.prepend(QDBusObjectPath(found.defaultCollection));
    }
    // Nothing is locked, so success is reported without calling Unlock or showing a prompt.
    if (objects.isEmpty()) {
        co_return true;
    }
    QDBusMessage unlock = serviceCall(QStringLiteral("Unlock"));
    unlock << QVariant::fromValue(objects);
    const QDBusMessage unlocked = co_await send(unlock);
    if (!answered(unlocked, 2)) {
        co_return false;
    }
    // The second value of Unlock's reply is the prompt's path, or "/" when the service needs no
    // prompt.
    const QString prompt = qdbus_cast<QDBusObjectPath>(unlocked.arguments().at(1)).path();
    if (!prompt.isEmpty() && prompt != noObject) {
        PromptWatcher watcher;
        // The subscription has to be in place before Prompt is called, or a quick Completed signal
        // would find no receiver.
        if (!watcher.watch(prompt)) {
            co_return false;
        }
        QDBusMessage show = QDBusMessage::createMethodCall(busName, prompt, promptInterface, QStringLiteral("Prompt"));
        show << QString(); // no parent window id
        const QDBusMessage shown = co_await send(show);
        if (shown.type() != QDBusMessage::ReplyMessage) {
            co_return false;
        }
        // Completed may already have arrived while the reply to Prompt was awaited. Awaiting the
        // signal after that would miss it and last until the timeout.
        std::optional<bool> dismissed = watcher.dismissed;
        if (!dismissed) {
            dismissed = co_await qCoro(&watcher, &PromptWatcher::finished, promptTimeout);
        }
        // An empty value means that promptTimeout ran out, and true means that the user dismissed
        // the prompt.
        if (!dismissed || *dismissed) {
            co_return false;
        }
    }
    // A completed prompt does not prove that each requested object was opened, so the state is
    // read again from the service.
    co_return co_await state(service, account) == State::open;
}

#include "SecretServiceBus.moc"
