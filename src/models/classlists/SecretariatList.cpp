#include "models/classlists/SecretariatList.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "models/classlists/CodeShape.h"

namespace {

// The three patterns, with Unicode classes for \d, \s and \b.
const QRegularExpression& rowPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:(\\d{1,3})\\s+)?([A-Z0-9][A-Z0-9 ]{1,9}?)\\s+[-\u2013]\\s+(.+)$"),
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

bool hasLetter(const QString& token)
{
    for (const char32_t c : token.toUcs4()) {
        if (QChar::isLetter(c)) {
            return true;
        }
    }
    return false;
}

bool hasLower(const QString& token)
{
    for (const char32_t c : token.toUcs4()) {
        if (QChar::isLower(c)) {
            return true;
        }
    }
    return false;
}

// A word as a column label compares: letters only, lower-cased, without accents.
QString wordKey(const QString& word)
{
    QString out;
    for (const QChar c : word.normalized(QString::NormalizationForm_D)) {
        if (c.isLetter()) {
            out += c.toLower();
        }
    }
    return out;
}

bool isColumnLabel(const QString& word)
{
    static const QSet<QString> labels { QStringLiteral("matricule"),
        QStringLiteral("matricules"),
        QStringLiteral("code"),
        QStringLiteral("codes"),
        QStringLiteral("identifiant"),
        QStringLiteral("id"),
        QStringLiteral("numero"),
        QStringLiteral("num"),
        QStringLiteral("no"),
        QStringLiteral("n"),
        QStringLiteral("nom"),
        QStringLiteral("noms"),
        QStringLiteral("prenom"),
        QStringLiteral("prenoms"),
        QStringLiteral("opt"),
        QStringLiteral("option"),
        QStringLiteral("options"),
        QStringLiteral("classe"),
        QStringLiteral("groupe"),
        QStringLiteral("promotion"),
        QStringLiteral("promo"),
        QStringLiteral("etudiant"),
        QStringLiteral("etudiants"),
        QStringLiteral("etudiante"),
        QStringLiteral("eleve"),
        QStringLiteral("eleves"),
        QStringLiteral("sexe"),
        QStringLiteral("genre"),
        QStringLiteral("naissance"),
        QStringLiteral("inscription"),
        QStringLiteral("remarque"),
        QStringLiteral("remarques"),
        QStringLiteral("signature"),
        QStringLiteral("statut") };
    const QString key = wordKey(word);
    return !key.isEmpty() && labels.contains(key);
}

// The code read as letters: recognition may have put a digit for a look-alike letter.
QString asLetters(const QString& code)
{
    QString out;
    for (const QChar c : code) {
        const std::optional<QChar> letter = CodeShape::asLetter(c);
        out += letter ? *letter : c;
    }
    return out;
}

// A line of column headings ("MATRICULE - NOM Prénom Opt.", "CODE - NOM PRÉNOM"): its
// "code" is a column's label, or it has no digit and two of its words are labels.
bool isColumnHeadings(const QString& code, const QStringList& words)
{
    if (isColumnLabel(asLetters(code))) {
        return true;
    }
    for (const QChar c : code) {
        if (c.isDigit()) {
            return false;
        }
    }
    int labels = 0;
    for (const QString& word : words) {
        labels += isColumnLabel(word);
    }
    return labels >= 2;
}

