#include "models/transfer/ImportCsv.h"

#include <initializer_list>

namespace ImportCsv {

namespace {

// The offset of the first byte that does not belong to well-formed UTF-8 (overlong
// forms and surrogates included) or that is NUL; -1 when every byte is fine.
qsizetype csvFirstBadByte(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c == 0) {
                return i;
            }
            ++i;
            continue;
        }
        int length = 0;
        char32_t point = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            point = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            point = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            point = c & 0x07;
        } else {
            return i;
        }
        if (i + length > n) {
            return i;
        }
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return i;
            }
            point = (point << 6) | (p[i + k] & 0x3F);
        }
        if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF)))
            || (length == 4 && (point < 0x10000 || point > 0x10FFFF))) {
            return i;
        }
        i += length;
    }
    return -1;
}

// The line and column (from 1, in characters) of a byte offset of UTF-8 bytes.
QString csvBytePlace(const QByteArray& bytes, qsizetype offset)
{
    qsizetype line = 1;
    qsizetype column = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return ImportError::placeText(line, column);
}

bool csvIsBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString csvTrimmed(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && csvIsBlank(text.at(start))) {
        ++start;
    }
    while (end > start && csvIsBlank(text.at(end - 1))) {
        --end;
    }
    return text.sliced(start, end - start).toString();
}

// A row of the file with its line (from 1).
struct CsvRecord
{
    QStringView text;
    qsizetype line = 0;
};

// The rows of the text: every line feed ends one, inside quotes too, so that a stray
// quote never carries a row over into the next lines; carriage returns at both ends
// are dropped, and rows left empty too.
QList<CsvRecord> csvRecords(const QString& text)
{
    QList<CsvRecord> out;
    qsizetype line = 0;
    for (QStringView row : QStringView(text).split(QLatin1Char('\n'))) {
        ++line;
        while (!row.isEmpty() && row.front() == QLatin1Char('\r')) {
            row = row.sliced(1);
        }
        while (!row.isEmpty() && row.back() == QLatin1Char('\r')) {
            row.chop(1);
        }
        if (!row.isEmpty()) {
            out.append({ row, line });
        }
    }
    return out;
}

// The separator of a file: ";" when its header line holds ";" and no ",", as the
// spreadsheets set to French and our own exports write; "," otherwise.
QChar csvSeparator(QStringView header)
{
    return header.contains(QLatin1Char(';')) && !header.contains(QLatin1Char(',')) ? QLatin1Char(';')
                                                                                   : QLatin1Char(',');
}

// Refuses a header that lacks one of the columns every row of its kind needs: each
// row would be left out, most often because the file uses another separator.
void csvRequireColumns(const QStringList& headers, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (!headers.contains(QLatin1String(name))) {
            throw ImportError(ImportError::Kind::MissingColumns);
        }
    }
}

// Where each column of a kind stands in the header row (-1: missing).
class CsvColumns
{
public:
    explicit CsvColumns(const QStringList& headers)
        : m_headers(headers)
    {
    }

    qsizetype indexOf(const QString& name) const { return m_headers.indexOf(name); }

    static std::optional<QString> at(const QStringList& row, qsizetype index)
    {
        if (index < 0 || index >= row.size()) {
            return std::nullopt;
        }
        QString value = csvTrimmed(row.at(index));
        if (value.isEmpty()) {
            return std::nullopt;
        }
        return value;
    }

private:
    QStringList m_headers;
};

std::optional<qint64> csvInteger(const std::optional<QString>& text)
{
    return text ? integer(*text) : std::nullopt;
}

// The pieces of a ";" list, empty pieces left out, each trimmed.
QStringList csvPieces(const std::optional<QString>& value)
{
    QStringList out;
    if (!value) {
        return out;
    }
    for (QStringView piece : QStringView(*value).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        out.append(csvTrimmed(piece));
    }
    return out;
}

// One function per kind, reading a row through the column positions found once.
struct CsvStudentColumns
{
    explicit CsvStudentColumns(const CsvColumns& c)
        : code(c.indexOf(QStringLiteral("internal_code")))
        , last(c.indexOf(QStringLiteral("last_name")))
        , first(c.indexOf(QStringLiteral("first_name")))
        , chosen(c.indexOf(QStringLiteral("chosen_first_name")))
        , email(c.indexOf(QStringLiteral("email")))
        , phone(c.indexOf(QStringLiteral("phone")))
        , gender(c.indexOf(QStringLiteral("gender")))
        , group(c.indexOf(QStringLiteral("class_group")))
        , branch(c.indexOf(QStringLiteral("branch")))
        , year(c.indexOf(QStringLiteral("academic_year")))
        , street(c.indexOf(QStringLiteral("street_address")))
        , zip(c.indexOf(QStringLiteral("zip_code")))
        , city(c.indexOf(QStringLiteral("city")))
        , country(c.indexOf(QStringLiteral("country")))
        , notes(c.indexOf(QStringLiteral("notes")))
    {
    }

