#include "views/widgets/ShareDelivery.h"

#include <chrono>

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include "platform/Settings.h"
#include "services/backup/BackupService.h"
#include "services/exports/ExportFolder.h"
#include "services/exports/ExportService.h"
#include "services/preferences/PreferenceKeys.h"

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
    QPointer<ShareCenter> center;
    ~CopiedMark()
    {
        if (center) {
            center->setDidCopy(false);
        }
    }
};

} // namespace

QCoro::Task<void> copy(QStringList headers, QList<QStringList> rows, Context context)
{
    auto* data = new QMimeData();
    data->setHtml(ExportService::buildHTMLDocument(headers, rows));
    data->setText(ExportService::buildTSV(headers, rows));
    QGuiApplication::clipboard()->setMimeData(data);
    ShareCenter& center = centerOf(context);
    center.setDidCopy(true);
    const CopiedMark mark { &center };
    co_await QCoro::sleepFor(std::chrono::seconds(copiedSeconds));
}

std::optional<QString> fixedFolder(const Settings& settings)
{
    if (!settings.boolValue(QString::fromLatin1(PreferenceKeys::exportUseFixedLocation), false)) {
        return std::nullopt;
    }
    return BackupService::resolveBookmark(QString::fromLatin1(PreferenceKeys::exportDestination), settings);
}

void deliver(const ShareOutput& output, const Context& context)
{
    ShareCenter& center = centerOf(context);
    if (!output.isFile()) {
        center.setEmptyMessage(output.message);
        return;
    }
    const std::optional<QString> folder = fixedFolder(settingsOf(context));
    if (!folder) {
        save(output.document, output.name, output.format, context);
        return;
    }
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
    const QString proposed = ExportFolder::safeBaseName(name).value_or(QStringLiteral("export")) + u'.' + extension;
    const QMimeType type = ExportFormats::contentType(format);
    const QString filter = type.comment() + QStringLiteral(" (*.") + extension + u')';

    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("share.save"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(filter);
    dialog->setDefaultSuffix(extension);
    dialog->selectFile(proposed);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ShareCenter> center = &centerOf(context);
    const QByteArray bytes = document.data;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [center, bytes](const QString& path) {
        if (path.isEmpty()) {
            return;
        }
        if (!ExportDocument { bytes }.writeTo(path) && center) {
            center->setFailure(ShareCenter::exportFailure(
                QStringLiteral("le fichier « ") + path + QStringLiteral(" » n'a pas pu être écrit.")));
        }
    });
    dialog->open();
}

QString temporaryPDF(const ShareOutput& output, const Context& context)
{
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
