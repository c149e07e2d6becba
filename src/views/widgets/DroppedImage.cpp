/*
 * Picks the first readable image among dropped files and announces a temporary copy of it.
 * receive() checks the drop on the calling thread, takes a ticket and starts copyAndAnnounce(),
 * which waits while a worker thread copies the file. The ticket then decides whether the copy is
 * announced or deleted.
 */
#include "views/widgets/DroppedImage.h"

#include <qcoro/qcorothread.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QThread>

#include "platform/Uuid.h"

namespace DroppedImage {

std::optional<QString> imageFile(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QString path = url.toLocalFile();
        // canRead() is a quick test that does not decode the whole image, so a damaged file may
        // still pass.
        if (QFileInfo(path).isFile() && QImageReader(path).canRead()) {
            return path;
        }
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> copy(QList<QUrl> urls)
{
    // Shared with the worker's lambda, which writes it before the thread ends; it is read only
    // after the wait, so it needs no lock.
    auto result = std::make_shared<std::optional<QString>>();
    QThread* worker = QThread::create([urls, result]() {
        const std::optional<QString> source = imageFile(urls);
        if (!source) {
            return;
        }
        QString destination = QDir::temp().filePath(Uuid::generate());
        // Only the last suffix is kept: "scan.v2.png" gives "png".
        const QString suffix = QFileInfo(*source).suffix();
        if (!suffix.isEmpty()) {
            destination += QLatin1Char('.') + suffix;
        }
        if (QFile::copy(*source, destination)) {
            *result = destination;
        }
    });
    worker->start();
    co_await qCoro(worker).waitForFinished();
    worker->deleteLater();
    co_return *result;
}

} // namespace DroppedImage

DroppedImageReceiver::DroppedImageReceiver(QObject* parent)
    : QObject(parent)
{
}

bool DroppedImageReceiver::canAccept(const QMimeData* mime)
{
    return mime && mime->hasUrls() && DroppedImage::imageFile(mime->urls()).has_value();
}

bool DroppedImageReceiver::receive(const QMimeData* mime)
{
    if (!canAccept(mime)) {
        return false;
    }
    // The task is not awaited, so true means that a copy was started; if it fails, nothing is
    // emitted.
    copyAndAnnounce(mime->urls(), m_drops.begin(this));
    return true;
}

QCoro::Task<> DroppedImageReceiver::copyAndAnnounce(QList<QUrl> urls, LoadGuard::Ticket ticket)
{
    const std::optional<QString> path = co_await DroppedImage::copy(std::move(urls));
    if (!path) {
        co_return;
    }
    // The ticket lives in the coroutine, so it is asked before anything of this object is touched.
    if (!ticket.isCurrent()) {
        QFile::remove(*path); // receiver gone, or a newer drop supersedes this one
        co_return;
    }
    Q_EMIT imageReady(*path);
}
