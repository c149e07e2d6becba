/*
 * Builds each question as a function that hands its result to an answer callback; for unsaved
 * forms, true lets the quit go on and false stops it. The forms and the window to ask over are
 * looked up when the question is asked, not when it is built, so the key and the forms, held by
 * reference, must outlive the questions.
 */
#include "app/QuitQuestions.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QWidget>

#include "app/KeptKeyQuit.h"
#include "views/widgets/FormChanges.h"
#include "views/widgets/MessageBoxes.h"

namespace QuitQuestions {

namespace {

QWidget* askingWindow()
{
    // A modal sheet comes first, so that the question opens over it and not behind it.
    if (QWidget* active = QApplication::activeModalWidget()) {
        return active;
    }
    return QApplication::activeWindow();
}

} // namespace

QString unsavedQuestion()
{
    return QStringLiteral("Quitter sans enregistrer ?");
}

EndOfRun::Question keptKey(const KeptInvitationKey& kept)
{
    return [&kept](EndOfRun::Answer answer) { KeptKeyQuit::ask(askingWindow(), kept, std::move(answer)); };
}

EndOfRun::Question unsavedForms(const FormChanges& forms)
{
    return [&forms](EndOfRun::Answer answer) {
        const QList<QWidget*> changed = forms.formsWithChanges();
        if (changed.isEmpty()) {
            answer(true);
            return;
        }
        // The question names and opens over the first changed form, however many have changes.
        QWidget* form = changed.constFirst();
        const QString title = form->windowTitle().trimmed();
        MessageBoxes::Request request;
        request.title = unsavedQuestion();
        request.message = title.isEmpty()
            ? QStringLiteral("Les modifications non enregistrées seront perdues.")
            : QStringLiteral("Les modifications de « %1 » ne sont pas enregistrées : elles seront perdues.").arg(title);
        request.icon = QMessageBox::Warning;
        request.buttons
            = { { QStringLiteral("Annuler"), QMessageBox::RejectRole, QStringLiteral("quit.unsaved.cancel") },
                  { QStringLiteral("Quitter"), QMessageBox::DestructiveRole, QStringLiteral("quit.unsaved.quit") } };
        // Answered once: by a button, or as "Annuler" should the form go first.
        auto once = std::make_shared<EndOfRun::Answer>(std::move(answer));
        const auto give = [once](bool quit) {
            if (*once) {
                // Emptied before the call, so that a second answer, such as the form's destruction
                // after a button press, finds nothing to run.
                std::exchange(*once, {})(quit);
            }
        };
        QObject::connect(form, &QObject::destroyed, [give]() { give(false); });
        MessageBoxes::open(
            form, request, [give](QMessageBox::ButtonRole role) { give(role == QMessageBox::DestructiveRole); });
    };
}

} // namespace QuitQuestions
