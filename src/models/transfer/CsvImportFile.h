#pragma once

#include <QByteArray>
#include <QIODevice>

#include "models/transfer/ImportCsv.h"

// A CSV file as it was when the user chose it: its bytes, read once, and what the
// preview counts of them. The import writes the rows of these bytes, whatever becomes
// of the file afterwards, so that it brings in exactly the rows the preview counted and
// never reads the file while it holds the database.
struct CsvImportFile
{
    QByteArray bytes;
    ImportCsv::Survey survey;

    // Counts `bytes` for the preview. Throws ImportError as ImportCsv::read does.
    static CsvImportFile fromBytes(QByteArray bytes);
    // The whole of an open file, held in a buffer of its own size, then counted.
    static CsvImportFile fromFile(QIODevice& file);

    // The records of the file's kind: the total an import counts its rows against.
    qsizetype records() const;
};
