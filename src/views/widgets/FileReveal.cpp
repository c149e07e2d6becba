/*
 * Asks the file manager to show an item and, if told it was not shown, opens the containing folder
 * instead.
 */
#include "views/widgets/FileReveal.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/FileManagerBus.h"

namespace FileReveal {

void reveal(const QString& path)
{
    // The path is captured by value, so the callback does not depend on the caller's string still
    // existing.
    FileManagerBus::showItem(path, [path](bool shown) {
        if (!shown) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        }
    });
}

} // namespace FileReveal
