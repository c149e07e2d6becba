// Any bytes as an import CSV file: either read into one list of records whose
// required values are present and trimmed (the rows refused each named with its
// line), or refused with one of the reader's French messages.
#include <cstdint>
#include <cstdlib>

#include "models/transfer/ImportCsv.h"

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

bool blank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool presentAndTrimmed(const QString& text)
{
    return !text.isEmpty() && !blank(text.front()) && !blank(text.back());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ImportCsv::Reading reading;
    try {
        reading = ImportCsv::read(bytes);
    } catch (const ImportError& error) {
        require(!error.message().isEmpty());
        // Only an encoding fault has a place; quotes never fail a file.
        require(error.place().has_value() == (error.kind() == ImportError::Kind::InvalidEncoding));
        return 0;
    }
    const ImportPayload& p = reading.payload;
    const int filled = int(!p.students.isEmpty()) + int(!p.teachers.isEmpty()) + int(!p.courses.isEmpty())
        + int(!p.teachingUnits.isEmpty());
    require(filled <= 1 && !p.preferences);
    for (const ImportStudent& s : p.students) {
        require(presentAndTrimmed(s.internalCode) && presentAndTrimmed(s.lastName) && presentAndTrimmed(s.firstName));
    }
    for (const ImportTeacher& t : p.teachers) {
        require(presentAndTrimmed(t.firstName) && presentAndTrimmed(t.lastName));
    }
    for (const ImportCourse& c : p.courses) {
        require(presentAndTrimmed(c.code) && presentAndTrimmed(c.color));
        for (const QString& teacher : c.teachers) {
            require(presentAndTrimmed(teacher));
        }
    }
    // A refused row says why and on which line.
    for (const QString& refused : reading.refusedLines) {
        require(refused.contains(QStringLiteral(", ligne ")));
    }
    for (qsizetype i = 1; i < reading.skippedLines.size(); ++i) {
        require(reading.skippedLines.at(i - 1) < reading.skippedLines.at(i));
    }
    // Any text, read as one row with either separator, gives its fields without
    // failing, and a line without quotes gives one more field than separators.
    const QString text = QString::fromUtf8(bytes);
    for (const QChar separator : { QLatin1Char(','), QLatin1Char(';') }) {
        const QStringList fields = ImportCsv::parseCSVRow(text, separator);
        require(!fields.isEmpty());
        if (!text.contains(QLatin1Char('"'))) {
            require(fields.size() == text.count(separator) + 1);
        }
    }
    return 0;
}
