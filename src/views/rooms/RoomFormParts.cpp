#include "views/rooms/RoomFormParts.h"

#include <QDialog>
#include <QLabel>

#include "platform/AppError.h"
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

QCoro::Task<> finish(QPointer<QDialog> sheet,
    QPointer<QLabel> error,
    QCoro::Task<> write,
    QString failureBefore,
    QString failureAfter,
    std::function<void()> succeeded)
{
    std::optional<QString> failure;
    try {
        co_await std::move(write);
    } catch (const std::exception& thrown) {
        failure = AppError::messageOf(thrown);
    }
    if (!sheet) {
        co_return;
    }
    if (failure) {
        showError(error, failureBefore + *failure + failureAfter);
        co_return;
    }
    if (succeeded) {
        succeeded();
    }
    if (sheet) {
        sheet->accept();
    }
}

} // namespace RoomFormParts
