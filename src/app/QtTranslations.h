#pragma once

class QCoreApplication;

// Qt's own texts (file dialogs, standard buttons, the context menu of a text field)
// in French, like the rest of the interface.
namespace QtTranslations {

// Installs Qt's French translations from Qt's translations folder into `app`, which
// owns them; false when they are not installed on this computer (Qt's texts then stay
// in English).
bool installFrench(QCoreApplication& app);

} // namespace QtTranslations
