/*
 * Reads a CSV file row by row and sorts its rows into records, skipped lines and refused lines.
 * The Reader takes the header first and derives from it the separator, the kind of record and the
 * column positions; each call of next then takes one row, joining quoted fields that run over
 * several lines, and files the result. Lines read in vain behind an open quote go back to a queue
 * served before the device. The survey and the full read run the same loop, so their counts agree;
 * the survey drops the records as it goes.
 */
#include "models/transfer/ImportCsv.h"

#include <deque>
#include <initializer_list>

#include <QBuffer>
#include <QIODevice>

#include "models/transfer/ImportLimits.h"

namespace ImportCsv {

namespace {

// The offset of the first byte that does not belong to well-formed UTF-8 (overlong
// forms and surrogates included) or that is NUL; -1 when every byte is fine.
qsizetype csvFirstBadByte(const QByteArray& bytes)
{
    // Read as unsigned bytes: where plain char is signed, bytes from 0x80 up would be negative and
    // miss the range tests below.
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
        // 0xC0 and 0xC1 could only begin overlong forms, so two-byte sequences need no further
        // test. The bytes C3 A9 give 0x03, then 0x03 * 64 + 0x29 = 0xE9, "é".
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
        // The sequence is cut short by the end of the bytes. Checking one line at a time loses
        // nothing, since a line feed is not a continuation byte.
        if (i + length > n) {
            return i;
        }
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return i;
            }
            point = (point << 6) | (p[i + k] & 0x3F);
        }
        // What the lead byte alone cannot exclude: E0 80 80 decodes to 0, which is below 0x800 and
        // so overlong.
        if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF)))
            || (length == 4 && (point < 0x10000 || point > 0x10FFFF))) {
            return i;
        }
        i += length;
    }
    return -1;
}

