#pragma once

#include <chrono>
#include <functional>

#include <QList>

class QDialog;

// Quitting the application even while sheets are open (restore and reset use it).
namespace ApplicationQuit {

// The visible window-modal dialogs directly attached to a top-level window that is
// not itself a dialog, in the order of the application's top-level widgets.
QList<QDialog*> attachedSheets();

// Ends (rejects) every attached sheet, then asks the application to quit. Should
// quitting be refused or held up, `exitNow` runs `delay` later (by default the
// process ends at once with status 0, 3 s later). Call on the GUI thread.
void terminateClosingSheets(
    std::function<void()> exitNow = {}, std::chrono::milliseconds delay = std::chrono::milliseconds(3000));

} // namespace ApplicationQuit