std::optional<RowParts> rowIn(const QString& fragment)
{
    const auto found = groups(rowPattern(), fragment);
    if (!found || !(*found)[1] || !(*found)[2]) {
        return std::nullopt;
    }
    const QString code = *(*found)[1];
    QString compact = code;
    compact.remove(QLatin1Char(' '));
    if (compact.size() < 4) {
        return std::nullopt;
    }
    bool codeLike = false;
    for (const QChar c : compact) {
        if (c.isDigit() || c == u'O' || c == u'I') {
            codeLike = true;
            break;
        }
    }
    if (!codeLike) {
        return std::nullopt;
    }
    const QStringList tokens = spaceTokens(*(*found)[2]);
    qsizetype end = tokens.size();
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!hasLetter(tokens[i]) || hasLower(tokens[i])) {
            end = i;
            break;
        }
    }
    if (end == 0 || isColumnHeadings(compact, tokens)) {
        return std::nullopt;
    }
    RowParts parts;
    if ((*found)[0]) {
        bool ok = false;
        const int n = (*found)[0]->toInt(&ok);
        if (ok) {
            parts.number = n;
        }
    }
    parts.code = SecretariatList::normalizedCode(code);
    parts.surname = tokens.mid(0, end).join(QLatin1Char(' '));
    parts.rest = tokens.mid(end);
    return parts;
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
std::optional<std::pair<QString, HeadingParts>> headingReadAsCodes(const QString& fragment)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Z0-9]{2,5})(\\s+[-\u2013]\\s+)(.+)$"), QRegularExpression::UseUnicodePropertiesOption);
    const auto found = groups(pattern, fragment);
    if (!found || !(*found)[0] || !(*found)[1] || !(*found)[2]) {
        return std::nullopt;
    }
    const QString token = *(*found)[0];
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
        parts.name = trimmed(*(*found)[2], false);
        if (parts.name.isEmpty()) {
            return std::nullopt;
        }
        return std::make_pair(code + *(*found)[1] + *(*found)[2], parts);
    }
    return std::nullopt;
}

// A fragment that is a whole decimal integer from 1 to 999.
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
    if (digits.size() > 3) {
        return std::nullopt;
    }
    const int value = digits.toInt() * (fragment.startsWith(u'-') ? -1 : 1);
    if (value < 1 || value > 999) {
        return std::nullopt;
    }
    return value;
}

struct Raw
{
    std::optional<int> number;
    QString code;
    QString surname;
    QStringList rest;
    QString raw;
};

QString cleanedLine(const QString& line)
{
    QString text = trimmed(line, true);
    qsizetype marks = 0;
    while (marks < text.size() && text.at(marks) == u'#') {
        ++marks;
    }
    return trimmed(text.mid(marks), false);
}

// A trailing token as recognition may vary it: upper-cased, with O read as 0 and I,
// L and | as 1 ("Al" and "AI" alike).
QString tokenKey(const QString& token)
{
    QString out = token.toUpper();
    for (QChar& c : out) {
        if (c == u'O') {
            c = u'0';
        } else if (c == u'I' || c == u'L' || c == u'|') {
            c = u'1';
        }
    }
    return out;
}

bool isColumnValue(const QString& token)
{
    bool letterOrDigit = false;
    for (const QChar c : token) {
        if (c.isLower()) {
            return false;
        }
        letterOrDigit = letterOrDigit || c.isLetterOrNumber();
    }
    return letterOrDigit;
}