// The column (from 1, in characters) of a byte offset of a line's UTF-8 bytes.
qsizetype csvColumnOf(const QByteArray& line, qsizetype offset)
{
    qsizetype column = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        // Continuation bytes do not count: after "é", two bytes long, the offset 2 is column 2.
        if ((static_cast<unsigned char>(line.at(i)) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return column;
}

bool csvIsBlank(QChar c)
{
    // The Unicode space category takes in the no-break space too. Line feeds are not blank here,
    // so those inside a quoted field survive trimming.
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

// The separator of a file: ";" when its header line holds ";" and no ",", as the
// spreadsheets set to French and our own exports write; "," otherwise.
QChar csvSeparator(QStringView header)
{
    // Only the header decides, as the values may hold ";" lists themselves. A header with both
    // characters is read with ",".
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

    // Names must match exactly, case and blanks included; of two columns with the same name the
    // first counts.
    qsizetype indexOf(const QString& name) const { return m_headers.indexOf(name); }

    static std::optional<QString> at(const QStringList& row, qsizetype index)
    {
        // A column missing from the header (-1) and a row too short to reach it both read as no
        // value, just like a blank field.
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
    // A text that is no integer becomes none, so a bad number in an optional column does not cost
    // the row.
    return text ? integer(*text) : std::nullopt;
}

// The pieces of a ";" list, empty pieces left out, each trimmed.
QStringList csvPieces(const std::optional<QString>& value)
{
    QStringList out;
    if (!value) {
        return out;
    }
    // Only pieces without any character are dropped here. A piece of blanks stays as an empty
    // string: "a; ;b" gives three pieces, "a;;b" two.
    for (QStringView piece : QStringView(*value).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        out.append(csvTrimmed(piece));
    }
    return out;
}

// One function per kind, reading a row through the column positions found once.
struct CsvStudentColumns
{
    // Columns absent from the header stay at -1, and their values are then none in each record.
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
        // The three values a student cannot do without; a row lacking one gives no record and ends
        // up among the skipped lines.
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
        // A course needs all four; the other columns may be blank or absent.
        if (!codeValue || !nameValue || !typeValue || !colorValue) {
            return std::nullopt;
        }
        ImportCourse course;
        course.code = *codeValue;
        course.name = *nameValue;
        course.type = *typeValue;
        course.color = *colorValue;
        for (const QString& piece : csvPieces(CsvColumns::at(row, teachers))) {
            // Leaves out the pieces that held nothing but blanks.
            if (!piece.isEmpty()) {
                course.teachers.append(piece);
            }
        }
        const QStringList ids = csvPieces(CsvColumns::at(row, branchIds));
        const QStringList codes = csvPieces(CsvColumns::at(row, branchCodes));
        // Ids and codes are paired by position, up to the shorter list. A pair whose id is no
        // integer is dropped alone: "1;x;3" with "AA;BB;CC" keeps 1 with AA and 3 with CC.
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

// The walk through the fields of one row, line by line. Outside quotes a double
// quote opens quoting (and is not kept) and the separator closes the field; inside,
// two double quotes give one and a single one closes quoting. On a line that goes on
// a quoted field of the line before, the closing quote must end the field.
class CsvRowWalk
{
public:
    explicit CsvRowWalk(QChar separator)
        : m_separator(separator)
    {
    }

    // False when a line that goes on a quoted field closes it before the field's end:
    // the quote that opened it was a stray one.
    bool feed(QStringView line, bool goesOn = false)
    {
        const qsizetype n = line.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = line.at(i);
            if (!m_quoted) {
                if (c == QLatin1Char('"')) {
                    m_quoted = true;
                    // Tells a field that opens with its quote from one where a quote turns up
                    // later, as in ab"c; only the first kind may run on to the next line.
                    m_quotedFromStart = !m_fieldBegun;
                    m_fieldBegun = true;
                } else if (c == m_separator) {
                    m_fields.append(m_current);
                    m_current.clear();
                    m_fieldBegun = false;
                } else {
                    m_current.append(c);
                    // Blanks count as a beginning too, so a field with a space before its quote
                    // cannot run over several lines.
                    m_fieldBegun = true;
                }
            } else if (c == QLatin1Char('"')) {
                // Inside quotes, "a ""b""" reads as a "b". Both quotes of a pair must stand on the
                // same line, since the walk sees one line at a time.
                if (i + 1 < n && line.at(i + 1) == QLatin1Char('"')) {
                    m_current.append(c);
                    ++i;
                } else {
                    // The test applies to the first closing quote of a continuation line. Once it
                    // has passed, goesOn is cleared and the fields after it follow the looser
                    // rules, where text behind a closing quote is kept.
                    if (goesOn && i + 1 < n && line.at(i + 1) != m_separator) {
                        return false;
                    }
                    m_quoted = false;
                    goesOn = false;
                }
            } else {
                m_current.append(c);
            }
        }
        return true;
    }

    // The line feed was removed when the line was read, so the caller puts one back between two
    // lines of a quoted field.
    void lineBreak() { m_current.append(QLatin1Char('\n')); }
    bool quoted() const { return m_quoted; }
    // A quoted field still open that began with its quote: it may go on over the
    // next lines.
    bool mayGoOn() const { return m_quoted && m_quotedFromStart; }
    // Measures the current field only, not the fields already closed.
    qsizetype size() const { return m_current.size(); }

    // The last field has no separator behind it and is added here: "a," gives two fields and an
    // empty line one. The fields are moved out, so the walk must not be used afterwards.
    QStringList finish()
    {
        m_fields.append(m_current);
        return std::move(m_fields);
    }

private:
    QChar m_separator;
    QStringList m_fields;
    QString m_current;
    bool m_quoted = false;
    bool m_quotedFromStart = false;
    bool m_fieldBegun = false;
};

// The longest quoted field read over several lines, in characters: beyond it the
// opening quote counts as a stray one, so that a quote left open never holds the
// rest of a large file in memory.
constexpr qsizetype csvQuotedFieldLimit = qsizetype(1) << 20;

} // namespace

QStringList parseCSVRow(QStringView line, QChar separator)
{
    CsvRowWalk walk(separator);
    // A single line is all there is, so a quote left open is not reported: the rest of the line
    // becomes the last field. The header is read this way and cannot run over several lines.
    walk.feed(line);
    return walk.finish();
}

std::optional<QString> field(const QStringList& headers, const QStringList& row, const QString& name)
{
    // Looks the name up at each call; the Reader finds its positions once instead.
    return CsvColumns::at(row, headers.indexOf(name));
}

std::optional<qint64> integer(const QString& text)
{
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
        start = 1;
    }
    // Catches both the empty text and a lone sign.
    if (start == text.size()) {
        return std::nullopt;
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    // With the characters already checked, overflow is what remains to be refused:
    // 9223372036854775808 is one too many and gives none.
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<ImportCourse> parseCourseRow(const QStringList& headers, const QStringList& values)
{
    // Finds the column positions again for each row, which suits single rows rather than a whole
    // file.
    return CsvCourseColumns(CsvColumns(headers)).read(values);
}

namespace {

// One line of the file, decoded, without its line feed nor the carriage returns at
// its ends, with its number (from 1).
struct CsvLine
{
    QString text;
    qsizetype number = 0;
};

// A row: its fields and its first line; no fields when a quote stayed open.
struct CsvRow
{
    QStringList fields;
    qsizetype line = 0;
    bool unclosedQuote = false;
};

} // namespace

// The reading state shared by the constructor and next. takeLine feeds takeRow, which joins lines
// into a row, and keep files the record made from it.
struct Reader::Impl
{
    enum class Kind {
        Students,
        Courses,
        TeachingUnits,
        Teachers,
    };

    explicit Impl(QIODevice& source)
        : device(source)
    {
    }

    std::optional<CsvLine> takeLine()
    {
        // Lines given back come before the device, to keep the file's order. They are already
        // decoded and numbered, so the line counter does not move.
        if (!givenBack.empty()) {
            CsvLine line = std::move(givenBack.front());
            givenBack.pop_front();
            return line;
        }
        if (device.atEnd()) {
            return std::nullopt;
        }
        QByteArray bytes = device.readLine();
        // A read that brings nothing at the end of the device is not a line and must not be
        // counted.
        if (bytes.isEmpty() && device.atEnd()) {
            return std::nullopt;
        }
        ++lineNumber;
        if (bytes.endsWith('\n')) {
            bytes.chop(1);
        }
        // Checked before decoding, because fromUtf8 would quietly put replacement characters in
        // place of bad bytes. The error ends the whole reading, unlike a bad row, which is merely
        // noted.
        if (const qsizetype bad = csvFirstBadByte(bytes); bad >= 0) {
            throw ImportError(
                ImportError::Kind::InvalidEncoding, ImportError::placeText(lineNumber, csvColumnOf(bytes, bad)));
        }
        QString text = QString::fromUtf8(bytes);
        // A byte order mark left in place would become part of the first column's name and hide
        // that column from the lookups.
        if (lineNumber == 1 && text.startsWith(QChar(0xFEFF))) {
            text.remove(0, 1);
        }
        qsizetype start = 0;
        qsizetype end = text.size();
        // Turns "\r\n" endings into plain ones, so a quoted field over several lines holds "\n"
        // alone between them.
        while (start < end && text.at(start) == QLatin1Char('\r')) {
            ++start;
        }
        while (end > start && text.at(end - 1) == QLatin1Char('\r')) {
            --end;
        }
        if (start > 0 || end < text.size()) {
            text = text.sliced(start, end - start);
        }
        return CsvLine { std::move(text), lineNumber };
    }

    // The next row, empty lines passed over; none at the end of the file.
    std::optional<CsvRow> takeRow()
    {
        std::optional<CsvLine> first;
        do {
            first = takeLine();
        } while (first && first->text.isEmpty());
        if (!first) {
            return std::nullopt;
        }
        CsvRowWalk walk(separator);
        walk.feed(first->text);
        QList<CsvLine> taken;
        bool closed = true;
        while (walk.mayGoOn()) {
            std::optional<CsvLine> next = takeLine();
            if (!next) {
                closed = false;
                break;
            }
            // Copied rather than moved: the text is still fed below, and the kept line must be
            // whole if it is given back.
            taken.append(*next);
            walk.lineBreak();
            // The size is tested before the line is fed, and the line counts in full even if the
            // field would close early in it.
            if (walk.size() + next->text.size() > csvQuotedFieldLimit || !walk.feed(next->text, true)) {
                closed = false;
                break;
            }
        }
        // The second test catches a quote opened in the middle of a field, which ends the loop
        // above without clearing closed.
        if (!closed || walk.quoted()) {
            // The lines read in search of the closing quote are rows of their own.
            for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
                // Walked backwards and pushed to the front, so the lines come out in their first
                // order, ahead of those still waiting.
                givenBack.push_front(std::move(*it));
            }
            // The first line alone is given up and not put back, so each call moves forward even
            // when quotes stay open again and again.
            return CsvRow { {}, first->number, true };
        }
        return CsvRow { walk.finish(), first->number, false };
    }

    template <typename Record>
    void keep(std::optional<Record> record, qsizetype line, QList<Record>& list, Reading& into)
    {
        // No record means a required value was missing: the line number is noted. A record beyond
        // the limits is noted with the reason, and the rest join the list of their kind.
        if (!record) {
            into.skippedLines.append(line);
        } else if (const std::optional<QString> refused = ImportLimits::refusal(*record)) {
            into.refusedLines.append(*refused + QStringLiteral(", ligne ") + QString::number(line));
        } else {
            list.append(std::move(*record));
        }
    }

    // Not owned: the device must stay open and outlive the reader.
    QIODevice& device;
    // Counts the lines taken from the device, empty ones included, so that the numbers reported
    // match those of a text editor.
    qsizetype lineNumber = 0;
    std::deque<CsvLine> givenBack;
    QChar separator = QLatin1Char(',');
    Kind kind = Kind::Teachers;
    // Read ahead by the constructor and handed out by the first call of next.
    std::optional<CsvRow> firstRow;
    // Only the positions of the file's own kind are filled in; the kind tells next which to use.
    std::optional<CsvStudentColumns> students;
    std::optional<CsvCourseColumns> courses;
    qsizetype unitCode = -1, unitName = -1, unitLevel = -1, unitBranch = -1;
    qsizetype teacherFirst = -1, teacherLast = -1, teacherEmail = -1;
};

Reader::Reader(QIODevice& device)
    : d(std::make_unique<Impl>(device))
{
    std::optional<CsvLine> header;
    do {
        header = d->takeLine();
    } while (header && header->text.isEmpty());
    // Lines without any character before the header are passed over; a file with nothing else is
    // empty.
    if (!header) {
        throw ImportError(ImportError::Kind::EmptyFile);
    }
    // Must be set before the first row is taken, since takeRow splits with it.
    d->separator = csvSeparator(header->text);
    const QStringList headers = parseCSVRow(header->text, d->separator);
    // Taken before the columns are examined: a file with a header alone is reported as empty,
    // whatever its columns.
    d->firstRow = d->takeRow();
    if (!d->firstRow) {
        throw ImportError(ImportError::Kind::EmptyFile);
    }
    const CsvColumns columns(headers);
    // The first telltale column found decides the kind, so the order matters when a header holds
    // several. A course file needs the teaching_unit_code column even if its values are blank. A
    // header split with the wrong separator usually matches none, falls through to the teachers
    // and is refused there for its missing columns.
    if (headers.contains(QStringLiteral("internal_code"))) {
        csvRequireColumns(headers, { "internal_code", "last_name", "first_name" });
        d->kind = Impl::Kind::Students;
        d->students.emplace(columns);
    } else if (headers.contains(QStringLiteral("teaching_unit_code"))) {
        csvRequireColumns(headers, { "code", "name", "type", "color" });
        d->kind = Impl::Kind::Courses;
        d->courses.emplace(columns);
    } else if (headers.contains(QStringLiteral("study_level"))) {
        csvRequireColumns(headers, { "code", "name" });
        d->kind = Impl::Kind::TeachingUnits;
        d->unitCode = columns.indexOf(QStringLiteral("code"));
        d->unitName = columns.indexOf(QStringLiteral("name"));
        // The level and the branch are optional: at -1 they read as none in each unit.
        d->unitLevel = columns.indexOf(QStringLiteral("study_level"));
        d->unitBranch = columns.indexOf(QStringLiteral("branch"));
    } else {
        csvRequireColumns(headers, { "first_name", "last_name" });
        d->kind = Impl::Kind::Teachers;
        d->teacherFirst = columns.indexOf(QStringLiteral("first_name"));
        d->teacherLast = columns.indexOf(QStringLiteral("last_name"));
        d->teacherEmail = columns.indexOf(QStringLiteral("email"));
    }
}

// Defined here, where Impl is complete, as destroying the owned object requires.
Reader::~Reader() = default;

// True means that a row was consumed, even if it was skipped or refused; false means the end of
// the file. Results are added to the caller's object, which may gather many rows.
bool Reader::next(Reading& into)
{
    // Empties the row held back by the constructor, so that it is handed out once.
    std::optional<CsvRow> row = std::exchange(d->firstRow, std::nullopt);
    if (!row) {
        row = d->takeRow();
    }
    if (!row) {
        return false;
    }
    if (row->unclosedQuote) {
        // The row has no fields to read, but the reading goes on with the line after it.
        into.refusedLines.append(QStringLiteral("guillemet non fermé, ligne ") + QString::number(row->line));
        return true;
    }
    const QStringList& fields = row->fields;
    ImportPayload& payload = into.payload;
    switch (d->kind) {
    case Impl::Kind::Students:
        d->keep(d->students->read(fields), row->line, payload.students, into);
        break;
    case Impl::Kind::Courses:
        d->keep(d->courses->read(fields), row->line, payload.courses, into);
        break;
    case Impl::Kind::TeachingUnits: {
        std::optional<ImportTeachingUnit> unit;
        auto codeValue = CsvColumns::at(fields, d->unitCode);
        auto nameValue = CsvColumns::at(fields, d->unitName);
        // The unit stays empty without both values, and keep then notes the line as skipped.
        if (codeValue && nameValue) {
            unit = ImportTeachingUnit { *codeValue,
                *nameValue,
                CsvColumns::at(fields, d->unitLevel),
                csvInteger(CsvColumns::at(fields, d->unitBranch)) };
        }
        d->keep(std::move(unit), row->line, payload.teachingUnits, into);
        break;
    }
    case Impl::Kind::Teachers: {
        std::optional<ImportTeacher> teacher;
        auto firstValue = CsvColumns::at(fields, d->teacherFirst);
        auto lastValue = CsvColumns::at(fields, d->teacherLast);
        // An e-mail address is optional; the two names are not.
        if (firstValue && lastValue) {
            teacher = ImportTeacher { *firstValue, *lastValue, CsvColumns::at(fields, d->teacherEmail) };
        }
        d->keep(std::move(teacher), row->line, payload.teachers, into);
        break;
    }
    }
    return true;
}

Survey survey(QIODevice& device)
{
    Reader reader(device);
    Survey out;
    Reading part;
    // Adds up the records gathered since the last call, then frees them. The skipped and refused
    // lines stay in part until the end.
    const auto count = [&out, &part]() {
        out.teachingUnits += part.payload.teachingUnits.size();
        out.teachers += part.payload.teachers.size();
        out.courses += part.payload.courses.size();
        out.students += part.payload.students.size();
        part.payload = {};
    };
    for (qsizetype rows = 1; reader.next(part); ++rows) {
        // Emptying the records every 1024 rows keeps the memory small for a large file. With 2500
        // rows it happens after 1024 and 2048, and the last 452 are counted behind the loop.
        if (rows % 1024 == 0) {
            count();
        }
    }
    count();
    out.skippedLines = std::move(part.skippedLines);
    out.refusedLines = std::move(part.refusedLines);
    return out;
}

Reading read(QIODevice& device)
{
    Reader reader(device);
    Reading out;
    // The body is empty because next adds each row to out itself.
    while (reader.next(out)) { }
    return out;
}

Reading read(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Goes through the device version, so bytes and files follow the same rules and throw the same
    // errors.
    return read(buffer);
}

ImportPayload parseCSV(const QByteArray& bytes)
{
    // Keeps the records alone: the skipped and refused lines are dropped, so a caller who must
    // report them needs read.
    return read(bytes).payload;
}

} // namespace ImportCsv
