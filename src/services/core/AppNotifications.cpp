#include "services/core/AppNotifications.h"

#include <QMetaMethod>
#include <QStringList>

AppNotifications& AppNotifications::shared()
{
    static AppNotifications instance;
    return instance;
}

QStringList AppNotifications::names()
{
    QStringList result;
    const QMetaObject& meta = staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal) {
            result << QString::fromLatin1(method.name());
        }
    }
    return result;
}

void AppNotifications::post(const char* name, const QVariant& object)
{
    const QByteArray signal(name);
    const QMetaObject& meta = staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() != QMetaMethod::Signal || method.name() != signal) {
            continue;
        }
        if (method.parameterCount() == 1) {
            method.invoke(this, Qt::DirectConnection, Q_ARG(QVariant, object));
        } else {
            method.invoke(this, Qt::DirectConnection);
        }
        return;
    }
    Q_ASSERT_X(false, "AppNotifications::post", name);
}
