/*
 * Turns the three optional values of a BulkActionState into window-modal dialogs over a host
 * widget. A change signal, or the host being shown, calls the matching present function, which
 * drops a dialog that no longer fits the state and opens a new one if something is pending and the
 * host is visible. When the user closes a dialog, its finished handler clears the value in the
 * state; that signal comes back to the same present function, which then finds nothing to do. Each
 * handler acts only while its member still points to its own dialog, which tells a dismissal from
 * a replacement.
 */
#include "views/lists/BulkActionPresentation.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "views/widgets/TestId.h"

namespace {

// Adapts an Action to the Operation that run() expects: success gives no report, and an exception
// passes through to become the failure message. `action` is taken by value, so it lives in the
// coroutine frame until the work ends.
QCoro::Task<std::optional<QString>> performConfirmed(BulkActionState::Action action)
{
    co_await action();
    co_return std::nullopt;
}

QMessageBox* makeBox(QWidget* host)
{
    auto* box = new QMessageBox(host);
    box->setWindowModality(Qt::WindowModal);
    // Titles and messages may hold characters such as "<" or "&"; plain text shows them as typed.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::NoIcon);
    return box;
}

} // namespace

BulkActionPresentation::BulkActionPresentation(BulkActionState& state, QWidget* host, LinkSheetFactory linkSheet)
    : QObject(host)
    , m_state(state)
    , m_host(host)
    , m_linkSheet(std::move(linkSheet))
{
    connect(&m_state, &BulkActionState::confirmationChanged, this, &BulkActionPresentation::onStateConfirmationChanged);
    connect(&m_state, &BulkActionState::messageChanged, this, &BulkActionPresentation::onStateMessageChanged);
    connect(&m_state, &BulkActionState::linkRequestChanged, this, &BulkActionPresentation::onStateLinkRequestChanged);
    m_host->installEventFilter(this);
    // Shows what was already pending before the signals were connected.
    present();
}

bool BulkActionPresentation::eventFilter(QObject* watched, QEvent* event)
{
    // The present functions skip a hidden host and leave the value in the state; this is where
    // they are tried again. The event is only observed and goes on to the host.
    if (watched == m_host && event->type() == QEvent::Show) {
        present();
    }
    return QObject::eventFilter(watched, event);
}

void BulkActionPresentation::present()
{
    presentConfirmation();
    presentLinkSheet();
    presentMessage();
}

void BulkActionPresentation::onStateConfirmationChanged()
{
    presentConfirmation();
}

void BulkActionPresentation::onStateMessageChanged()
{
    presentMessage();
}

void BulkActionPresentation::onStateLinkRequestChanged()
{
    presentLinkSheet();
}

void BulkActionPresentation::presentConfirmation()
{
    const auto& pending = m_state.confirmation();
    // A different id means another confirmation took the place of the one shown. The member is
    // cleared and the box disconnected before close(), otherwise the old box's finished handler
    // could clear the new confirmation from the state.
    if (m_confirmBox && (!pending || pending->id != m_confirmationId)) {
        QMessageBox* old = m_confirmBox;
        m_confirmBox = nullptr;
        old->disconnect(this);
        old->close();
    }
    if (!pending || m_confirmBox || !m_host->isVisible()) {
        return;
    }
    // Captured now: the action runs even though closing the box clears the state.
    const BulkActionState::Confirmation confirmation = *pending;
    m_confirmationId = confirmation.id;

    QMessageBox* box = makeBox(m_host);
    box->setText(confirmation.title);
    box->setInformativeText(confirmation.message);
    // The informative text has a label of its own, which exists only once a non-empty text is set,
    // hence the lookup after setInformativeText() and the null check.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    QPushButton* confirm = box->addButton(confirmation.actionLabel, QMessageBox::DestructiveRole);
    TestId::set(confirm, { QStringLiteral("nav"), QStringLiteral("bulk-confirm"), QStringLiteral("confirm") });
    QPushButton* cancel = box->addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    TestId::set(cancel, { QStringLiteral("nav"), QStringLiteral("bulk-confirm"), QStringLiteral("cancel") });
    // Enter and Escape both lead to "Annuler", so a destructive action needs a deliberate choice
    // of its button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    m_confirmBox = box;

    connect(box, &QMessageBox::buttonClicked, this, [this, confirm, confirmation](QAbstractButton* clicked) {
        if (clicked == confirm) {
            m_state.run([action = confirmation.action]() { return performConfirmed(action); });
        }
    });
    connect(box, &QMessageBox::finished, this, [this, box]() {
        if (m_confirmBox == box) {
            // Cleared before the state: setConfirmation() emits at once and re-enters
            // presentConfirmation(), which would otherwise still find this box and close it again.
            m_confirmBox = nullptr;
            m_state.setConfirmation(std::nullopt);
        }
    });
    box->open();
}

// A message has no id, so an open box gets the new text in place instead of being replaced. That
// update is made even with the host hidden; only opening a new box waits for the host to be
// visible.
void BulkActionPresentation::presentMessage()
{
    const auto& message = m_state.message();
    if (!message) {
        if (m_messageBox) {
            QMessageBox* old = m_messageBox;
            m_messageBox = nullptr;
            old->close();
        }
        return;
    }
    if (m_messageBox) {
        m_messageBox->setText(*message); // a later report replaces the one shown
        return;
    }
    if (!m_host->isVisible()) {
        return;
    }
    QMessageBox* box = makeBox(m_host);
    box->setText(*message);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    TestId::set(ok, { QStringLiteral("nav"), QStringLiteral("bulk-message"), QStringLiteral("ok") });
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    m_messageBox = box;
    connect(box, &QMessageBox::finished, this, [this, box]() {
        if (m_messageBox == box) {
            m_messageBox = nullptr;
            m_state.setMessage(std::nullopt);
        }
    });
    box->open();
}

void BulkActionPresentation::presentLinkSheet()
{
    const auto& request = m_state.linkRequest();
    if (m_sheet && (!request || request->id != m_sheetRequestId)) {
        QDialog* old = m_sheet;
        m_sheet = nullptr;
        old->disconnect(this);
        // A LinkToServerSheet ignores close() while it is working; deleteLater() removes it all
        // the same, and its runConfirm() then finishes without the sheet.
        old->close();
        old->deleteLater();
    }
    // With no factory, or when the factory returns null below, the request stays pending in the
    // state and nothing is shown.
    if (!request || m_sheet || !m_linkSheet || !m_host->isVisible()) {
        return;
    }
    QDialog* sheet = m_linkSheet(*request, m_host);
    if (!sheet) {
        return;
    }
    m_sheet = sheet;
    m_sheetRequestId = request->id;
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet]() {
        if (m_sheet == sheet) {
            m_sheet = nullptr;
            // finished is emitted from inside the dialog's done(), which may still have work to
            // do, so the deletion waits for the event loop.
            sheet->deleteLater();
            m_state.setLinkRequest(std::nullopt);
        }
    });
    // Returns at once; for a LinkToServerSheet, the show event it causes starts the flow.
    sheet->open();
}

BulkActionPresentation* attachBulkActionPresentation(
    BulkActionState& state, QWidget* list, BulkActionPresentation::LinkSheetFactory linkSheet)
{
    return new BulkActionPresentation(state, list, std::move(linkSheet));
}
