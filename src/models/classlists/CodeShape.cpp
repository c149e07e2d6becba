/*
 * Reads student codes against a shape of capitals then digits, swapping look-alikes where a place
 * calls for the other kind. of() finds the shape of a single code, dominant() chooses one for a
 * whole list by vote, and read() applies a shape to a code. The vote and read() both rest on
 * fitted() and, for codes one character too long, on withoutDoubled(), so a change to either
 * helper affects the shape chosen as well as the texts produced. No state is kept between calls.
 */
#include "models/classlists/CodeShape.h"

#include <algorithm>

#include <QHash>
#include <QList>

namespace {

// ASCII capitals only: an accented capital such as "É" is refused, and has no look-alike in
// letterFor() either.
bool isCapital(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

std::optional<QChar> digitFor(QChar c)
{
    switch (c.unicode()) {
    case u'O':
        return QChar(u'0');
    case u'I':
    case u'L':
        return QChar(u'1');
    case u'A':
        return QChar(u'4');
    case u'S':
        return QChar(u'5');
    case u'B':
        return QChar(u'8');
    case u'Z':
        return QChar(u'2');
    case u'G':
        return QChar(u'6');
    default:
        return std::nullopt;
    }
}

std::optional<QChar> letterFor(QChar c)
{
    switch (c.unicode()) {
    case u'0':
        return QChar(u'O');
    case u'1':
        return QChar(u'I');
    case u'4':
        return QChar(u'A');
    case u'5':
        return QChar(u'S');
    case u'8':
        return QChar(u'B');
    case u'2':
        return QChar(u'Z');
    case u'6':
        return QChar(u'G');
    default:
        return std::nullopt;
    }
}

qsizetype differences(const QString& a, const QString& b)
{
    qsizetype out = 0;
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        out += a.at(i) != b.at(i);
    }
    return out;
}

// How many characters reading `code` to `shape` changes (CodeShape::read), a doubled
// one dropped counting as one; none when the code cannot take the shape.
std::optional<qsizetype> changesToRead(const QString& code, const CodeShape& shape)
{
    const QString direct = shape.fitted(code);
    // fitted() returns the code unchanged when it cannot fit it, so the result's shape is what
    // tells success from failure.
    if (CodeShape::of(direct) == shape) {
        return differences(code, direct);
    }
    if (code.size() != shape.letters + shape.digits + 1) {
        return std::nullopt;
    }
    std::optional<qsizetype> fewest;
    for (const QString& shorter : CodeShape::withoutDoubled(code)) {
        const QString candidate = shape.fitted(shorter);
        if (CodeShape::of(candidate) == shape) {
            const qsizetype changes = 1 + differences(shorter, candidate);
            fewest = fewest ? std::min(*fewest, changes) : changes;
        }
    }
    return fewest;
}

} // namespace

std::optional<QChar> CodeShape::asLetter(QChar c)
{
    return isCapital(c) ? std::optional<QChar>(c) : letterFor(c);
}

std::optional<QChar> CodeShape::asDigit(QChar c)
{
    return isDigit(c) ? std::optional<QChar>(c) : digitFor(c);
}

std::optional<CodeShape> CodeShape::of(const QString& code)
{
    qsizetype letters = 0;
    while (letters < code.size() && isCapital(code.at(letters))) {
        ++letters;
    }
    qsizetype digits = 0;
    while (letters + digits < code.size() && isDigit(code.at(letters + digits))) {
        ++digits;
    }
    // Both runs must be present and cover the whole code: "GR261A" stops after two letters and
    // three digits, 5 of its 6 characters, and has no shape.
    if (letters == 0 || digits == 0 || letters + digits != code.size()) {
        return std::nullopt;
    }
    return CodeShape { int(letters), int(digits) };
}

