/*
 * Sets up Qt's own file dialog with French types, sizes and dates, and remembers the folder of the
 * last export. create does all the configuration and leaves the showing to its caller; choose
 * builds on it, runs the dialog modally and returns one path. Two helpers supply the French texts:
 * an icon provider names the file types, and a proxy model rewrites the size and date columns.
 * Every starting folder passes through startFolder, including the one read back from the settings.
 */
#include "views/widgets/FileDialogs.h"

#include <memory>

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

#include "platform/Settings.h"
#include "services/preferences/PreferenceKeys.h"

namespace FileDialogs {

namespace Filters {

QString csv()
{
    return QStringLiteral("Document CSV (*.csv)");
}

QString spreadsheet()
{
    return QStringLiteral("Classeur (*.xls)");
}

QString pdf()
{
    return QStringLiteral("Document PDF (*.pdf)");
}

QString json()
{
    return QStringLiteral("Fichiers JSON (*.json)");
}

QString jsonOrCsv()
{
    return QStringLiteral("Fichiers JSON ou CSV (*.json *.csv *.JSON *.CSV)");
}

QString backups()
{
    return QStringLiteral("Sauvegardes Quillbrook (*.qbbackup *.zip *.db)");
}

QString images()
{
    return QStringLiteral("Images (*.png *.jpg *.jpeg)");
}

QString logos()
{
    return QStringLiteral("Logos (*.pdf *.png *.tif *.tiff *.jpg *.jpeg *.PDF *.PNG *.TIF *.TIFF *.JPG *.JPEG)");
}

QString classLists()
{
    return QStringLiteral(
        "Listes (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.heic *.webp *.bmp *.gif *.txt *.csv *.text)");
}

QString allFiles()
{
    return QStringLiteral("Tous les fichiers (*)");
}

// Takes the extension without its dot, in either case: "XLS" gives the spreadsheet filter, and
// "docx", which has none of its own, gives "Fichiers DOCX (*.docx)".
QString forExtension(const QString& extension)
{
    const QString lower = extension.toLower();
    if (lower == QLatin1String("csv")) {
        return csv();
    }
    if (lower == QLatin1String("xls")) {
        return spreadsheet();
    }
    if (lower == QLatin1String("pdf")) {
        return pdf();
    }
    if (lower == QLatin1String("json")) {
        return json();
    }
    return QStringLiteral("Fichiers ") + extension.toUpper() + QStringLiteral(" (*.") + lower + u')';
}

} // namespace Filters

namespace {

// A fixed locale, so that sizes and dates do not follow the system's language.
QLocale french()
{
    return QLocale(QLocale::French, QLocale::France);
}

// The French name of a file's type. Called on the dialog's file-reading thread too:
// it only reads its argument and the (thread-safe) type database.
class FrenchFileTypes : public QFileIconProvider
{
public:
    QString type(const QFileInfo& info) const override
    {
        // Tested before the suffix, so that a folder named "notes.json" still reads as a folder.
        if (info.isDir()) {
            return QStringLiteral("Dossier");
        }
        // Only the part after the last dot counts, in lower case: "PHOTO.JPG" is found as "jpg".
        const QString suffix = info.suffix().toLower();
        static const struct
        {
            const char* suffix;
            const char* name;
        } known[] = {
            { "csv", "Document CSV" },
            { "xls", "Classeur" },
            { "xlsx", "Classeur" },
            { "ods", "Classeur" },
            { "pdf", "Document PDF" },
            { "json", "Fichier JSON" },
            { "txt", "Texte" },
            { "text", "Texte" },
            { "png", "Image PNG" },
            { "jpg", "Image JPEG" },
            { "jpeg", "Image JPEG" },
            { "tif", "Image TIFF" },
            { "tiff", "Image TIFF" },
            { "heic", "Image HEIC" },
            { "webp", "Image WebP" },
            { "bmp", "Image BMP" },
            { "gif", "Image GIF" },
            { "qbbackup", "Sauvegarde Quillbrook" },
            { "zip", "Archive ZIP" },
            { "db", "Base de données" },
            { "doc", "Document texte" },
            { "docx", "Document texte" },
            { "odt", "Document texte" },
        };
        for (const auto& entry : known) {
            if (suffix == QLatin1String(entry.suffix)) {
                // The names hold accented letters, as in "Base de données", so they must be
                // decoded as UTF-8.
                return QString::fromUtf8(entry.name);
            }
        }
        // An unlisted suffix is shown in capitals, "notes.md" as "Fichier MD"; a name without a
        // suffix is just "Fichier".
        return suffix.isEmpty() ? QStringLiteral("Fichier") : QStringLiteral("Fichier ") + suffix.toUpper();
    }
};

// The dialog's file list with its sizes and dates written the French way.
class FrenchFileColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Replaces the display text of two columns only; other roles, other columns and a source that
    // is not a file system model get the unchanged answer.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) {
            return QIdentityProxyModel::data(index, role);
        }
        // The view hands over an index of this proxy, while the file model understands only its
        // own.
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        // Columns follow QFileSystemModel: 0 name, 1 size, 2 type, 3 last modification. The type
        // needs no case here because the icon provider already names it in French. A folder shows
        // no size.
        case 1:
            return files->isDir(source) ? QString() : french().formattedDataSize(files->size(source));
        case 3:
            return french().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

// Shared by every dialog, and outliving them all.
QFileIconProvider* frenchFileTypes()
{
    // A dialog does not take ownership of its icon provider, so a single static one can serve them
    // all without being deleted by any.
    static FrenchFileTypes provider;
    return &provider;
}

} // namespace

