#include "models/classlists/SecretariatList.h"

#include <algorithm>

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "models/classlists/CodeShape.h"
#include "models/classlists/ColumnHeadings.h"
#include "models/classlists/ListRecords.h"
#include "models/classlists/RecognisedRows.h"

namespace {

// The three patterns, with Unicode classes for \d, \s and \b.
const QRegularExpression& rowPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:(\\d{1,7})\\s+)?([A-Z0-9][A-Z0-9 ]{1,9}?)\\s+[-\u2013]\\s+(.+)$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& headingPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Z]{1,3})([1-3])([A-H])?\\s+[-\u2013]\\s+(.+)$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& yearPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\b(\\d{4})\\s*-\\s*(\\d{4})\\b"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The captured texts of the first match, none for a group that took no part.
std::optional<QList<std::optional<QString>>> groups(const QRegularExpression& pattern, const QString& text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QList<std::optional<QString>> out;
    for (int i = 1; i <= pattern.captureCount(); ++i) {
        if (match.capturedStart(i) < 0) {
            out.append(std::nullopt);
        } else {
            out.append(match.captured(i));
        }
    }
    return out;
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

QString trimmed(const QString& text, bool lineBreaksToo)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto drop = [lineBreaksToo](QChar c) { return isSpaceOrTab(c) || (lineBreaksToo && isLineBreak(c)); };
    while (begin < end && drop(text.at(begin))) {
        ++begin;
    }
    while (end > begin && drop(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QStringList spaceTokens(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

std::optional<QString> firstYear(const QString& text)
{
    const auto found = groups(yearPattern(), text);
    if (!found || !(*found)[0] || !(*found)[1]) {
        return std::nullopt;
    }
    bool ok1 = false;
    bool ok2 = false;
    const int first = (*found)[0]->toInt(&ok1);
    const int second = (*found)[1]->toInt(&ok2);
    if (!ok1 || !ok2 || second != first + 1) {
        return std::nullopt;
    }
    return QString::number(first) + QLatin1Char('-') + QString::number(second);
}

struct RowParts
{
    std::optional<int> number;
    QString code;
    QString surname;
    QStringList rest;
};

// What one fragment reads as: no row, a line of column headings, or a row.
struct RowReading
{
    bool headings = false;
    std::optional<RowParts> row;
};

RowReading rowIn(const QString& fragment)
{
    const auto found = groups(rowPattern(), fragment);
    if (!found || !(*found)[1] || !(*found)[2]) {
        return {};
    }
    const QString code = *(*found)[1];
    QString compact = code;
    compact.remove(QLatin1Char(' '));
    if (compact.size() < 4) {
        return {};
    }
    bool codeLike = false;
    for (const QChar c : compact) {
        if (c.isDigit() || c == u'O' || c == u'I') {
            codeLike = true;
            break;
        }
    }
    if (!codeLike) {
        return {};
    }
    const QStringList tokens = spaceTokens(*(*found)[2]);
    if (ColumnHeadings::areHeadings(compact, tokens)) {
        return RowReading { true, std::nullopt };
    }
    const qsizetype end = ListRecords::surnameEnd(tokens);
    if (end == 0) {
        return {};
    }
    RowParts parts;
    if ((*found)[0]) {
        bool ok = false;
        const int n = (*found)[0]->toInt(&ok);
        // 0 numbers no row, as a number in a cell of its own.
        if (ok && n >= 1) {
            parts.number = n;
        }
    }
    parts.code = SecretariatList::normalizedCode(code);
    parts.surname = tokens.mid(0, end).join(QLatin1Char(' '));
    parts.rest = tokens.mid(end);
    return RowReading { false, parts };
}

struct HeadingParts
{
    int digit = 0;
    std::optional<QChar> letter;
    QString name;
};

std::optional<HeadingParts> headingIn(const QString& fragment)
{
    const auto found = groups(headingPattern(), fragment);
    if (!found || !(*found)[1] || !(*found)[3]) {
        return std::nullopt;
    }
    bool ok = false;
    const int digit = (*found)[1]->toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    HeadingParts parts;
    parts.digit = digit;
    if ((*found)[2] && !(*found)[2]->isEmpty()) {
        parts.letter = (*found)[2]->at(0);
    }
    parts.name = trimmed(*(*found)[3], false);
    return parts;
}

// A heading read by recognition, whose level and group are read as codes: one to three
// capitals, a digit 1-3, a group letter A-H, each read as what its place is due
// ("BACIA - Graphisme" is BAC1A). The heading comes back as it should have been read.
std::optional<std::pair<QString, HeadingParts>> headingFromCodes(
    const QString& token, const QString& dash, const QString& rest)
{
    for (qsizetype letters = 3; letters >= 1; --letters) {
        if (token.size() != letters + 1 && token.size() != letters + 2) {
            continue;
        }
        QString code;
        bool fits = true;
        for (qsizetype i = 0; i < letters && fits; ++i) {
            const std::optional<QChar> letter = CodeShape::asLetter(token.at(i));
            fits = letter.has_value();
            code += letter.value_or(QChar());
        }
        const std::optional<QChar> digit = CodeShape::asDigit(token.at(letters));
        if (!fits || !digit || *digit < u'1' || *digit > u'3') {
            continue;
        }
        code += *digit;
        HeadingParts parts;
        parts.digit = digit->digitValue();
        if (token.size() == letters + 2) {
            const std::optional<QChar> group = CodeShape::asLetter(token.at(letters + 1));
            if (!group || *group < u'A' || *group > u'H') {
                continue;
            }
            code += *group;
            parts.letter = *group;
        }
        parts.name = trimmed(rest, false);
        if (parts.name.isEmpty()) {
            return std::nullopt;
        }
        return std::make_pair(code + dash + rest, parts);
    }
    return std::nullopt;
}

// The same, recognition having read one character twice ("BACI1A"), or the heading's
// bold dash as an em dash or without the spaces around it ("BAC1A — Graphisme",
// "BAC1A-Graphisme"): such a dash comes back as " - ".
std::optional<std::pair<QString, HeadingParts>> headingReadAsCodes(const QString& fragment)
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Z0-9]{2,6})(\\s*[-\u2013\u2014]\\s*)(\\S.*)$"),
        QRegularExpression::UseUnicodePropertiesOption);
    const auto found = groups(pattern, fragment);
    if (!found || !(*found)[0] || !(*found)[1] || !(*found)[2]) {
        return std::nullopt;
    }
    QString dash = *(*found)[1];
    if (dash.contains(QChar(0x2014)) || !dash.startsWith(u' ') || !dash.endsWith(u' ')) {
        dash = QStringLiteral(" - ");
    }
    const QString read = *(*found)[0];
    for (const QString& token : QStringList(read) + CodeShape::withoutDoubled(read)) {
        if (auto heading = headingFromCodes(token, dash, *(*found)[2])) {
            return heading;
        }
    }
    return std::nullopt;
}

