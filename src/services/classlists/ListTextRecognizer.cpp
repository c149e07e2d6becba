/*
 * Turns a file into text lines, choosing between PDF, image and plain text by the name's
 * extension. lines() runs readLines() on a worker thread and brings back either the lines or the
 * exception. readLines() checks the file before handing it to pdfLines, imageLines or textLines.
 * The optional ListReading is shared with the caller throughout: it carries page progress and the
 * recognition mark out, and the request to stop in.
 */
#include "services/classlists/ListTextRecognizer.h"

#include <exception>

#include <qcoro/qcorofuture.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include "services/classlists/ClassListError.h"
#include "services/classlists/ListReading.h"
#include "services/classlists/PdfText.h"
#include "services/classlists/TextRecognizer.h"

namespace ListTextRecognizer {

namespace {

// Only space, tab, LF and CR count as blank. A PDF page holding any other character, even a
// no-break space, keeps its text layer and is not sent to recognition.
bool isBlank(const QString& text)
{
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') {
            return false;
        }
    }
    return true;
}

// The range covers LF, vertical tab, form feed and CR; the others are next line, line separator
// and paragraph separator.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Gives one more line than there are breaks: "a\n" gives "a" and an empty line, and an empty text
// gives one empty line.
QStringList splitLines(const QString& text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i))) {
            out.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    out.append(text.mid(start));
    return out;
}

// Decides page by page, so one PDF can mix text-layer lines and recognised lines, kept in page
// order. A page that has no text and cannot be rendered adds no line.
QStringList pdfLines(const QString& path, const ListReading* reading)
{
    const PdfText pdf = PdfText::open(path);
    const int pages = pdf.pageCount();
    QStringList out;
    for (int i = 0; i < pages; ++i) {
        if (reading) {
            if (reading->isCancelled()) {
                throw ClassListError::cancelled();
            }
            reading->pageStarted(i + 1, pages);
        }
        const QString text = pdf.pageText(i);
        if (!isBlank(text)) {
            out.append(splitLines(text));
            continue;
        }
        // Drawn once, at the resolution the engine is then told.
        if (const std::optional<QImage> image = pdf.renderPage(i)) {
            if (reading) {
                reading->markRecognised();
            }
            out.append(TextRecognizer::recognize(*image, TextRecognizer::resolutionOf(*image), reading));
        }
    }
    return out;
}

QStringList imageLines(const QString& path, const ListReading* reading)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size is asked before decoding, so an oversized picture is refused without loading its
    // pixels: 10000 by 7000 is 70000000, above the limit. The qint64 cast keeps the product from
    // overflowing int.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxImagePixels) {
        throw ClassListError::imageTooLarge(maxImagePixels);
    }
    // Room for the largest picture accepted, four bytes a pixel.
    reader.setAllocationLimit(int(maxImagePixels * 4 / (1024 * 1024)) + 1);
    const QImage image = reader.read();
    if (image.isNull()) {
        throw ClassListError::unreadable();
    }
    // Checked again on the decoded picture, because a reader that could not tell the size
    // beforehand skipped the first check.
    if (qint64(image.width()) * image.height() > maxImagePixels) {
        throw ClassListError::imageTooLarge(maxImagePixels);
    }
    if (reading) {
        reading->pageStarted(1, 1);
        reading->markRecognised();
    }
    return TextRecognizer::recognize(image, 0, reading);
}

// Carries a result or an exception out of the worker, so that lines() can rethrow the original
// exception with its type intact.
struct Outcome
{
    QStringList lines;
    std::exception_ptr error;
};

} // namespace

// Only the part after the last dot counts: "Liste.PDF" is a PDF, while "liste.csv" or a name
// without extension is text.
Kind kindOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"pdf") {
        return Kind::Pdf;
    }
    static const QSet<QString> images { QStringLiteral("png"),
        QStringLiteral("jpg"),
        QStringLiteral("jpeg"),
        QStringLiteral("jpe"),
        QStringLiteral("heic"),
        QStringLiteral("heif"),
        QStringLiteral("tif"),
        QStringLiteral("tiff"),
        QStringLiteral("bmp"),
        QStringLiteral("gif"),
        QStringLiteral("webp"),
        QStringLiteral("jp2"),
        QStringLiteral("pbm"),
        QStringLiteral("pgm"),
        QStringLiteral("ppm") };
    return images.contains(suffix) ? Kind::Image : Kind::Text;
}

QStringList textLines(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes. A lone E9 byte, as in a Latin-1 "René", is then an error too and the whole file is
    // reread as Latin-1, which accepts every byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    }
    // A byte order mark left in place would become part of the first line's text.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return splitLines(text);
}

QStringList readLines(const QString& path, const ListReading* reading)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        throw ClassListError::cannotOpen(QStringLiteral("il est introuvable."));
    }
    if (!info.isFile()) {
        throw ClassListError::cannotOpen(QStringLiteral("ce n'est pas un fichier."));
    }
    if (info.size() > maxFileBytes) {
        throw ClassListError::tooLarge(maxFileBytes);
    }
    if (!info.isReadable()) {
        throw ClassListError::cannotOpen(QStringLiteral("la lecture n'en est pas permise."));
    }
    if (info.size() == 0) {
        // An empty text is a list without a line; an empty picture or PDF is no file of its kind.
        if (kindOf(path) == Kind::Text) {
            return {};
        }
        throw ClassListError::emptyFile();
    }
    switch (kindOf(path)) {
    case Kind::Pdf:
        return pdfLines(path, reading);
    case Kind::Image:
        return imageLines(path, reading);
    case Kind::Text:
        break;
    }
    if (reading) {
        reading->pageStarted(1, 1);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ClassListError::cannotOpen(file.errorString());
    }
    // The read is capped, so a file that grew after the size check cannot fill memory.
    return textLines(file.read(maxFileBytes + 1));
}

// The path and the shared pointer are taken by value and copied into the job, so the ListReading
// stays alive for the worker even if the caller lets go of it.
QCoro::Task<QStringList> lines(QString path, std::shared_ptr<ListReading> reading)
{
    const Outcome outcome = co_await QtConcurrent::run([path, reading]() {
        Outcome out;
        try {
            out.lines = readLines(path, reading.get());
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    co_return outcome.lines;
}

} // namespace ListTextRecognizer
