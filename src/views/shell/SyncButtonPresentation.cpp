/*
 * Maps one Inputs value to the enabled state, the look and the tooltip of the button, keeping
 * nothing between calls. All three functions test `synchronised` first, so the offline answer wins
 * over any hold or state. After that they differ: look() ignores the hold, while help() puts it
 * ahead of the state.
 */
#include "views/shell/SyncButtonPresentation.h"

#include <QLocale>

namespace SyncButtonPresentation {

namespace {

const QString kTooOld = QStringLiteral(
    "Cette version de Quillbrook est trop ancienne pour le serveur. La synchronisation est suspendue jusqu'à la "
    "mise à jour ; votre travail reste enregistré sur cet ordinateur.");

} // namespace

bool enabled(const Inputs& inputs)
{
    // Only appTooOld disables the button; under serverBehind a round can still be asked for.
    if (!inputs.synchronised || inputs.hold == Hold::appTooOld) {
        return false;
    }
    return inputs.state != State::pushing && inputs.state != State::pulling;
}

Look look(const Inputs& inputs)
{
    if (!inputs.synchronised) {
        return Look::offline;
    }
    switch (inputs.state) {
    case State::pushing:
    case State::pulling:
        return Look::progress;
    case State::success:
        return inputs.warnings.isEmpty() ? Look::symbolGreen : Look::symbolOrange;
    case State::failure:
        return Look::symbolRed;
    case State::idle:
        break;
    }
    return Look::symbolDefault;
}

QString help(const Inputs& inputs)
{
    if (!inputs.synchronised) {
        return QStringLiteral("Hors ligne — rien ne quitte cet ordinateur (Préférences › Synchronisation)");
    }
    // A hold hides the state's own text: after a failure under a hold, the tooltip explains the
    // hold and leaves out the error message.
    if (inputs.hold == Hold::serverBehind) {
        return QStringLiteral(
            "Le serveur n'est pas encore à jour pour cette version ; la synchronisation reprendra quand il le sera");
    }
    if (inputs.hold == Hold::appTooOld) {
        return kTooOld;
    }
    switch (inputs.state) {
    case State::idle:
        return QStringLiteral("Synchroniser avec le serveur");
    case State::pushing:
        return QStringLiteral("Envoi en cours…");
    case State::pulling:
        return QStringLiteral("Réception en cours…");
    case State::failure:
        return QStringLiteral("Erreur : ") + inputs.failureMessage;
    case State::success:
        break;
    }
    // The screens are French whatever the system's language: the month is named in French
    // and the time shows hours and minutes.
    const QLocale french(QLocale::French, QLocale::France);
    QString text = QStringLiteral("Dernière synchronisation : ")
        + french.toString(inputs.succeededAt.toLocalTime(), QStringLiteral("d MMM yyyy HH:mm"));
    for (const QString& warning : inputs.warnings) {
        // One line for each warning. U+FE0E after the warning sign asks for its plain text form
        // instead of the emoji.
        text += QLatin1Char('\n') + QChar(0x26A0) + QChar(0xFE0E) + QLatin1Char(' ') + warning;
    }
    return text;
}

} // namespace SyncButtonPresentation
