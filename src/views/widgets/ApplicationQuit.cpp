#include "views/widgets/ApplicationQuit.h"

#include <cstdlib>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace ApplicationQuit {

namespace {
bool s_ending = false;
std::function<void()>& endOfRunHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void setEndOfRun(std::function<void()> endOfRun)
{
    endOfRunHook() = std::move(endOfRun);
}

bool isEnding()
{
    return s_ending;
}

void setEnding(bool ending)
{
    s_ending = ending;
}

QList<QDialog*> attachedSheets()
{
    QList<QDialog*> sheets;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (qobject_cast<QDialog*>(window) || !window->isVisible()) {
            continue;
        }
        for (QWidget* candidate : windows) {
            auto* dialog = qobject_cast<QDialog*>(candidate);
            if (dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal && dialog->parentWidget()
                && dialog->parentWidget()->window() == window) {
                sheets.append(dialog);
                break; // only the sheet directly attached to this window
            }
        }
    }
    return sheets;
}

void terminateClosingSheets(std::function<void()> exitNow, std::chrono::milliseconds delay)
{
    const QList<QDialog*> sheets = attachedSheets();
    for (QDialog* sheet : sheets) {
        sheet->reject();
    }
    if (const std::function<void()>& endOfRun = endOfRunHook()) {
        // It closes every window itself and waits only for the writes they started.
        endOfRun();
        return;
    }
    QCoreApplication::quit();
    if (!exitNow) {
        exitNow = []() { std::_Exit(0); };
    }
    // Quitting returns at once in Qt; the forced exit only runs if we are still here.
    QTimer::singleShot(delay, qApp, std::move(exitNow));
}

} // namespace ApplicationQuit