std::optional<CodeShape> CodeShape::dominant(const QStringList& codes, int atLeast, int shortest)
{
    // The shapes the codes have as read, each with the codes that take it once read
    // place by place. A code that has another shape of the same length as read gives
    // that one its voice alone: "AB0001" is no four-letter code for reading its zeros
    // as O.
    QList<CodeShape> candidates;
    // Candidates come only from codes already well formed, so a list without one has no dominant
    // shape.
    for (const QString& code : codes) {
        if (const auto shape = of(code);
            shape && shape->letters + shape->digits >= shortest && !candidates.contains(*shape)) {
            candidates.append(*shape);
        }
    }
    struct Score
    {
        int taking = 0;
        int exact = 0;
        // Characters read as their look-alikes, fewer being better.
        qsizetype changes = 0;

        bool operator==(const Score& other) const = default;
        bool beats(const Score& other) const
        {
            if (taking != other.taking) {
                return taking > other.taking;
            }
            if (exact != other.exact) {
                return exact > other.exact;
            }
            return changes < other.changes;
        }
    };
    std::optional<CodeShape> best;
    Score bestScore;
    bool tied = false;
    for (const CodeShape& candidate : candidates) {
        Score score;
        for (const QString& code : codes) {
            const std::optional<CodeShape> own = of(code);
            if (own == candidate) {
                ++score.taking;
                ++score.exact;
                continue;
            }
            if (own && own->letters + own->digits == candidate.letters + candidate.digits) {
                continue;
            }
            // A code with a shape of another length can still vote: "BI15401" has two letters and
            // five digits as read, yet takes two and four with one change.
            if (const std::optional<qsizetype> changes = changesToRead(code, candidate)) {
                ++score.taking;
                score.changes += *changes;
            }
        }
        // A better score also clears an earlier tie, so only a tie with the final best makes the
        // choice undecided.
        if (!best || score.beats(bestScore)) {
            best = candidate;
            bestScore = score;
            tied = false;
        } else if (score == bestScore) {
            tied = true;
        }
    }
    // The list's own form comes first: when more codes share another sequence of
    // letters and digits as read ("GR261A" on most rows), nothing is read to a shape.
    QHash<QString, int> forms;
    int commonest = 0;
    for (const QString& code : codes) {
        QString form = code;
        for (QChar& c : form) {
            // Reduces a code to its pattern: "GR261A" becomes "AA999A" and "GR2644" becomes
            // "AA9999". With three codes of the first pattern and one of the second, `commonest`
            // is 3 against an exact count of 1, and no shape is given.
            c = isCapital(c) ? u'A' : isDigit(c) ? u'9' : u'?';
        }
        commonest = std::max(commonest, ++forms[form]);
    }
    // The majority is strict: of 8 codes, 4 taking the shape are too few and 5 are enough,
    // provided `atLeast` is met as well.
    if (!best || tied || bestScore.exact < commonest || bestScore.taking < atLeast
        || 2 * qsizetype(bestScore.taking) <= codes.size()) {
        return std::nullopt;
    }
    return best;
}

QString CodeShape::fitted(const QString& code) const
{
    if (code.size() != letters + digits) {
        return code;
    }
    QString out = code;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (i < letters) {
            if (isCapital(c)) {
                continue;
            }
            const auto letter = letterFor(c);
            if (!letter) {
                // All or nothing: the original is returned, not the partly changed copy, as soon
                // as one character has no look-alike.
                return code;
            }
            out[i] = *letter;
        } else {
            if (isDigit(c)) {
                continue;
            }
            const auto digit = digitFor(c);
            if (!digit) {
                return code;
            }
            out[i] = *digit;
        }
    }
    return out;
}

QStringList CodeShape::withoutDoubled(const QString& code)
{
    QStringList out;
    for (qsizetype i = 0; i + 1 < code.size(); ++i) {
        const std::optional<QChar> a = asDigit(code.at(i));
        const std::optional<QChar> b = asDigit(code.at(i + 1));
        if (a && b && *a == *b && code.at(i) != code.at(i + 1)) {
            // Either of the two may be the extra one, so both readings are offered, the left one
            // dropped first: "BI15401" gives "B15401", then "BI5401".
            out.append(QString(code).remove(i, 1));
            out.append(QString(code).remove(i + 1, 1));
        }
    }
    return out;
}

QString CodeShape::read(const QString& code) const
{
    const QString direct = fitted(code);
    // Dropping a character is tried only when the direct reading fails and the code is exactly one
    // too long.
    if (of(direct) == *this || code.size() != letters + digits + 1) {
        return direct;
    }
    // The first reading that takes the shape wins: "B15401" is fitted to "BI5401", so the second
    // reading is not tried.
    for (const QString& shorter : withoutDoubled(code)) {
        const QString candidate = fitted(shorter);
        if (of(candidate) == *this) {
            return candidate;
        }
    }
    return direct;
}
