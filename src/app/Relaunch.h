#pragma once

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
// processes above this one, the nearest first.
bool sessionOutlivesThisProcess(const QStringList& ancestors);
// The same for this process.
bool sessionOutlivesThisProcess();

// Starts a new instance and ends this one. When none can start under this session,
// says "Relancez Quillbrook." before ending.
void relaunch(SingleInstance& instance);

// The sentence shown when the new instance cannot be started.
QString restartYourselfText();

} // namespace Relaunch
