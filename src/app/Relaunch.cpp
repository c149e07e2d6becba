/*
 * Replaces the running process with a new instance of the same executable. It first reads the
 * names of its ancestors from /proc to judge whether the display and session bus will outlive it,
 * then starts the new process detached, hides its own windows and polls the new process. If that
 * one stays up, this one ends; if nothing could be started or it dies early, a message asks the
 * user to start the program by hand. The polling runs on a timer, so the event loop must keep
 * running meanwhile.
 */
#include "app/Relaunch.h"

#include <unistd.h>

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include "app/SingleInstance.h"
#include "views/widgets/ApplicationQuit.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// The names of the processes above this one, the nearest first, up to the first process.
QList<QStringList> ancestorNames()
{
    QList<QStringList> ancestors;
    qint64 pid = ::getppid();
    // Stops before process 1, whose names are not listed; the depth limit bounds the walk whatever
    // /proc returns.
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            break;
        }
        ancestors.append(Relaunch::namesOf(pid));
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        // Cutting after the last bracket leaves the state as field 0 and the parent as field 1:
        // "812 (my app) S 640 ..." becomes "S 640 ...", so the walk goes on at 640.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        pid = fields.size() > 1 ? fields.at(1).toLongLong() : 0;
    }
    return ancestors;
}

// The state letter of /proc/<pid>/stat; 0 when the process is gone.
char relaunchStateOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

void relaunchAskToRestart()
{
    MessageBoxes::Request request;
    request.title = QStringLiteral("Relancez Quillbrook.");
    request.message = Relaunch::restartYourselfText();
    request.icon = QMessageBox::Information;
    request.buttons
        = { { QStringLiteral("Quitter"), QMessageBox::AcceptRole, QStringLiteral("restore.relaunch.quit") } };
    MessageBoxes::open(QApplication::activeWindow(), request, [](QMessageBox::ButtonRole) {
        ApplicationQuit::terminateClosingSheets();
    });
}

} // namespace

namespace Relaunch {

// Collects the names without duplicates: comm "bash", command line "/bin/bash", "/opt/run-app" and
// executable "/usr/bin/bash" give "bash", "run-app". The longer sources matter because
// "dbus-run-session" has 16 characters, one more than comm can hold.
QStringList namesOf(const QString& comm, const QByteArray& cmdline, const QString& exe)
{
    QStringList names;
    const auto add = [&names](const QString& name) {
        if (!name.isEmpty() && !names.contains(name)) {
            names.append(name);
        }
    };
    add(comm.trimmed());
    const QList<QByteArray> words = cmdline.split('\0');
    for (qsizetype i = 0; i < std::min<qsizetype>(words.size(), 2); ++i) {
        // A second word that is an option is no script.
        if (i == 1 && words.at(1).startsWith('-')) {
            break;
        }
        add(QFileInfo(QString::fromLocal8Bit(words.at(i))).fileName());
    }
    add(QFileInfo(exe).fileName());
    return names;
}

QStringList namesOf(qint64 pid)
{
    const QString folder = QStringLiteral("/proc/%1/").arg(pid);
    QFile comm(folder + QStringLiteral("comm"));
    QFile cmdline(folder + QStringLiteral("cmdline"));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString shortName = QString::fromLocal8Bit(comm.readAll());
    const QByteArray words = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
    // The executable of another user's process cannot be read: the other names remain.
    return namesOf(shortName, words, QFile::symLinkTarget(folder + QStringLiteral("exe")));
}

// The nearest session maker decides. "bash" then "dbus-run-session" gives false, as only a wrapper
// lies between; "konsole" then "dbus-run-session" gives true, as a program that is no wrapper runs
// in that session too. One known name is enough to make a process a wrapper, and an empty list
// gives true.
bool sessionOutlivesThisProcess(const QList<QStringList>& ancestors)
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
    for (const QStringList& names : ancestors) {
        if (names.contains(QLatin1String("xvfb-run"))) {
            return false;
        }
        if (names.contains(QLatin1String("dbus-run-session"))) {
            return !onlyWrappers;
        }
        if (std::none_of(names.cbegin(), names.cend(), [](const QString& n) { return wrappers.contains(n); })) {
            onlyWrappers = false;
        }
    }
    return true;
}

bool sessionOutlivesThisProcess(const QStringList& ancestors)
{
    QList<QStringList> each;
    for (const QString& name : ancestors) {
        each.append(QStringList { name });
    }
    return sessionOutlivesThisProcess(each);
}

bool sessionOutlivesThisProcess()
{
    return sessionOutlivesThisProcess(ancestorNames());
}

bool isRunning(qint64 pid)
{
    const char state = relaunchStateOf(pid);
    // A zombie still has its /proc entry, so the entry's presence alone would not show that the
    // process runs.
    return state != 0 && state != 'Z' && state != 'X';
}

void watchNewInstance(qint64 pid, int period, std::function<void()> gone, std::function<void()> stayed)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(50);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer,
        &QTimer::timeout,
        timer,
        [timer, pid, period, clock, gone = std::move(gone), stayed = std::move(stayed)]() {
            if (!isRunning(pid)) {
                // Stopped before the callback, so that no later tick can run a second one;
                // deleteLater keeps the timer, and with it this lambda and its captures, alive
                // until the callback has returned.
                timer->deleteLater();
                timer->stop();
                gone();
            } else if (clock.elapsed() >= period) {
                timer->deleteLater();
                timer->stop();
                stayed();
            }
        });
    timer->start();
}

QString restartYourselfText()
{
    return QStringLiteral("La sauvegarde a été restaurée, mais Quillbrook n'a pas pu se rouvrir de lui-même. Relancez "
                          "Quillbrook.");
}

void relaunch(SingleInstance& instance)
{
    // Comes before the start, so that the new process does not find this one still listening.
    instance.stopListening();
    qint64 pid = 0;
    // The session is judged first: when it would end with this process, nothing is started and the
    // message follows at once.
    const bool started = sessionOutlivesThisProcess()
        && QProcess::startDetached(QCoreApplication::applicationFilePath(), {}, QString(), &pid);
    if (!started) {
        relaunchAskToRestart();
        return;
    }
    // The new instance takes over on screen; this one ends once it has stayed up.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->hide();
    }
    // Checked every 50 ms: a new process that dies after 120 ms brings the message at about 150
    // ms, while one still running at 2500 ms ends this process.
    watchNewInstance(
        pid, 2500, []() { relaunchAskToRestart(); }, []() { ApplicationQuit::terminateClosingSheets(); });
}

} // namespace Relaunch