    std::optional<ImportStudent> read(const QStringList& row) const
    {
        auto codeValue = CsvColumns::at(row, code);
        auto lastValue = CsvColumns::at(row, last);
        auto firstValue = CsvColumns::at(row, first);
        if (!codeValue || !lastValue || !firstValue) {
            return std::nullopt;
        }
        ImportStudent s;
        s.internalCode = *codeValue;
        s.lastName = *lastValue;
        s.firstName = *firstValue;
        s.chosenFirstName = CsvColumns::at(row, chosen);
        s.email = CsvColumns::at(row, email);
        s.phone = CsvColumns::at(row, phone);
        s.gender = CsvColumns::at(row, gender);
        s.classGroup = CsvColumns::at(row, group);
        s.branch = csvInteger(CsvColumns::at(row, branch));
        s.academicYear = CsvColumns::at(row, year);
        s.streetAddress = CsvColumns::at(row, street);
        s.zipCode = CsvColumns::at(row, zip);
        s.city = CsvColumns::at(row, city);
        s.country = CsvColumns::at(row, country);
        s.notes = CsvColumns::at(row, notes);
        return s;
    }

    qsizetype code, last, first, chosen, email, phone, gender, group, branch, year, street, zip, city, country, notes;
};

struct CsvCourseColumns
{
    explicit CsvCourseColumns(const CsvColumns& c)
        : code(c.indexOf(QStringLiteral("code")))
        , name(c.indexOf(QStringLiteral("name")))
        , type(c.indexOf(QStringLiteral("type")))
        , color(c.indexOf(QStringLiteral("color")))
        , teachers(c.indexOf(QStringLiteral("teachers")))
        , branchIds(c.indexOf(QStringLiteral("branch_ids")))
        , branchCodes(c.indexOf(QStringLiteral("branch_codes")))
        , unit(c.indexOf(QStringLiteral("teaching_unit_code")))
        , ects(c.indexOf(QStringLiteral("ects")))
        , hours(c.indexOf(QStringLiteral("total_hours")))
        , language(c.indexOf(QStringLiteral("language")))
        , description(c.indexOf(QStringLiteral("description")))
        , prerequisites(c.indexOf(QStringLiteral("prerequisites")))
        , sheet(c.indexOf(QStringLiteral("sheet_url")))
    {
    }

    std::optional<ImportCourse> read(const QStringList& row) const
    {
        auto codeValue = CsvColumns::at(row, code);
        auto nameValue = CsvColumns::at(row, name);
        auto typeValue = CsvColumns::at(row, type);
        auto colorValue = CsvColumns::at(row, color);
        if (!codeValue || !nameValue || !typeValue || !colorValue) {
            return std::nullopt;
        }
        ImportCourse course;
        course.code = *codeValue;
        course.name = *nameValue;
        course.type = *typeValue;
        course.color = *colorValue;
        for (const QString& piece : csvPieces(CsvColumns::at(row, teachers))) {
            if (!piece.isEmpty()) {
                course.teachers.append(piece);
            }
        }
        const QStringList ids = csvPieces(CsvColumns::at(row, branchIds));
        const QStringList codes = csvPieces(CsvColumns::at(row, branchCodes));
        for (qsizetype i = 0; i < std::min(ids.size(), codes.size()); ++i) {
            if (const std::optional<qint64> number = integer(ids.at(i))) {
                course.branches.append({ *number, codes.at(i) });
            }
        }
        course.teachingUnitCode = CsvColumns::at(row, unit);
        course.ects = csvInteger(CsvColumns::at(row, ects));
        course.totalHours = csvInteger(CsvColumns::at(row, hours));
        course.language = CsvColumns::at(row, language);
        course.description = CsvColumns::at(row, description);
        course.prerequisites = CsvColumns::at(row, prerequisites);
        course.sheetUrl = CsvColumns::at(row, sheet);
        return course;
    }

