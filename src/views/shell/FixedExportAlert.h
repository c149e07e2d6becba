#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "services/core/FixedExportResult.h"
#include "views/widgets/MessageBoxes.h"

class QWidget;

namespace FixedExportAlert {

// "Export enregistré" with the file's name and a button that shows it in the file
// manager, or "Échec de l'export" with the failure; "OK" closes either.
MessageBoxes::Request request(const FixedExportResult& result);
QString revealText(); // "Afficher dans le gestionnaire de fichiers"

// Opens the alert over `parent`; `reveal` (default: open the file's folder) runs when
// the user asks to see the saved file; `dismissed` runs when the alert closes.
void show(QWidget* parent,
    const FixedExportResult& result,
    std::function<void()> dismissed = {},
    std::function<void(const QString& path)> reveal = {});

} // namespace FixedExportAlert
