/*
 * Asks the user to confirm a risky action in a two-button warning box, then hands the answer to
 * the caller's callbacks and names the buttons after a given stem.
 */
#include "views/students/StudentConfirm.h"

#include <QAbstractButton>

#include "views/widgets/MessageBoxes.h"

void confirmStudentAction(QWidget* parent,
    const QString& title,
    const QString& message,
    const QString& confirmText,
    const QString& stem,
    std::function<void()> onConfirm,
    std::function<void()> onClose)
{
    MessageBoxes::Request request;
    request.title = title;
    request.message = message;
    request.buttons
        = { { confirmText, QMessageBox::DestructiveRole }, { QStringLiteral("Annuler"), QMessageBox::RejectRole } };
    request.icon = QMessageBox::Warning;
    QMessageBox* box = MessageBoxes::open(parent,
        request,
        [onConfirm = std::move(onConfirm), onClose = std::move(onClose)](QMessageBox::ButtonRole role) {
            // Either callback may be empty, and calling an empty std::function throws, hence the
            // tests. onClose comes second, so it runs once onConfirm has returned.
            if (role == QMessageBox::DestructiveRole && onConfirm) {
                onConfirm();
            }
            if (onClose) {
                onClose();
            }
        });
    // The role tells the buttons apart, since the confirm text changes with the caller.
    if (box) {
        for (QAbstractButton* button : box->buttons()) {
            button->setObjectName(box->buttonRole(button) == QMessageBox::DestructiveRole
                    ? stem + QStringLiteral(".confirm")
                    : stem + QStringLiteral(".cancel"));
        }
    }
}
