#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/AppError.h"
#include "services/core/ShareCenter.h"

class QWidget;
class Settings;

// Takes what a share provider produced to its destination and records the outcome
// in the share centre: a table to the clipboard (HTML and tab-separated text), a file
// to the fixed export folder of the preferences or through the save dialog, a PDF to
// the private share folder for a sharing service. GUI thread only.
namespace ShareDelivery {

// "aucun fichier n'a été produit."
class NoFile : public AppError
{
public:
    NoFile();
};

// Where delivery reads and writes; the defaults are the application's own.
struct Context
{
    ShareCenter* center = nullptr; // none: the shared centre
    Settings* settings = nullptr; // none: the shared settings
    QWidget* window = nullptr; // the save dialog's parent; none: the active window
    QString shareFolder; // empty: ExportFolder::defaultShareFolder()
};

// Puts the table on the clipboard (HTML document and tab-separated text), then keeps
// the centre's `didCopy` true for two seconds.
QCoro::Task<void> copy(QStringList headers, QList<QStringList> rows, Context context = {});
// An empty output becomes the centre's `emptyMessage`. A file goes to the fixed
// export folder when the preferences ask for it and the folder is usable (its result
// in `fixedResult`), else to the save dialog (a failed write in `failure`).
void deliver(const ShareOutput& output, const Context& context = {});
// The save dialog with the proposed "<name>.<extension>" and the format's filter.
void save(const ExportDocument& document, const QString& name, ExportFormat format, const Context& context = {});
// The fixed export folder when the preferences ask for it and it exists; none otherwise.
std::optional<QString> fixedFolder(const Settings& settings);
// Writes a PDF output into the share folder for a sharing service and returns its
// path. Throws NoFile for an empty output, ExportFolder::WriteError on failure.
QString temporaryPDF(const ShareOutput& output, const Context& context = {});
// The probe PDF against which the sharing services are asked; none when it cannot be made.
std::optional<QString> probePDF(const Context& context = {});

// Seconds the copy check mark stays (2).
inline constexpr int copiedSeconds = 2;

} // namespace ShareDelivery
