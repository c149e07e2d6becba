#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// What the building, room and equipment sheets share.
namespace RoomFormParts {

// "Modification réservée à l'administration — rien n'a été enregistré."
QString refusal();
// The red line at the foot of a sheet or pane, hidden while it has nothing to say.
QLabel* errorLine(const QString& testId, QWidget* parent);
void showError(QLabel* line, const QString& message);
// Asks to confirm a deletion over `parent`; `confirmed` runs after the destructive
// choice ("Supprimer" or "Retirer", identifier `confirmId`).
void confirmDeletion(QWidget* parent,
    const QString& title,
    const QString& message,
    const QString& action,
    const QString& confirmId,
    std::function<void()> confirmed);

// Awaits a sheet's write: when it fails, `failureBefore` + its message + `failureAfter`
// go in the sheet's red line; when it succeeds, `succeeded` runs and the sheet closes.
// Nothing is shown when the sheet closed meanwhile.
QCoro::Task<> finish(QPointer<QDialog> sheet,
    QPointer<QLabel> error,
    QCoro::Task<> write,
    QString failureBefore,
    QString failureAfter = {},
    std::function<void()> succeeded = {});

// A detail pane's title row: the name, then the pencil that runs `edit` when `edit`
// is given (the edit right allows it), else the administration-only note. Test
// identifiers are `idBase` + ".name", ".edit" and ".lock".
QHBoxLayout* paneTitle(
    const QString& name, const QString& idBase, const QString& editHelp, std::function<void()> edit, QWidget* page);
// A detail pane's "… introuvable" state, for a record deleted meanwhile.
QWidget* paneNotFound(const QString& icon, const QString& title, const QString& testId, QWidget* parent);
// A detail pane's red line with `error`, at the end of `column`, when there is one.
void addPaneError(QVBoxLayout* column, const QString& testId, const std::optional<QString>& error, QWidget* page);

} // namespace RoomFormParts