// A fragment that is a whole positive decimal integer, of any width a list's row
// numbers have.
std::optional<int> rowNumber(const QString& fragment)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(fragment).hasMatch()) {
        return std::nullopt;
    }
    QString digits = fragment;
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
        digits.remove(0, 1);
    }
    while (digits.size() > 1 && digits.startsWith(u'0')) {
        digits.remove(0, 1);
    }
    if (digits.size() > 7) {
        return std::nullopt;
    }
    const int value = digits.toInt() * (fragment.startsWith(u'-') ? -1 : 1);
    if (value < 1) {
        return std::nullopt;
    }
    return value;
}

QString cleanedLine(const QString& line)
{
    QString text = trimmed(line, true);
    qsizetype marks = 0;
    while (marks < text.size() && text.at(marks) == u'#') {
        ++marks;
    }
    return trimmed(text.mid(marks), false);
}

} // namespace

// Each row's error: a code present more than once, else an empty first name.
void SecretariatList::sayErrors(QList<Row>& rows)
{
    QHash<QString, int> codeCounts;
    for (const Row& r : rows) {
        ++codeCounts[r.code];
    }
    for (Row& r : rows) {
        r.error.reset();
        if (codeCounts.value(r.code) > 1) {
            r.error = duplicateCodeMessage();
        } else if (r.firstName.isEmpty()) {
            r.error = unreadableFirstNameMessage();
        }
    }
}

QString SecretariatList::duplicateCodeMessage()
{
    return QStringLiteral("Code présent plusieurs fois dans la liste");
}

QString SecretariatList::unreadableFirstNameMessage()
{
    return QStringLiteral("Prénom illisible");
}

QString SecretariatList::normalizedCode(const QString& code)
{
    const QString joined = spaceTokens(code.toUpper()).join(QLatin1Char(' '));
    if (joined.size() < 2) {
        return joined;
    }
    const auto readable
        = [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'O' || c == u'I' || c == u'L' || c == u'|'; };
    const qsizetype n = joined.size();
    if (!readable(joined.at(n - 2)) || !readable(joined.at(n - 1))) {
        return joined;
    }
    QString out = joined;
    for (qsizetype i = n - 2; i < n; ++i) {
        const QChar c = out.at(i);
        if (c == u'O') {
            out[i] = u'0';
        } else if (c == u'I' || c == u'L' || c == u'|') {
            out[i] = u'1';
        }
    }
    return out;
}

