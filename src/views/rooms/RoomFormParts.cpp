/*
 * Supplies the pieces that sheets and detail panes build on: the error line, the deletion
 * question, the title row and the not-found state. finish() ties a sheet to its write: it awaits
 * the task, then either fills the error line or closes the sheet. Widgets made here belong to the
 * parent passed in, and the functions keep no state between calls.
 */
#include "views/rooms/RoomFormParts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/AdminOnlyNote.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace RoomFormParts {

QString refusal()
{
    return QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré.");
}

// Created hidden and empty; showError() is what later fills and reveals it.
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

// An empty message hides the line, so the same call both shows and clears an error.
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
    // The answer arrives through a callback, after this function may have returned, so the closure
    // takes `confirmed` with it. Any role other than the destructive one leaves everything as it
    // was.
    MessageBoxes::open(parent, request, [confirmed = std::move(confirmed)](QMessageBox::ButtonRole role) {
        if (role == QMessageBox::DestructiveRole) {
            confirmed();
        }
    });
}

// An exception from the write surfaces at the await and is kept as text, so that the sheet can be
// tested once for both outcomes. With "Suppression impossible : " before and nothing after, the
// line shows that prefix followed by the error's message.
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
    // The user can close the sheet during the wait, and a sheet that deletes itself on closing
    // takes its error label with it.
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
    // Tested again because `succeeded` runs foreign code that may itself have destroyed the sheet.
    if (sheet) {
        sheet->accept();
    }
}

// The widgets are children of `page`, but the returned layout has no parent until the caller adds
// it to another layout.
QHBoxLayout* paneTitle(
    const QString& name, const QString& idBase, const QString& editHelp, std::function<void()> edit, QWidget* page)
{
    auto* row = new QHBoxLayout;
    auto* label = TestId::set(new QLabel(name, page), idBase + QStringLiteral(".name"));
    label->setTextFormat(Qt::PlainText);
    QFont title = label->font();
    title.setPointSizeF(title.pointSizeF() * 1.4);
    title.setWeight(QFont::DemiBold);
    label->setFont(title);
    row->addWidget(label, 1);
    if (edit) {
        auto* pencil = TestId::set(new QToolButton(page), idBase + QStringLiteral(".edit"));
        pencil->setIcon(Icons::icon(QStringLiteral("pencil")));
        pencil->setToolTip(editHelp);
        pencil->setAccessibleName(editHelp);
        ClickableCursor::plainClickable(pencil);
        // `page` is the context of the connection, so `edit` is no longer called once the page is
        // gone.
        QObject::connect(pencil, &QToolButton::clicked, page, std::move(edit));
        row->addWidget(pencil);
    } else {
        row->addWidget(TestId::set(new AdminOnlyNote(page), idBase + QStringLiteral(".lock")));
    }
    return row;
}

QWidget* paneNotFound(const QString& icon, const QString& title, const QString& testId, QWidget* parent)
{
    auto* empty = new EmptyState(icon,
        title,
        QStringLiteral("Il a peut-être été supprimé."),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        parent);
    return TestId::set(empty, testId);
}

// Does nothing without an error, so the column gets no hidden line to make room for.
void addPaneError(QVBoxLayout* column, const QString& testId, const std::optional<QString>& error, QWidget* page)
{
    if (!error) {
        return;
    }
    auto* line = errorLine(testId, page);
    showError(line, *error);
    column->addWidget(line);
}

} // namespace RoomFormParts
