#pragma once

#include <algorithm>
#include <memory>
#include <optional>

#include <poppler/qt6/poppler-qt6.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

// The programs a user opens our files with, as the tests read them back.
namespace ExportReaders {

// A strict reader of the CSV we write: ";" between cells, line feeds between lines,
// cells in double quotes with doubled quotes inside. Anything else (a quote inside a
// bare cell, text after a closing quote, an unterminated quote) gives none.
inline std::optional<QList<QStringList>> strictCsv(const QString& text, QChar separator = u';')
{
    QList<QStringList> lines;
    QStringList line;
    QString cell;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (n == 0) {
        return lines;
    }
    while (true) {
        cell.clear();
        if (i < n && text.at(i) == u'"') {
            ++i;
            while (true) {
                if (i >= n) {
                    return std::nullopt;
                }
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        cell += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += text.at(i++);
            }
            if (i < n && text.at(i) != separator && text.at(i) != u'\n') {
                return std::nullopt;
            }
        } else {
            while (i < n && text.at(i) != separator && text.at(i) != u'\n') {
                if (text.at(i) == u'"') {
                    return std::nullopt;
                }
                cell += text.at(i++);
            }
        }
        line.append(cell);
        if (i >= n) {
            lines.append(line);
            return lines;
        }
        if (text.at(i) == u'\n') {
            lines.append(line);
            line.clear();
        }
        ++i;
    }
}

struct PdfText
{
    int pages = 0;
    QStringList pageTexts;
    QStringList errors;
    bool loaded = false;
    // Each word of the first page with its box (points from the top left).
    QList<std::pair<QString, QRectF>> firstPageWords;
    QList<QSizeF> pageSizes;
};

inline void collectPopplerError(const QString& message, const QVariant& closure)
{
    if (auto* errors = static_cast<QStringList*>(closure.value<void*>())) {
        errors->append(message);
    }
}

inline PdfText readPdf(const QByteArray& bytes)
{
    PdfText out;
    Poppler::setDebugErrorFunction(collectPopplerError, QVariant::fromValue(static_cast<void*>(&out.errors)));
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (document && !document->isLocked()) {
        out.loaded = true;
        out.pages = document->numPages();
        for (int p = 0; p < out.pages; ++p) {
            std::unique_ptr<Poppler::Page> page = document->page(p);
            if (!page) {
                continue;
            }
            out.pageTexts.append(page->text(QRectF()));
            out.pageSizes.append(page->pageSizeF());
            if (p == 0) {
                for (const std::unique_ptr<Poppler::TextBox>& box : page->textList()) {
                    out.firstPageWords.append({ box->text(), box->boundingBox() });
                }
            }
        }
    }
    Poppler::setDebugErrorFunction(collectPopplerError, QVariant::fromValue(static_cast<void*>(nullptr)));
    return out;
}

// A workbook file and the names of its sheets, in order.
struct Workbook
{
    QString file;
    QStringList sheets;
};

// Converts the workbooks with LibreOffice Calc (one run for all of them) and returns,
// for each file and each of its sheets, the cells as Calc read them; none, with the
// reason, when Calc cannot be started or its output cannot be read.
inline std::optional<QList<QList<QList<QStringList>>>> calcRead(const QList<Workbook>& books, QString* failure)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        *failure = QStringLiteral("soffice not found (libreoffice-calc-nogui)");
        return std::nullopt;
    }
    QTemporaryDir work;
    QTemporaryDir profile;
    QProcess calc;
    QStringList arguments { QStringLiteral("-env:UserInstallation=file://") + profile.path(),
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("--convert-to"),
        // comma, double quote, UTF-8, from line 1, every sheet to a file of its own
        QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
        QStringLiteral("--outdir"),
        work.path() };
    for (const Workbook& book : books) {
        arguments.append(book.file);
    }
    calc.start(soffice, arguments);
    if (!calc.waitForFinished(240000) || calc.exitStatus() != QProcess::NormalExit || calc.exitCode() != 0) {
        *failure = QStringLiteral("soffice failed: ") + QString::fromUtf8(calc.readAllStandardError());
        return std::nullopt;
    }
    QList<QList<QList<QStringList>>> out;
    for (const Workbook& book : books) {
        const QString base = QFileInfo(book.file).completeBaseName();
        QList<QList<QStringList>> sheets;
        for (const QString& sheet : book.sheets) {
            QFile csv(QDir(work.path()).filePath(base + u'-' + sheet + QStringLiteral(".csv")));
            if (!csv.open(QIODevice::ReadOnly)) {
                *failure = QStringLiteral("no CSV for ") + book.file + QStringLiteral(" / ") + sheet
                    + QStringLiteral(": ") + QDir(work.path()).entryList(QDir::Files).join(u',');
                return std::nullopt;
            }
            QString text = QString::fromUtf8(csv.readAll());
            if (text.endsWith(u'\n')) {
                text.chop(1);
            }
            const std::optional<QList<QStringList>> cells = strictCsv(text, u',');
            if (!cells) {
                *failure = QStringLiteral("Calc's CSV is not readable: ") + text.left(200);
                return std::nullopt;
            }
            sheets.append(*cells);
        }
        out.append(sheets);
    }
    return out;
}

// Opens a CSV file of ours (";" between cells, UTF-8) in LibreOffice Calc and
// returns its cells as Calc shows them; none, with the reason, when Calc cannot be
// started or its output cannot be read.
inline std::optional<QList<QStringList>> calcReadCsv(const QString& file, QString* failure)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        *failure = QStringLiteral("soffice not found (libreoffice-calc-nogui)");
        return std::nullopt;
    }
    QTemporaryDir work;
    QTemporaryDir profile;
    QProcess calc;
    calc.start(soffice,
        { QStringLiteral("-env:UserInstallation=file://") + profile.path(),
            QStringLiteral("--headless"),
            QStringLiteral("--norestore"),
            // semicolon, double quote, UTF-8, from line 1
            QStringLiteral("--infilter=CSV:59,34,76,1"),
            QStringLiteral("--convert-to"),
            QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
            QStringLiteral("--outdir"),
            work.path(),
            file });
    if (!calc.waitForFinished(240000) || calc.exitStatus() != QProcess::NormalExit || calc.exitCode() != 0) {
        *failure = QStringLiteral("soffice failed: ") + QString::fromUtf8(calc.readAllStandardError());
        return std::nullopt;
    }
    QFile csv(QDir(work.path()).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".csv")));
    if (!csv.open(QIODevice::ReadOnly)) {
        *failure = QStringLiteral("no CSV for ") + file + QStringLiteral(": ")
            + QDir(work.path()).entryList(QDir::Files).join(u',');
        return std::nullopt;
    }
    QString text = QString::fromUtf8(csv.readAll());
    if (text.endsWith(u'\n')) {
        text.chop(1);
    }
    std::optional<QList<QStringList>> cells = strictCsv(text, u',');
    if (!cells) {
        *failure = QStringLiteral("Calc's CSV is not readable: ") + text.left(200);
    }
    return cells;
}

// Rows padded with empty cells to the longest one, as a spreadsheet shows them.
inline QList<QStringList> padded(QList<QStringList> rows)
{
    qsizetype width = 0;
    for (const QStringList& row : rows) {
        width = std::max(width, row.size());
    }
    for (QStringList& row : rows) {
        while (row.size() < width) {
            row.append(QString());
        }
    }
    return rows;
}

} // namespace ExportReaders
