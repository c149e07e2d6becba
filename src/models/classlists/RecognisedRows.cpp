#include "models/classlists/RecognisedRows.h"

#include <algorithm>

#include <QHash>
#include <QStringList>

#include "models/classlists/SecretariatList.h"

namespace RecognisedRows {

namespace {

bool isCapital(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool allCapitals(const QString& text)
{
    for (const QChar c : text) {
        if (!isCapital(c)) {
            return false;
        }
    }
    return !text.isEmpty();
}

bool takes(const QString& code, const CodeShape& shape)
{
    return CodeShape::of(shape.fitted(code)) == shape;
}

// A code and the letters recognition ran into it from the name, when `code` is a
// code of the shape followed by capitals; none otherwise.
std::optional<std::pair<QString, QString>> codeAndTail(const QString& compact, const CodeShape& shape)
{
    const qsizetype length = shape.letters + shape.digits;
    if (compact.size() <= length || !takes(compact.left(length), shape) || !allCapitals(compact.mid(length))) {
        return std::nullopt;
    }
    return std::make_pair(compact.left(length), compact.mid(length));
}

// The shape of a code, or of the code before the letters that follow it.
std::optional<CodeShape> leadingShape(const QString& code)
{
    if (const auto shape = CodeShape::of(code)) {
        return shape;
    }
    qsizetype end = code.size();
    while (end > 0 && isCapital(code.at(end - 1))) {
        --end;
    }
    return end < code.size() ? CodeShape::of(code.left(end)) : std::nullopt;
}

// The capitals A to Z of a name, accents taken off ("N'DIAYE" gives NDIAYE), or, with
// `dropAccented`, without the accented letters that a reading in plain capitals cannot
// give ("LEFÈVRE" gives LEFVRE).
QString plainCapitals(const QString& name, bool dropAccented)
{
    QString out;
    for (const QChar c : dropAccented ? name.toUpper() : name.toUpper().normalized(QString::NormalizationForm_D)) {
        if (isCapital(c)) {
            out += c;
        }
    }
    return out;
}

// Whether the letters cut from a code are the surname's own beginning read a second
// time (with the letters that follow it: "MOREAUJ" for MOREAU Jade, "LEFVRE" for
// LEFÈVRE, "NDIAYE" for N'DIAYE): they begin with the same two letters, or the one
// letter cut is the surname's first.
bool rereadsSurname(const QString& tail, const QString& surname)
{
    const qsizetype needed = std::min<qsizetype>(2, tail.size());
    for (const bool dropAccented : { false, true }) {
        const QString printed = plainCapitals(surname, dropAccented);
        if (printed.size() >= needed && tail.left(needed) == printed.left(needed)) {
            return true;
        }
    }
    return false;
}

// The surname and the rest of a row's names, the letters cut from its code first,
// unless the surname read after them already holds them.
void joinTail(QString& surname, const QString& tail)
{
    if (tail.isEmpty() || rereadsSurname(tail, surname)) {
        return;
    }
    surname = surname.isEmpty() ? tail : tail + QLatin1Char(' ') + surname;
}

// A word as a code may stand in it: the marks recognition put inside or after it
// ("ALBO0!1", "CHAO?22", "GR2604,") taken out, when what stays is letters and digits.
QString codeWord(const QString& token)
{
    QString out;
    for (const QChar c : token) {
        if (c.isLetterOrNumber()) {
            out += c;
        } else if (!c.isPunct() && !c.isSymbol()) {
            return token;
        }
    }
    return out;
}

bool isDash(const QString& token)
{
    static const QStringList dashes { QStringLiteral("-"),
        QStringLiteral("–"),
        QStringLiteral("—"),
        QStringLiteral("--"),
        QStringLiteral("="),
        QStringLiteral("~"),
        QStringLiteral("_") };
    return dashes.contains(token);
}

std::optional<int> numberOf(const QString& token)
{
    if (token.isEmpty() || token.size() > 7) {
        return std::nullopt;
    }
    for (const QChar c : token) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    const int value = token.toInt();
    return value >= 1 ? std::optional<int>(value) : std::nullopt;
}

} // namespace

std::optional<CodeShape> shapeOf(const QList<ListRecord>& records)
{
    QStringList codes;
    codes.reserve(records.size());
    for (const ListRecord& r : records) {
        QString compact = r.code;
        compact.remove(QLatin1Char(' '));
        // Letters after a code count as the name's beginning only when there are two or
        // more and the surname begins with them: codes that end in letters ("AB12CD",
        // "GR261A") stay whole.
        const auto shape = leadingShape(compact);
        const QString tail = shape ? compact.mid(shape->letters + shape->digits) : QString();
        codes.append(
            tail.size() >= 2 && r.surname.startsWith(tail) ? compact.left(compact.size() - tail.size()) : compact);
    }
    return CodeShape::dominant(codes, 2, 4);
}

void endCode(ListRecord& record, const std::optional<CodeShape>& shape)
{
    QString compact = record.code;
    compact.remove(QLatin1Char(' '));
    std::optional<std::pair<QString, QString>> split;
    if (shape) {
        split = codeAndTail(compact, *shape);
    } else if (const auto leading = leadingShape(compact); leading && !CodeShape::of(compact)) {
        const qsizetype length = leading->letters + leading->digits;
        const QString tail = compact.mid(length);
        if (length >= 4 && tail.size() >= 2 && record.surname.startsWith(tail)) {
            split = std::make_pair(compact.left(length), tail);
        }
    }
    if (!split) {
        return;
    }
    record.code = split->first;
    joinTail(record.surname, split->second);
}

std::optional<ListRecord> looseRow(const QString& cleaned, const CodeShape& shape)
{
    QString text = cleaned;
    text.replace(QLatin1Char('|'), QLatin1Char(' '));
    const QStringList tokens = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ListRecord record;
    qsizetype i = 0;
    while (i < tokens.size()) {
        if (const auto number = numberOf(tokens.at(i))) {
            record.number = number;
            ++i;
            continue;
        }
        break;
    }
    const auto codeAt = [&tokens, &shape](qsizetype at) -> std::optional<std::pair<QString, QString>> {
        if (at >= tokens.size()) {
            return std::nullopt;
        }
        const QString token = codeWord(tokens.at(at));
        if (token.size() == shape.letters + shape.digits && takes(token, shape)) {
            return std::make_pair(shape.fitted(token), QString());
        }
        return codeAndTail(token, shape);
    };
    std::optional<std::pair<QString, QString>> code = codeAt(i);
    // A row number misread as a short word stands before the code.
    if (!code && i < tokens.size() && tokens.at(i).size() <= 3) {
        code = codeAt(++i);
    }
    if (!code) {
        return std::nullopt;
    }
    QStringList names = tokens.mid(i + 1);
    while (!names.isEmpty() && isDash(names.first())) {
        names.removeFirst();
    }
    if (!names.isEmpty()) {
        while (!names.first().isEmpty() && isDash(names.first().left(1))) {
            names.first().remove(0, 1);
        }
        if (names.first().isEmpty()) {
            names.removeFirst();
        }
    }
    if (names.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype end = std::max<qsizetype>(1, ListRecords::surnameEnd(names));
    record.code = SecretariatList::normalizedCode(code->first);
    record.surname = names.mid(0, end).join(QLatin1Char(' '));
    joinTail(record.surname, code->second);
    record.rest = names.mid(end);
    record.raw = cleaned;
    return record;
}

bool holdsCode(const QString& cleaned)
{
    QString text = cleaned;
    text.replace(QLatin1Char('|'), QLatin1Char(' '));
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString token = codeWord(word);
        if (token.size() < 4) {
            continue;
        }
        bool letter = false;
        bool digit = false;
        bool other = false;
        for (const QChar c : token) {
            letter = letter || isCapital(c);
            digit = digit || (c >= u'0' && c <= u'9');
            other = other || !(isCapital(c) || (c >= u'0' && c <= u'9'));
        }
        if (letter && digit && !other) {
            return true;
        }
    }
    return false;
}

bool holdsCode(const QString& cleaned, const CodeShape& shape)
{
    QString text = cleaned;
    text.replace(QLatin1Char('|'), QLatin1Char(' '));
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString token = codeWord(word);
        if (token.size() == shape.letters + shape.digits && takes(token, shape)) {
            return true;
        }
    }
    return false;
}

} // namespace RecognisedRows
