#pragma once

#include <functional>

#include <QString>

class QDialog;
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

} // namespace RoomFormParts
