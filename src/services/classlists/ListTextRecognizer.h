#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

// The text lines of a class-list file: a PDF page's text layer as it stands, a page
// without text (and an image file) read by text recognition, any other file as text
// (UTF-8, else ISO Latin-1). The kind follows the name's extension; a picture's
// orientation recorded in its metadata is applied before reading.
//
// Refused with a ClassListError, before any line is read: a file that cannot be
// opened, a damaged PDF or image, a PDF locked by a password, an empty image, a file
// above maxFileBytes, an image above maxImagePixels. A PDF of any number of pages is
// read. A file without any line gives an empty list.
//
// A reading given a ListReading reports each page as it starts (an image or a text
// file is one page), says whether text recognition gave lines, and stops with
// ClassListError::cancelled() once it is cancelled.
class ListReading;

namespace ListTextRecognizer {

constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;
constexpr qint64 maxImagePixels = 60'000'000;

enum class Kind {
    Pdf,
    Image,
    Text,
};

// From the file name's extension, case ignored.
Kind kindOf(const QString& path);

// Reads `path` on a worker thread; the awaiting coroutine resumes on its own thread.
QCoro::Task<QStringList> lines(QString path, std::shared_ptr<ListReading> reading = {});
// The same on the calling thread.
QStringList readLines(const QString& path, const ListReading* reading = nullptr);
// A text file's lines: split at every line break (CR LF gives an empty line between).
QStringList textLines(const QByteArray& bytes);

} // namespace ListTextRecognizer
