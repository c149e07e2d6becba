#pragma once

#include <QString>
#include <QUrl>

#include "platform/updates/UpdateFramework.h"

// An alert of the update process: a bold title, the text below it and one "OK".
struct UpdateAlert
{
    QString title;
    QString message;
    bool warning = false;
};

// What the update service needs of the interface; the views implement it.
class UpdatePrompts
{
public:
    virtual ~UpdatePrompts() = default;

    // True when a window of the application has a sheet open, or else when a modal
    // window is shown.
    virtual bool sheetOrModalOpen() const = 0;
    // The floating panel "Mise à jour de Quillbrook" that asks the user to finish the
    // open window; it does not take the focus.
    virtual void showSheetPanel() = 0;
    virtual void closeSheetPanel() = 0;
    // Shows the alert modally on a later turn of the event loop; the caller does not wait.
    virtual void showAlert(const UpdateAlert& alert) = 0;
    // The standard windows of the update process (offer, progress, errors, ready to install).
    virtual UpdateUserDriver& standardDriver() = 0;
    // Hands a downloaded file to the desktop, which installs it.
    virtual bool openWithDesktop(const QUrl& file) = 0;
};
