#include "models/transfer/CsvImportFile.h"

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

qsizetype CsvImportFile::records() const
{
    return survey.teachingUnits + survey.teachers + survey.courses + survey.students;
}
