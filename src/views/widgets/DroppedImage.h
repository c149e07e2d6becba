#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include "services/core/LoadGuard.h"

class QMimeData;

// A picture dropped by the user, turned into a private copy of its file.
namespace DroppedImage {

// The first local file among `urls` that reads as an image, if any.
std::optional<QString> imageFile(const QList<QUrl>& urls);

// Copies the dropped picture file to the temporary folder under a new UUID name
// with the file's extension, off the GUI thread, and gives the copy's path; no
// image file, or a failed copy, gives nothing. The copy is never deleted here.
QCoro::Task<std::optional<QString>> copy(QList<QUrl> urls);

} // namespace DroppedImage

// Accepts picture drops for an editable avatar: each drop is copied in the
// background and `imageReady` announces the copy of the newest drop only, and only
// while this receiver exists.
class DroppedImageReceiver : public QObject
{
    Q_OBJECT

public:
    explicit DroppedImageReceiver(QObject* parent = nullptr);

    static bool canAccept(const QMimeData* mime);
    // Starts the copy of the dropped picture; returns whether the drop holds one.
    bool receive(const QMimeData* mime);

Q_SIGNALS:
    void imageReady(const QString& path);

private:
    QCoro::Task<> copyAndAnnounce(QList<QUrl> urls, LoadGuard::Ticket ticket);

    LoadGuard m_drops;
};
