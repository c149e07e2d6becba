/*
 * Routes a share output to the clipboard, a fixed folder, the save dialog or the share folder.
 * `deliver` decides: an output without a file only leaves a message, a usable fixed folder is
 * written to at once, and otherwise `save` opens a dialog and returns before the user has
 * answered. Except for the PDF functions, which return or throw, outcomes are set on the centre.
 * Each function takes its centre, settings and folder from the context, with a default for
 * whatever is left out.
 */
#include "views/widgets/ShareDelivery.h"

#include <chrono>

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>

#include "platform/Settings.h"
#include "services/backup/BackupService.h"
#include "services/exports/ExportFolder.h"
#include "services/exports/ExportService.h"
#include "services/preferences/PreferenceKeys.h"
#include "views/widgets/FileDialogs.h"

namespace ShareDelivery {

NoFile::NoFile()
    : AppError(QStringLiteral("aucun fichier n'a été produit."))
{
}

namespace {

ShareCenter& centerOf(const Context& context)
{
    return context.center ? *context.center : ShareCenter::shared();
}

Settings& settingsOf(const Context& context)
{
    return context.settings ? *context.settings : Settings::shared();
}

QString shareFolderOf(const Context& context)
{
    return context.shareFolder.isEmpty() ? ExportFolder::defaultShareFolder() : context.shareFolder;
}

// Sets `didCopy` back when the wait ends or is abandoned.
struct CopiedMark
{
    // Guarded because the centre may be destroyed while the coroutine waits.
    QPointer<ShareCenter> center;
    ~CopiedMark()
    {
        if (center) {
            center->setDidCopy(false);
        }
    }
};

// Writes the whole file or nothing; the system's description of a failure.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only in `commit`, so a failure
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (file.write(bytes) != bytes.size()) {
        // The reason is taken before cancelling, so that it describes the failed write.
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

} // namespace

// A coroutine that outlives its caller's statement: the parameters are taken by value so that they
// remain valid across the wait.
QCoro::Task<void> copy(QStringList headers, QList<QStringList> rows, Context context)
{
    auto* data = new QMimeData();
    data->setHtml(ExportService::buildHTMLDocument(headers, rows));
    data->setText(ExportService::buildTSV(headers, rows));
    // The clipboard takes ownership of `data`; it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    ShareCenter& center = centerOf(context);
    center.setDidCopy(true);
    // Lives in the coroutine's frame, so its destructor runs both when the wait ends and when the
    // task is destroyed during it.
    const CopiedMark mark { &center };
    co_await QCoro::sleepFor(std::chrono::seconds(copiedSeconds));
}

std::optional<QString> fixedFolder(const Settings& settings)
{
    // Off unless the preference was set, so by default exports go through the dialog.
    if (!settings.boolValue(QString::fromLatin1(PreferenceKeys::exportUseFixedLocation), false)) {
        return std::nullopt;
    }
    // A folder this account may not write into is as good as none: the save dialog is used.
    const std::optional<QString> folder
        = BackupService::resolveBookmark(QString::fromLatin1(PreferenceKeys::exportDestination), settings);
    if (!folder || !QFileInfo(*folder).isWritable()) {
        return std::nullopt;
    }
    return folder;
}

void deliver(const ShareOutput& output, const Context& context)
{
    ShareCenter& center = centerOf(context);
    // An output without a file has only its message to show; nothing is written and no dialog
    // opens.
    if (!output.isFile()) {
        center.setEmptyMessage(output.message);
        return;
    }
    const std::optional<QString> folder = fixedFolder(settingsOf(context));
    if (!folder) {
        save(output.document, output.name, output.format, context);
        return;
    }
    // Only an AppError becomes a failed result; an exception of another type passes on to the
    // caller.
    try {
        const QString path = ExportFolder::writeUnique(
            *folder, output.name, ExportFormats::fileExtension(output.format), output.document.data);
        center.setFixedResult(FixedExportResult { FixedExportResult::Kind::saved, path, {} });
    } catch (const AppError& error) {
        center.setFixedResult(FixedExportResult { FixedExportResult::Kind::failed, {}, error.shownText() });
    }
}

void save(const ExportDocument& document, const QString& name, ExportFormat format, const Context& context)
{
    QWidget* parent = context.window ? context.window : QApplication::activeWindow();
    const QString extension = ExportFormats::fileExtension(format);
    // A name that yields no usable base name is proposed as "export", for example "export.pdf"
    // when the extension is "pdf".
    const QString proposed = ExportFolder::safeBaseName(name).value_or(QStringLiteral("export")) + u'.' + extension;
    Settings& settings = settingsOf(context);
    FileDialogs::Options options;
    options.filters = { FileDialogs::Filters::forExtension(extension) };
    options.folder = FileDialogs::lastExportFolder(settings);
    options.proposedName = proposed;
    options.defaultSuffix = extension;
    QFileDialog* dialog = FileDialogs::create(parent, FileDialogs::Kind::SaveFile, options);
    dialog->setObjectName(QStringLiteral("share.save"));
    // With a parent only its window is blocked; without one the whole application is, since there
    // is no window to attach to.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Nobody keeps the dialog, so it deletes itself once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The handler runs after this function has returned, when `document` and `context` may be
    // gone. It therefore captures its own copy of the bytes, and guarded pointers to the centre
    // and the settings, each tested before use.
    QPointer<ShareCenter> center = &centerOf(context);
    const QByteArray bytes = document.data;
    QPointer<Settings> remembered = &settings;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [center, bytes, remembered](const QString& path) {
        if (path.isEmpty()) {
            return;
        }
        const std::optional<QString> failure = writeAtomically(path, bytes);
        if (failure && center) {
            center->setFailure(ShareCenter::exportFailure(*failure));
        } else if (!failure && remembered) {
            // The next export starts where this one went.
            FileDialogs::rememberExportFolder(*remembered, path);
        }
    });
    // Returns at once; the write happens in the handler above, and cancelling the dialog writes
    // nothing.
    dialog->open();
}

QString temporaryPDF(const ShareOutput& output, const Context& context)
{
    // Checked first, so that an empty output never creates a file in the share folder.
    if (!output.isFile()) {
        throw NoFile();
    }
    return ExportFolder::writeSharedPDF(shareFolderOf(context), output.name, output.document.data);
}

std::optional<QString> probePDF(const Context& context)
{
    return ExportFolder::probePDF(shareFolderOf(context));
}

} // namespace ShareDelivery
