#pragma once

#include <optional>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcessEnvironment>
#include <QString>

// The throw-away keyring of scripts/with-keyring, driven as the desktop would: its
// login collection locked through the Secret Service, and unlocked again with its
// password (the one the outer run hands to the script).
namespace PrivateKeyring {

// The password the outer run gives the script's keyring.
inline const QString password = QStringLiteral("trousseau-jetable");

// The environment of a run inside the script: `flag` set, the keyring's password
// known, and no display, so that no unlock dialogue can ever be shown.
inline QProcessEnvironment insideEnvironment(const char* flag)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(flag), QStringLiteral("1"));
    environment.insert(QStringLiteral("QB_KEYRING_PASSWORD"), password);
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

inline const QString loginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");

inline QDBusMessage secretsCall(const QString& path, const QString& interface, const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
}

inline std::optional<bool> loginLocked()
{
    QDBusMessage get
        = secretsCall(loginCollection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return qdbus_cast<QDBusVariant>(reply.arguments().at(0)).variant().toBool();
}

inline bool lockLogin()
{
    QDBusMessage lock = secretsCall(QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("Lock"));
    lock << QVariant::fromValue(QList<QDBusObjectPath> { QDBusObjectPath(loginCollection) });
    QDBusConnection::sessionBus().call(lock);
    return loginLocked() == true;
}

// Unlocks with the password, without any dialogue (gnome-keyring's own interface).
inline bool unlockLogin()
{
    const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
    QDBusMessage open
        = secretsCall(servicePath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"));
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = QDBusConnection::sessionBus().call(open);
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2) {
        return false;
    }
    const QDBusObjectPath session = qdbus_cast<QDBusObjectPath>(opened.arguments().at(1));

    QDBusArgument secret;
    secret.beginStructure();
    secret << session << QByteArray() << password.toUtf8() << QStringLiteral("text/plain");
    secret.endStructure();
    QDBusMessage unlock = secretsCall(servicePath,
        QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
        QStringLiteral("UnlockWithMasterPassword"));
    unlock << QVariant::fromValue(QDBusObjectPath(loginCollection)) << QVariant::fromValue(secret);
    QDBusConnection::sessionBus().call(unlock);
    return loginLocked() == false;
}

} // namespace PrivateKeyring