QString SecretariatList::foldedCode(const QString& code)
{
    QString out = code.toUpper();
    out.remove(QLatin1Char(' '));
    for (QChar& c : out) {
        switch (c.unicode()) {
        case u'O':
            c = u'0';
            break;
        case u'I':
        case u'L':
            c = u'1';
            break;
        case u'S':
            c = u'5';
            break;
        case u'B':
            c = u'8';
            break;
        default:
            break;
        }
    }
    return out;
}

QString SecretariatList::titleCasedSurname(const QString& surname)
{
    QString out;
    out.reserve(surname.size());
    bool afterLetter = false;
    for (const char32_t c : surname.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        const bool letter = QChar::isLetter(c);
        if (letter) {
            out += afterLetter ? one.toLower() : one.toUpper();
        } else {
            out += one;
        }
        afterLetter = letter;
    }
    return out;
}

SecretariatList SecretariatList::parse(const QStringList& lines, Source source)
{
    const bool recognised = source == Source::Recognised;
    SecretariatList list;
    QList<ListRecord> records;
    // Read by recognition: the lines that gave no row, nor the heading, nor column
    // headings, to be looked at again once the list's code shape is known.
    QList<std::pair<qsizetype, QString>> others;
    // Read by recognition: the column headings and the later pages' headings, said
    // among the lines left out only when they hold a code of the list's shape.
    QList<std::pair<qsizetype, QString>> asides;
    // Read by recognition: the rows found in a line's later cells, after its first row.
    QList<ListRecord> laterRows;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString cleaned = cleanedLine(lines.at(index));
        if (cleaned.isEmpty()) {
            continue;
        }
        if (!list.yearLabel) {
            list.yearLabel = firstYear(cleaned);
        }
        QStringList fragments;
        for (const QString& piece : cleaned.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            const QString fragment = trimmed(piece, false);
            if (!fragment.isEmpty()) {
                fragments.append(fragment);
            }
        }
        std::optional<int> pending;
        bool gaveRow = false;
        bool headings = false;
        for (qsizetype f = 0; f < fragments.size(); ++f) {
            const QString& fragment = fragments.at(f);
            if (const auto number = rowNumber(fragment)) {
                pending = number;
                continue;
            }
            const RowReading reading = rowIn(fragment);
            headings = headings || reading.headings;
            if (const auto& parts = reading.row) {
                ListRecord record;
                record.number = parts->number ? parts->number : pending;
                record.code = parts->code;
                record.surname = parts->surname;
                record.rest = parts->rest;
                record.raw = cleaned;
                record.line = index;
                if (f + 1 < fragments.size()) {
                    record.lastCellWord
                        = spaceTokens(fragments.last()).isEmpty() ? QString() : spaceTokens(fragments.last()).last();
                }
                // Recognition may put two printed rows on one line: a later cell that is
                // a row of its own is read too, when its code takes the list's shape. In
                // text as written, the row's line ends it.
                if (gaveRow) {
                    laterRows.append(std::move(record));
                } else {
                    records.append(std::move(record));
                }
                gaveRow = true;
                if (!recognised) {
                    break;
                }
                pending.reset();
            }
        }
        if (gaveRow) {
            continue;
        }
        if (headings) {
            // Column headings, unless recognition put a student's code among them.
            if (recognised) {
                asides.append({ index, cleaned });
            }
            continue;
        }
        // The heading of a later page is the same list's: no row, and nothing left out.
        if (list.heading && !fragments.isEmpty()
            && (headingIn(fragments.first()) || (recognised && headingReadAsCodes(fragments.first())))) {
            if (recognised) {
                asides.append({ index, cleaned });
            }
            continue;
        }
        if (!list.heading && !fragments.isEmpty()) {
            if (const auto found = headingIn(fragments.first())) {
                list.heading = fragments.first();
                list.headingName = found->name;
                list.levelDigit = found->digit;
                list.groupLetter = found->letter;
                continue;
            }
            if (recognised) {
                if (const auto read = headingReadAsCodes(fragments.first())) {
                    list.heading = read->first;
                    list.headingName = read->second.name;
                    list.levelDigit = read->second.digit;
                    list.groupLetter = read->second.letter;
                    continue;
                }
            }
        }
        if (recognised) {
            others.append({ index, cleaned });
        }
    }

    if (recognised) {
        // The list's code shape, from the codes as read; then each code ends where its
        // names begin, takes that shape, and a line that holds a code of that shape but
        // was not read as a row is one. A recognised line is no row only when it holds no
        // student code, is the heading, column headings or the footer; the lines left out
        // that hold something like a code are said.
        const std::optional<CodeShape> readShape = RecognisedRows::shapeOf(records);
        QList<ListRecord> kept;
        kept.reserve(records.size());
        for (ListRecord& r : records) {
            // A heading in capitals ("BAC1A - GRAPHISME") has a row's form, and no first name.
            if (!list.heading && r.rest.isEmpty()
                && (!readShape || CodeShape::of(readShape->fitted(r.code)) != readShape)) {
                const QString fragment = r.code + QStringLiteral(" - ") + (QStringList(r.surname) + r.rest).join(u' ');
                if (const auto read = headingReadAsCodes(fragment)) {
                    list.heading = read->first;
                    list.headingName = read->second.name;
                    list.levelDigit = read->second.digit;
                    list.groupLetter = read->second.letter;
                    continue;
                }
            }
            kept.append(std::move(r));
        }
        records = std::move(kept);
        const std::optional<CodeShape> shape = RecognisedRows::shapeOf(records);
        for (ListRecord& r : records) {
            RecognisedRows::endCode(r, shape);
        }
        for (ListRecord& r : laterRows) {
            RecognisedRows::endCode(r, shape);
            if (shape && CodeShape::of(shape->read(r.code)) == shape) {
                records.append(std::move(r));
            }
        }
        for (const auto& [index, cleaned] : others) {
            if (shape) {
                if (std::optional<ListRecord> loose = RecognisedRows::looseRow(cleaned, *shape)) {
                    loose->line = index;
                    records.append(std::move(*loose));
                    continue;
                }
            }
            if (RecognisedRows::holdsCode(cleaned)) {
                list.leftOut.append(cleaned);
            }
        }
        for (const auto& [index, cleaned] : asides) {
            if (shape && RecognisedRows::holdsCode(cleaned, *shape)) {
                list.leftOut.append(cleaned);
            }
        }
        std::stable_sort(
            records.begin(), records.end(), [](const ListRecord& a, const ListRecord& b) { return a.line < b.line; });
        if (shape) {
            QList<ListRecord> students;
            students.reserve(records.size());
            for (ListRecord& r : records) {
                const QString read = r.code;
                r.code = shape->read(r.code);
                if (r.code != read) {
                    r.codeAsRead = read;
                }
                r.codeOffShape = CodeShape::of(r.code) != shape;
                if (r.codeOffShape && ColumnHeadings::isFooter(r.code, QStringList(r.surname) + r.rest)) {
                    list.leftOut.append(r.raw);
                    continue;
                }
                students.append(std::move(r));
            }
            records = std::move(students);
        }
    }
    // Text as written keeps its codes as printed ("ABS123" among "AB1234" codes is
    // another student's code, not a misreading).

    ListRecords::repairNumbers(records);
    ListRecords::numberUnnumbered(records);
    if (recognised) {
        list.missingNumbers = ListRecords::missingNumbers(records);
    }
    const QList<int> columns = ListRecords::trailingColumns(records, recognised);
    list.rows.reserve(records.size());
    for (qsizetype position = 0; position < records.size(); ++position) {
        const ListRecord& r = records.at(position);
        Row out;
        out.index = r.number.value_or(int(position) + 1);
        out.code = r.code;
        out.lastName = titleCasedSurname(r.surname);
        out.firstName = r.rest.mid(0, r.rest.size() - columns.at(position)).join(QLatin1Char(' '));
        out.raw = r.raw;
        out.codeOffShape = r.codeOffShape;
        out.codeAsRead = r.codeAsRead;
        list.rows.append(out);
    }
    sayErrors(list.rows);
    return list;
}

SecretariatList SecretariatList::withRowCorrected(
    SecretariatList list, qsizetype position, const QString& code, const QString& lastName, const QString& firstName)
{
    if (position < 0 || position >= list.rows.size()) {
        return list;
    }
    Row& row = list.rows[position];
    row.code = normalizedCode(code);
    row.lastName = titleCasedSurname(spaceTokens(lastName).join(QLatin1Char(' ')));
    row.firstName = spaceTokens(firstName).join(QLatin1Char(' '));
    row.codeOffShape = false;
    row.codeAsRead.reset();
    sayErrors(list.rows);
    return list;
}
