#pragma once

#include <chrono>
#include <functional>

#include <QList>

class QDialog;

// Quitting the application even while sheets are open (restore and reset use it).
namespace ApplicationQuit {

// True while the end of the run closes the windows: a window's close guard lets such a
// close through without asking, since the quit was asked for (or answered) already.
bool isEnding();
void setEnding(bool ending);

// How the program ends its run by itself (a restore, a reset): the application's end
// of run, set while it stands; none: quitting as the platform does.
void setEndOfRun(std::function<void()> endOfRun);

// The visible window-modal dialogs directly attached to a top-level window that is
// not itself a dialog, in the order of the application's top-level widgets.
QList<QDialog*> attachedSheets();

// Ends (rejects) every attached sheet, then asks for the end of the run, which no window
// refuses and which asks nothing. Without the application's end of run, the platform's
// quit is asked instead and, should it be refused or held up, `exitNow` runs `delay`
// later (by default the process ends at once with status 0, 3 s later). Call on the
// GUI thread.
void terminateClosingSheets(
    std::function<void()> exitNow = {}, std::chrono::milliseconds delay = std::chrono::milliseconds(3000));

} // namespace ApplicationQuit
