#include "app/Relaunch.h"

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include "app/SingleInstance.h"
#include "views/widgets/ApplicationQuit.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// The names of the processes above this one, the nearest first, up to the first process.
QStringList ancestorNames()
{
    QStringList names;
    qint64 pid = ::getppid();
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) {
            break;
        }
        names.append(QString::fromLocal8Bit(comm.readAll()).trimmed());
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        pid = fields.size() > 1 ? fields.at(1).toLongLong() : 0;
    }
    return names;
}

} // namespace

namespace Relaunch {

bool sessionOutlivesThisProcess(const QStringList& ancestors)
{
    static const QStringList wrappers = { QStringLiteral("bash"),
        QStringLiteral("sh"),
        QStringLiteral("dash"),
        QStringLiteral("env"),
        QStringLiteral("timeout"),
        QStringLiteral("with-keyring"),
        QStringLiteral("run-app"),
        QStringLiteral("make") };
    bool onlyWrappers = true;
    for (const QString& name : ancestors) {
        if (name == QLatin1String("xvfb-run")) {
            return false;
        }
        if (name == QLatin1String("dbus-run-session")) {
            return !onlyWrappers;
        }
        if (!wrappers.contains(name)) {
            onlyWrappers = false;
        }
    }
    return true;
}

bool sessionOutlivesThisProcess()
{
    return sessionOutlivesThisProcess(ancestorNames());
}

QString restartYourselfText()
{
    return QStringLiteral("La sauvegarde a été restaurée, mais Quillbrook n'a pas pu se rouvrir de lui-même. Relancez "
                          "Quillbrook.");
}

void relaunch(SingleInstance& instance)
{
    instance.stopListening();
    const bool started
        = sessionOutlivesThisProcess() && QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    if (started) {
        QTimer::singleShot(0, qApp, []() { ApplicationQuit::terminateClosingSheets(); });
        return;
    }
    MessageBoxes::Request request;
    request.title = QStringLiteral("Relancez Quillbrook.");
    request.message = restartYourselfText();
    request.icon = QMessageBox::Information;
    request.buttons
        = { { QStringLiteral("Quitter"), QMessageBox::AcceptRole, QStringLiteral("restore.relaunch.quit") } };
    MessageBoxes::open(QApplication::activeWindow(), request, [](QMessageBox::ButtonRole) {
        ApplicationQuit::terminateClosingSheets();
    });
}

} // namespace Relaunch
