/*
 * Turns the result of an export into a message box and hands the pressed button back to the
 * caller's functions. A saved file gets an action button before OK, while a failure shows its text
 * with OK alone. The action role links the request, the answer and the test identifier, so a
 * change of that role has to be made in all three places.
 */
#include "views/shell/FixedExportAlert.h"

#include <QAbstractButton>
#include <QFileInfo>

#include "views/widgets/FileReveal.h"
#include "views/widgets/TestId.h"

namespace FixedExportAlert {

QString revealText()
{
    return QStringLiteral("Afficher dans le gestionnaire de fichiers");
}

MessageBoxes::Request request(const FixedExportResult& result)
{
    MessageBoxes::Request request;
    if (result.kind == FixedExportResult::Kind::saved) {
        request.title = QStringLiteral("Export enregistré");
        request.message
            = QStringLiteral("Enregistré sous « ") + QFileInfo(result.path).fileName() + QStringLiteral(" ».");
        request.buttons.append({ revealText(), QMessageBox::ActionRole });
    } else {
        request.title = QStringLiteral("Échec de l'export");
        request.message = result.failure;
    }
    request.buttons.append({ QStringLiteral("OK"), QMessageBox::RejectRole });
    return request;
}

void show(QWidget* parent,
    const FixedExportResult& result,
    std::function<void()> dismissed,
    std::function<void(const QString& path)> reveal)
{
    if (!reveal) {
        reveal = &FileReveal::reveal;
    }
    // The callback keeps its own copies, so it does not need the caller's `result`, taken by
    // reference, to be alive when a button is pressed.
    const QString path = result.path;
    const bool saved = result.kind == FixedExportResult::Kind::saved;
    QMessageBox* box = MessageBoxes::open(parent,
        request(result),
        [saved, path, reveal = std::move(reveal), dismissed = std::move(dismissed)](QMessageBox::ButtonRole role) {
            // Revealing comes first and does not replace `dismissed`, which runs after it for this
            // button too.
            if (saved && role == QMessageBox::ActionRole) {
                reveal(path);
            }
            if (dismissed) {
                dismissed();
            }
        });
    if (box) {
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole) {
                TestId::set(button, QStringLiteral("nav.export-result.reveal"));
            }
        }
    }
}

} // namespace FixedExportAlert
