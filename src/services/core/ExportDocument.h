#pragma once

#include <QByteArray>
#include <QString>

// The bytes of one exported file. CSV documents start with the UTF-8 byte-order mark.
struct ExportDocument
{
    QByteArray data;

    // EF BB BF followed by the UTF-8 encoding of `text`.
    static ExportDocument fromCsv(const QString& text);
    // The file's contents; empty bytes when it cannot be read.
    static ExportDocument fromFile(const QString& path);
    // Writes `data` to `path` (replacing it atomically); false on failure.
    bool writeTo(const QString& path) const;
};
