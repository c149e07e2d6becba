#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

#include "views/lists/BulkActionState.h"

class QDialog;
class QMessageBox;
class QWidget;

// Shows what a BulkActionState has pending over its host list: the confirmation
// (a window-modal message box whose confirming button has the destructive role,
// "nav.bulk-confirm.confirm", and "Annuler", "nav.bulk-confirm.cancel"), the
// report alert (its text as title, one "OK", "nav.bulk-message.ok") and the
// link-to-server sheet. Dismissing any of them clears its switch in the state.
// Something pending while the host is hidden is shown when the host is shown.
class BulkActionPresentation : public QObject
{
    Q_OBJECT

public:
    // Builds the link-to-server sheet for a request; the presentation owns the
    // returned dialog and opens it window-modal.
    using LinkSheetFactory = std::function<QDialog*(const BulkActionState::LinkRequest&, QWidget* parent)>;

    // `state` must outlive the presentation (it belongs to the window); the
    // presentation is a child of `host`.
    BulkActionPresentation(BulkActionState& state, QWidget* host, LinkSheetFactory linkSheet = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present();
    void onStateConfirmationChanged();
    void onStateMessageChanged();
    void onStateLinkRequestChanged();
    void presentConfirmation();
    void presentMessage();
    void presentLinkSheet();

    BulkActionState& m_state;
    QWidget* m_host;
    LinkSheetFactory m_linkSheet;
    QPointer<QMessageBox> m_confirmBox;
    QString m_confirmationId;
    QPointer<QMessageBox> m_messageBox;
    QPointer<QDialog> m_sheet;
    QString m_sheetRequestId;
};

// Attaches the presentation of `state` to `list`; returns it (owned by `list`).
BulkActionPresentation* attachBulkActionPresentation(
    BulkActionState& state, QWidget* list, BulkActionPresentation::LinkSheetFactory linkSheet = {});
