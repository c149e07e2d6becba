#pragma once

#include <optional>

#include <QFileDialog>
#include <QString>
#include <QStringList>

class Settings;
class QWidget;

// The one way the program opens a file dialog: Qt's own dialog, in French whatever
// the system's language (filter names, dates, sizes and file types), starting in the
// folder its caller names, or in the home folder, never in the process's working
// folder.
namespace FileDialogs {

// The filter names the dialogs offer.
namespace Filters {
QString csv(); // "Document CSV (*.csv)"
QString spreadsheet(); // "Classeur (*.xls)"
QString pdf(); // "Document PDF (*.pdf)"
QString json(); // "Fichiers JSON (*.json)"
QString jsonOrCsv(); // "Fichiers JSON ou CSV (…)"
QString backups(); // "Sauvegardes Quillbrook (*.qbbackup *.zip *.db)"
QString images(); // "Images (*.png *.jpg *.jpeg)"
QString logos(); // "Logos (*.pdf *.png *.tif …)"
QString classLists(); // "Listes (*.pdf *.png …)"
QString allFiles(); // "Tous les fichiers (*)"
// The filter of an exported file by its extension: one of the above, else
// "Fichiers XYZ (*.xyz)".
QString forExtension(const QString& extension);
} // namespace Filters

struct Options
{
    QString title;
    // Filter names, the first one chosen; none offers every file.
    QStringList filters;
    // Where the dialog starts; a text that names no existing folder: the home folder.
    QString folder;
    // The text of the confirming button; empty keeps the dialog's own.
    QString acceptLabel;
    // A save dialog: the file name it proposes and the extension it adds to a name
    // typed without one.
    QString proposedName;
    QString defaultSuffix;
};

enum class Kind {
    OpenFile, // one existing file
    SaveFile, // a file name, existing or not
    Folder, // one existing folder
};

// A dialog set up for `kind`, not shown yet: the caller opens it (`open` or `exec`).
QFileDialog* create(QWidget* parent, Kind kind, const Options& options);

// A modal dialog of that kind; the chosen path, none when cancelled.
std::optional<QString> choose(QWidget* parent, Kind kind, const Options& options);

// `wanted` when it names an existing folder, else the home folder.
QString startFolder(const QString& wanted);

// The folder of the last export saved through a dialog; the home folder before any.
QString lastExportFolder(const Settings& settings);
void rememberExportFolder(Settings& settings, const QString& savedFile);

} // namespace FileDialogs
