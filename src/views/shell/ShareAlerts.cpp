/*
 * Shows over one window what the share centre has recorded, by following the change signals of
 * three of its optional fields. Dismissing an alert writes nullopt back to its field. The empty
 * message and the fixed result hold a flag while their alert is open; the failure goes through one
 * FailureAlert made in the constructor.
 */
#include "views/shell/ShareAlerts.h"

#include <QWidget>

#include "services/core/ShareCenter.h"
#include "views/shell/FixedExportAlert.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"

ShareAlerts::ShareAlerts(QWidget* window, ShareCenter* center)
    : QObject(window)
    , m_window(window)
    , m_center(center ? center : &ShareCenter::shared())
    , m_failure(new FailureAlert(window))
{
    connect(m_center, &ShareCenter::emptyMessageChanged, this, &ShareAlerts::showEmpty);
    connect(m_center, &ShareCenter::fixedResultChanged, this, &ShareAlerts::showFixed);
    connect(m_center, &ShareCenter::failureChanged, this, [this]() { m_failure->setMessage(m_center->failure()); });
    connect(m_failure, &FailureAlert::messageChanged, this, [this]() {
        if (!m_failure->message()) {
            m_center->setFailure(std::nullopt);
        }
    });
    // The signals tell of later changes, so outcomes recorded before this object was made are
    // picked up here.
    showEmpty();
    showFixed();
    if (m_center->failure()) {
        m_failure->setMessage(m_center->failure());
    }
}

QString ShareAlerts::emptyTitle()
{
    return QStringLiteral("Export vide");
}

void ShareAlerts::showEmpty()
{
    // The flag keeps a second change signal from stacking another box on the open one.
    if (m_emptyShown || !m_center->emptyMessage() || !m_window) {
        return;
    }
    m_emptyShown = true;
    MessageBoxes::Request request;
    request.title = emptyTitle();
    request.message = *m_center->emptyMessage();
    request.buttons.append({ QStringLiteral("OK"), QMessageBox::RejectRole, QStringLiteral("share.empty.ok") });
    MessageBoxes::open(m_window, request, [this](QMessageBox::ButtonRole) {
        // Lowered before the field is cleared, so that the flag is already down when that change
        // is signalled.
        m_emptyShown = false;
        m_center->setEmptyMessage(std::nullopt);
    });
}

void ShareAlerts::showFixed()
{
    if (m_fixedShown || !m_center->fixedResult() || !m_window) {
        return;
    }
    m_fixedShown = true;
    FixedExportAlert::show(m_window, *m_center->fixedResult(), [this]() {
        m_fixedShown = false;
        m_center->setFixedResult(std::nullopt);
    });
}
