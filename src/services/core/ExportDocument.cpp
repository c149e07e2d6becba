/*
 * Carries an export as bytes in memory, from CSV text or an existing file, to its destination.
 */
#include "services/core/ExportDocument.h"

#include <QFile>
#include <QSaveFile>

ExportDocument ExportDocument::fromCsv(const QString& text)
{
    QByteArray bytes("\xEF\xBB\xBF", 3);
    bytes.append(text.toUtf8());
    return { bytes };
}

ExportDocument ExportDocument::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return { file.readAll() };
}

bool ExportDocument::writeTo(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // QSaveFile writes to a temporary file until commit, so cancelling after a short write leaves
    // the old file untouched.
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
