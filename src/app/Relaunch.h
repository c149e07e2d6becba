#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

class SingleInstance;

// Starting this program again after a restore, so that the restored database is set up
// from scratch.
namespace Relaunch {

// Whether a new instance started now would find the desktop session of this one: a
// display and a session bus (with the secret service) that outlive this process. A
// virtual display that xvfb-run made for this process, or a bus that dbus-run-session
// made for it through nothing but wrapper scripts, ends with it. `ancestors` names the
// processes above this one, the nearest first, each by the names it goes by (see
// `namesOf`); the one-name form gives each process a single name.
bool sessionOutlivesThisProcess(const QList<QStringList>& ancestors);
bool sessionOutlivesThisProcess(const QStringList& ancestors);
// The same for this process.
bool sessionOutlivesThisProcess();

// The names a process goes by, from what /proc tells of it: its short name (`comm`,
// which the kernel cuts to 15 characters), the file names of the first words of its
// command line (`cmdline`, words ended by NUL: a script run by a shell is its second
// word) and of its executable (`exe`).
QStringList namesOf(const QString& comm, const QByteArray& cmdline, const QString& exe);
// The same for a running process; empty when it is gone.
QStringList namesOf(qint64 pid);

// Whether the process is running (neither gone nor a zombie).
bool isRunning(qint64 pid);
// Watches the new instance for `period` ms: `gone` runs as soon as it is no longer
// running, `stayed` once the period has passed with it up. Exactly one of them runs.
void watchNewInstance(qint64 pid, int period, std::function<void()> gone, std::function<void()> stayed);

// Starts a new instance and ends this one once the new one has stayed up a moment.
// When none can start under this session, or the new one ends at once, says
// "Relancez Quillbrook." before ending.
void relaunch(SingleInstance& instance);

// The sentence shown when the new instance cannot be started.
QString restartYourselfText();

} // namespace Relaunch
