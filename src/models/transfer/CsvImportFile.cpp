#include "models/transfer/CsvImportFile.h"

#include <algorithm>

#include <QBuffer>

CsvImportFile CsvImportFile::fromBytes(QByteArray bytes)
{
    CsvImportFile out;
    out.bytes = std::move(bytes);
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::ReadOnly);
    out.survey = ImportCsv::survey(buffer);
    return out;
}

CsvImportFile CsvImportFile::fromFile(QIODevice& file)
{
    // readAll() rounds its buffer up to the next power of two: a 100 MB file would take
    // 128 MB for as long as the preview is kept.
    const qint64 expected = file.isSequential() ? 0 : file.size() - file.pos();
    QByteArray bytes(qsizetype(std::max<qint64>(expected, 0)), Qt::Uninitialized);
    qsizetype read = 0;
    while (read < bytes.size()) {
        const qint64 n = file.read(bytes.data() + read, bytes.size() - read);
        if (n <= 0) {
            break;
        }
        read += qsizetype(n);
    }
    bytes.truncate(read);
    // A file that grew meanwhile, or one whose size cannot be known.
    bytes.append(file.readAll());
    return fromBytes(std::move(bytes));
}

qsizetype CsvImportFile::records() const
{
    return survey.teachingUnits + survey.teachers + survey.courses + survey.students;
}
