#pragma once

#include "app/EndOfRun.h"

class FormChanges;
class KeptInvitationKey;

// What a quit the user asked for asks first, over the active window.
namespace QuitQuestions {

// An invitation key not saved, kept in memory or held by a join screen:
// "Quitter sans enregistrer la clé de cet ordinateur ?".
EndOfRun::Question keptKey(const KeptInvitationKey& kept);

// A sheet or form with changes not saved: "Quitter sans enregistrer ?", "Annuler" by
// default, and "Quitter", which drops the changes.
EndOfRun::Question unsavedForms(const FormChanges& forms);

QString unsavedQuestion();

} // namespace QuitQuestions