QString startFolder(const QString& wanted)
{
    // A path to a file, or to a folder deleted since, counts as no folder and falls through to the
    // home folder. A relative path comes back absolute.
    if (!wanted.isEmpty() && QFileInfo(wanted).isDir()) {
        return QFileInfo(wanted).absoluteFilePath();
    }
    return QDir::homePath();
}

// The returned dialog belongs to `parent`; without one, the caller must delete it.
QFileDialog* create(QWidget* parent, Kind kind, const Options& options)
{
    auto* dialog = new QFileDialog(parent, options.title);
    // Qt's own dialog, so that it reads French on any desktop.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // The locale, icon provider and proxy model below show only in Qt's own dialog, so they depend
    // on the option set above.
    dialog->setLocale(french());
    dialog->setIconProvider(frenchFileTypes());
    // Parented to the dialog, which does not own its proxy model otherwise, so both go together.
    dialog->setProxyModel(new FrenchFileColumns(dialog));
    dialog->setDirectory(startFolder(options.folder));
    // Wide enough for the French column titles, sizes and dates.
    dialog->resize(880, 540);
    // "treeView" is the name Qt gives the detailed list inside its dialog. If no such child is
    // found, the widths are skipped and the dialog still works.
    if (auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // Name, size, type and date, 720 pixels in all out of the 880 set above.
        const int widths[] = { 330, 110, 130, 150 };
        for (int column = 0; column < 4; ++column) {
            list->header()->resizeSection(column, widths[column]);
        }
    }
    switch (kind) {
    case Kind::OpenFile:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::SaveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    case Kind::Folder:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    // From here on, an option left empty keeps the dialog's own default.
    if (!options.filters.isEmpty()) {
        dialog->setNameFilters(options.filters);
    }
    if (!options.acceptLabel.isEmpty()) {
        dialog->setLabelText(QFileDialog::Accept, options.acceptLabel);
    }
    if (!options.defaultSuffix.isEmpty()) {
        dialog->setDefaultSuffix(options.defaultSuffix);
    }
    if (!options.proposedName.isEmpty()) {
        // A bare name stays in the folder set above; an absolute path would move the dialog to
        // that path's folder.
        dialog->selectFile(options.proposedName);
    }
    return dialog;
}

std::optional<QString> choose(QWidget* parent, Kind kind, const Options& options)
{
    // Frees the dialog on every return, instead of leaving it attached to its parent until the
    // parent goes.
    std::unique_ptr<QFileDialog> dialog(create(parent, kind, options));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().constFirst();
}

QString lastExportFolder(const Settings& settings)
{
    // With nothing stored, the empty default makes startFolder answer the home folder; so does a
    // stored folder that no longer exists.
    return startFolder(settings.stringValue(QString::fromLatin1(PreferenceKeys::exportLastFolder), QString()));
}

void rememberExportFolder(Settings& settings, const QString& savedFile)
{
    // Keeps the folder and not the file: "/exports/notes.csv" stores "/exports". Its existence is
    // checked when it is read back, not here.
    settings.setString(
        QString::fromLatin1(PreferenceKeys::exportLastFolder), QFileInfo(savedFile).absoluteDir().absolutePath());
}

} // namespace FileDialogs
