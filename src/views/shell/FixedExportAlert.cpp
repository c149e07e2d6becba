#include "views/shell/FixedExportAlert.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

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
        reveal = [](const QString& path) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        };
    }
    const QString path = result.path;
    const bool saved = result.kind == FixedExportResult::Kind::saved;
    MessageBoxes::open(parent,
        request(result),
        [saved, path, reveal = std::move(reveal), dismissed = std::move(dismissed)](QMessageBox::ButtonRole role) {
            if (saved && role == QMessageBox::ActionRole) {
                reveal(path);
            }
            if (dismissed) {
                dismissed();
            }
        });
}

} // namespace FixedExportAlert
