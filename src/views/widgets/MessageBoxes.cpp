#include "views/widgets/MessageBoxes.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>

namespace {

const char* const kMarker = "qbMessageBox";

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