// How many trailing tokens of each record's rest belong to a column repeated on the
// rows (an option's code, a group), from the last token backwards. A place is taken
// off when every record has the same token there (and keeps one more), or when most
// records have there a token of capitals or digits, alike once look-alikes are
// folded: then every record whose token there is that one, or a look-alike of it,
// loses it, so long as one token of its rest stays. A record whose token differs (a
// missing option) keeps its tokens from that place on.
QList<int> trailingColumns(const QList<Raw>& records)
{
    const qsizetype n = records.size();
    QList<int> strip(n, 0);
    if (n < 2) {
        return strip;
    }
    QList<bool> along(n, true);
    for (int place = 0;; ++place) {
        // Every record, the same token, with one to spare: the column of a printed list.
        bool everyOne = true;
        const QString* first = nullptr;
        for (qsizetype r = 0; r < n && everyOne; ++r) {
            const QStringList& rest = records.at(r).rest;
            if (!along.at(r) || rest.size() - place < 2) {
                everyOne = false;
                break;
            }
            const QString& token = rest.at(rest.size() - 1 - place);
            if (!first) {
                first = &token;
            } else if (token != *first) {
                everyOne = false;
            }
        }
        if (everyOne) {
            for (qsizetype r = 0; r < n; ++r) {
                ++strip[r];
            }
            continue;
        }
        // Most records: the key most of them share, written in capitals or digits.
        QHash<QString, int> counts;
        QHash<QString, QString> spelling;
        QString best;
        int bestCount = 0;
        for (qsizetype r = 0; r < n; ++r) {
            const QStringList& rest = records.at(r).rest;
            if (!along.at(r) || rest.size() - place < 2) {
                continue;
            }
            const QString& token = rest.at(rest.size() - 1 - place);
            if (!isColumnValue(token)) {
                continue;
            }
            const QString key = tokenKey(token);
            const int count = ++counts[key];
            if (count > bestCount) {
                best = key;
                bestCount = count;
            }
        }
        if (bestCount < 2 || 2 * qsizetype(bestCount) <= n) {
            break;
        }
        for (qsizetype r = 0; r < n; ++r) {
            const QStringList& rest = records.at(r).rest;
            if (along.at(r) && rest.size() - place >= 2 && tokenKey(rest.at(rest.size() - 1 - place)) == best) {
                ++strip[r];
            } else {
                along[r] = false;
            }
        }
    }
    return strip;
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
    QList<Raw> records;
    for (const QString& line : lines) {
        const QString cleaned = cleanedLine(line);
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
        for (const QString& fragment : fragments) {
            if (const auto number = rowNumber(fragment)) {
                pending = number;
                continue;
            }
            if (const auto parts = rowIn(fragment)) {
                records.append(
                    Raw { parts->number ? parts->number : pending, parts->code, parts->surname, parts->rest, cleaned });
                gaveRow = true;
                break;
            }
        }
        if (!gaveRow && !list.heading && !fragments.isEmpty()) {
            if (const auto found = headingIn(fragments.first())) {
                list.heading = fragments.first();
                list.headingName = found->name;
                list.levelDigit = found->digit;
                list.groupLetter = found->letter;
            } else if (recognised) {
                if (const auto read = headingReadAsCodes(fragments.first())) {
                    list.heading = read->first;
                    list.headingName = read->second.name;
                    list.levelDigit = read->second.digit;
                    list.groupLetter = read->second.letter;
                }
            }
        }
    }

    // Codes read by text recognition take the shape most of the list's codes have; a
    // line whose code cannot take it is no student of the list.
    QStringList codes;
    codes.reserve(records.size());
    for (const Raw& r : records) {
        codes.append(r.code);
    }
    if (const std::optional<CodeShape> shape = CodeShape::dominant(codes)) {
        QList<Raw> kept;
        kept.reserve(records.size());
        for (Raw& r : records) {
            r.code = shape->fitted(r.code);
            if (recognised && CodeShape::of(r.code) != shape) {
                list.leftOut.append(r.raw);
                continue;
            }
            kept.append(std::move(r));
        }
        records = std::move(kept);
    }

    // A number that breaks a run its neighbours keep (7 between 16 and 18) was misread;
    // so was a first or last number that breaks the run of the two rows beside it.
    for (qsizetype i = 1; i + 1 < records.size(); ++i) {
        const std::optional<int> before = records.at(i - 1).number;
        const std::optional<int> after = records.at(i + 1).number;
        if (before && after && *after == *before + 2 && records.at(i).number != *before + 1) {
            records[i].number = *before + 1;
        }
    }
    const auto run = [&records](qsizetype a, qsizetype b) {
        const std::optional<int> first = records.at(a).number;
        const std::optional<int> second = records.at(b).number;
        return first && second && *second == *first + 1;
    };
    if (const qsizetype n = records.size(); n >= 3) {
        if (run(1, 2) && *records.at(1).number > 1 && records.at(0).number != *records.at(1).number - 1) {
            records[0].number = *records.at(1).number - 1;
        }
        if (run(n - 3, n - 2) && *records.at(n - 2).number < 999
            && records.at(n - 1).number != *records.at(n - 2).number + 1) {
            records[n - 1].number = *records.at(n - 2).number + 1;
        }
    }

    const QList<int> columns = trailingColumns(records);
    list.rows.reserve(records.size());
    for (qsizetype position = 0; position < records.size(); ++position) {
        const Raw& r = records.at(position);
        Row out;
        out.index = r.number.value_or(int(position) + 1);
        out.code = r.code;
        out.lastName = titleCasedSurname(r.surname);
        out.firstName = r.rest.mid(0, r.rest.size() - columns.at(position)).join(QLatin1Char(' '));
        out.raw = r.raw;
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
    sayErrors(list.rows);
    return list;
}
