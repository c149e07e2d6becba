#include "views/widgets/MessageBoxes.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>

namespace {

const char* const kMarker = "qbMessageBox";

// Without an icon, Qt sets the texts in from the left edge as if an icon stood there,
// but sizes the box to leave them only its margin on the right, where a title then
// nearly touches the edge: the texts get the same room on both sides.
void balanceTextMargins(QMessageBox* box)
{
    auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!title || !box->layout() || !box->iconPixmap().isNull()) {
        return;
    }
    const int missing = title->x() - box->layout()->contentsMargins().right();
    if (missing <= 0) {
        return;
    }
    for (QLabel* label : { title, box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")) }) {
        if (label) {
            const QMargins margins = label->contentsMargins();
            label->setContentsMargins(margins.left(), margins.top(), margins.right() + missing, margins.bottom());
        }
    }
    // Sizes the box again with the new margins.
    box->setText(box->text());
}

} // namespace

QList<QMessageBox::ButtonRole>& MessageBoxes::answers()
{
    static QList<QMessageBox::ButtonRole> queued;
    return queued;
}

void MessageBoxes::pushNextAnswer(QMessageBox::ButtonRole role)
{
    answers().append(role);
}

void MessageBoxes::clearNextAnswers()
{
    answers().clear();
}

int MessageBoxes::pendingAnswers()
{
    return static_cast<int>(answers().size());
}

QMessageBox* MessageBoxes::open(QWidget* parent, const Request& request, Done done)
{
    if (!answers().isEmpty()) {
        const QMessageBox::ButtonRole role = answers().takeFirst();
        QObject* context = parent ? static_cast<QObject*>(parent) : static_cast<QObject*>(qApp);
        QMetaObject::invokeMethod(
            context,
            [done = std::move(done), role]() {
                if (done) {
                    done(role);
                }
            },
            Qt::QueuedConnection);
        return nullptr;
    }

    auto* box = new QMessageBox(parent);
    box->setProperty(kMarker, true);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setIcon(request.icon);
    box->setWindowTitle(request.title);
    box->setTextFormat(Qt::PlainText);
    box->setText(request.title);
    box->setInformativeText(request.message);
    // The informative label guesses rich text on its own; the message is plain text.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
    QList<Button> buttons = request.buttons;
    if (buttons.isEmpty()) {
        buttons.append({ QStringLiteral("OK"), QMessageBox::RejectRole });
    }
    for (const Button& button : buttons) {
        QPushButton* pushButton = box->addButton(button.text, button.role);
        if (!button.id.isEmpty()) {
            pushButton->setObjectName(button.id);
        }
        if (button.role == QMessageBox::RejectRole) {
            box->setEscapeButton(pushButton);
        }
        if (button.role == QMessageBox::DestructiveRole) {
            pushButton->setAutoDefault(false);
        }
    }
    // Return never confirms a destructive answer: the box then defaults to its
    // reject button, which also takes the focus.
    const bool destructive = std::any_of(
        buttons.cbegin(), buttons.cend(), [](const Button& b) { return b.role == QMessageBox::DestructiveRole; });
    if (destructive) {
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::RejectRole) {
                box->setDefaultButton(qobject_cast<QPushButton*>(button));
                break;
            }
        }
    }
    if (buttons.size() == 1) {
        box->setEscapeButton(box->buttons().constFirst());
    }
    QObject::connect(box, &QMessageBox::finished, box, [box, done = std::move(done)](int) {
        QAbstractButton* clicked = box->clickedButton();
        const QMessageBox::ButtonRole role = clicked ? box->buttonRole(clicked) : QMessageBox::RejectRole;
        if (done) {
            done(role);
        }
    });
    box->open();
    balanceTextMargins(box);
    return box;
}

QMessageBox* MessageBoxes::current(QWidget* parent)
{
    if (!parent) {
        return nullptr;
    }
    for (QMessageBox* box : parent->findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly)) {
        if (box->property(kMarker).toBool() && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}
