#pragma once

#include <memory>

#include <QPointer>

#include "services/updates/UpdatePrompts.h"

class QProgressDialog;
class QWidget;

// The update service's windows: the floating "finish the open window" panel, the
// alerts, and the standard windows of the update process.
class WidgetUpdatePrompts : public UpdatePrompts
{
public:
    static constexpr const char* panelIdentifier = "updates.relaunch.sheetOpenMessage";

    WidgetUpdatePrompts();
    ~WidgetUpdatePrompts() override;

    // Any visible window-modal dialog (a sheet) or, failing that, an application-modal window.
    bool sheetOrModalOpen() const override;
    void showSheetPanel() override;
    void closeSheetPanel() override;
    void showAlert(const UpdateAlert& alert) override;
    UpdateUserDriver& standardDriver() override;
    bool openWithDesktop(const QUrl& file) override;

    // The panel while it is shown (tests).
    QWidget* sheetPanel() const { return m_panel; }

private:
    class Driver;

    QPointer<QWidget> m_panel;
    std::unique_ptr<Driver> m_driver;
};