    qsizetype code, name, type, color, teachers, branchIds, branchCodes, unit, ects, hours, language, description,
        prerequisites, sheet;
};

} // namespace

QStringList parseCSVRow(QStringView line, QChar separator)
{
    QStringList fields;
    QString current;
    bool quoted = false;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        if (!quoted) {
            if (c == QLatin1Char('"')) {
                quoted = true;
            } else if (c == separator) {
                fields.append(current);
                current.clear();
            } else {
                current.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            if (i + 1 < n && line.at(i + 1) == QLatin1Char('"')) {
                current.append(c);
                ++i;
            } else {
                quoted = false;
            }
        } else {
            current.append(c);
        }
    }
    fields.append(current);
    return fields;
}

std::optional<QString> field(const QStringList& headers, const QStringList& row, const QString& name)
{
    return CsvColumns::at(row, headers.indexOf(name));
}

std::optional<qint64> integer(const QString& text)
{
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
        start = 1;
    }
    if (start == text.size()) {
        return std::nullopt;
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<ImportCourse> parseCourseRow(const QStringList& headers, const QStringList& values)
{
    return CsvCourseColumns(CsvColumns(headers)).read(values);
}

Reading read(const QByteArray& bytes)
{
    if (const qsizetype bad = csvFirstBadByte(bytes); bad >= 0) {
        throw ImportError(ImportError::Kind::InvalidEncoding, csvBytePlace(bytes, bad));
    }
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    const QList<CsvRecord> records = csvRecords(text);
    if (records.size() < 2) {
        throw ImportError(ImportError::Kind::EmptyFile);
    }
    const QChar separator = csvSeparator(records.front().text);
    const QStringList headers = parseCSVRow(records.front().text, separator);
    const CsvColumns columns(headers);
    Reading out;
    const auto each = [&](auto readRow, auto& list) {
        list.reserve(records.size() - 1);
        for (qsizetype i = 1; i < records.size(); ++i) {
            if (auto record = readRow(parseCSVRow(records.at(i).text, separator))) {
                list.append(std::move(*record));
            } else {
                out.skippedLines.append(records.at(i).line);
            }
        }
    };
    if (headers.contains(QStringLiteral("internal_code"))) {
        csvRequireColumns(headers, { "internal_code", "last_name", "first_name" });
        const CsvStudentColumns kind(columns);
        each([&kind](const QStringList& row) { return kind.read(row); }, out.payload.students);
    } else if (headers.contains(QStringLiteral("teaching_unit_code"))) {
        csvRequireColumns(headers, { "code", "name", "type", "color" });
        const CsvCourseColumns kind(columns);
        each([&kind](const QStringList& row) { return kind.read(row); }, out.payload.courses);
    } else if (headers.contains(QStringLiteral("study_level"))) {
        csvRequireColumns(headers, { "code", "name" });
        const qsizetype code = columns.indexOf(QStringLiteral("code"));
        const qsizetype name = columns.indexOf(QStringLiteral("name"));
        const qsizetype level = columns.indexOf(QStringLiteral("study_level"));
        const qsizetype branch = columns.indexOf(QStringLiteral("branch"));
        each(
            [=](const QStringList& row) -> std::optional<ImportTeachingUnit> {
                auto codeValue = CsvColumns::at(row, code);
                auto nameValue = CsvColumns::at(row, name);
                if (!codeValue || !nameValue) {
                    return std::nullopt;
                }
                return ImportTeachingUnit {
                    *codeValue, *nameValue, CsvColumns::at(row, level), csvInteger(CsvColumns::at(row, branch))
                };
            },
            out.payload.teachingUnits);
    } else {
        csvRequireColumns(headers, { "first_name", "last_name" });
        const qsizetype first = columns.indexOf(QStringLiteral("first_name"));
        const qsizetype last = columns.indexOf(QStringLiteral("last_name"));
        const qsizetype email = columns.indexOf(QStringLiteral("email"));
        each(
            [=](const QStringList& row) -> std::optional<ImportTeacher> {
                auto firstValue = CsvColumns::at(row, first);
                auto lastValue = CsvColumns::at(row, last);
                if (!firstValue || !lastValue) {
                    return std::nullopt;
                }
                return ImportTeacher { *firstValue, *lastValue, CsvColumns::at(row, email) };
            },
            out.payload.teachers);
    }
    return out;
}

ImportPayload parseCSV(const QByteArray& bytes)
{
    return read(bytes).payload;
}

} // namespace ImportCsv
