#include "views/rooms/RoomFormParts.h"

#include <QLabel>

#include "views/style/Colours.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace RoomFormParts {

QString refusal()
{
    return QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré.");
}

QLabel* errorLine(const QString& testId, QWidget* parent)
{
    auto* line = TestId::set(new QLabel(parent), testId);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, palette));
    line->setPalette(palette);
    line->hide();
    return line;
}

void showError(QLabel* line, const QString& message)
{
    line->setText(message);
    line->setVisible(!message.isEmpty());
}

void confirmDeletion(QWidget* parent,
    const QString& title,
    const QString& message,
    const QString& action,
    const QString& confirmId,
    std::function<void()> confirmed)
{
    MessageBoxes::Request request;
    request.title = title;
    request.message = message;
    request.icon = QMessageBox::Warning;
    request.buttons = {
        { action, QMessageBox::DestructiveRole, confirmId },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole, QString() },
    };
    MessageBoxes::open(parent, request, [confirmed = std::move(confirmed)](QMessageBox::ButtonRole role) {
        if (role == QMessageBox::DestructiveRole) {
            confirmed();
        }
    });
}

} // namespace RoomFormParts
