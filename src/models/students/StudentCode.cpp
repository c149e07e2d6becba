/*
 * Proposes an internal code from a student's names and the codes in use. The names are reduced to
 * upper-case letters and digits, cut to a prefix, and followed by the counter after the highest
 * one found behind that prefix. The functions at the end feed the strategy with the codes in the
 * database. Nothing is reserved or written, so a proposal holds only against the codes read at
 * that moment.
 */
#include "models/students/StudentCode.h"

#include <limits>

#include <QSet>

#include "db/Database.h"
#include "models/common/TextRules.h"

namespace {

// A decimal integer: ASCII digits with at most one leading sign, within 64 bits.
std::optional<qint64> parseCounter(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    // Accumulated as a negative number so that the smallest value fits.
    qint64 value = 0;
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        const int digit = c.unicode() - '0';
        // Tested before multiplying, since signed overflow is undefined. Division truncates
        // towards zero, so the bound is exact: with value -922337203685477580 the digit 8 still
        // fits and the digit 9 is refused.
        if (value < (minimum + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // The smallest value has no positive counterpart in 64 bits, so negating it would
        // overflow.
        if (value == minimum) {
            return std::nullopt;
        }
        return -value;
    }
    return value;
}

} // namespace

QString InitialsIncrementStrategy::strategyIdentifier()
{
    return QStringLiteral("initials_increment");
}

QString InitialsIncrementStrategy::identifier() const
{
    return strategyIdentifier();
}

QString InitialsIncrementStrategy::displayName() const
{
    return QStringLiteral("Initiales et numéro");
}

QString InitialsIncrementStrategy::normalize(const QString& text)
{
    const QString folded = TextRules::foldDiacritics(text);
    QList<uint> kept;
    // Whole code points are tested, because a letter outside the basic plane takes two QChar units
    // that are not letters on their own.
    for (uint c : folded.toUcs4()) {
        if (QChar::isLetterOrNumber(char32_t(c))) {
            kept.append(c);
        }
    }
    return TextRules::upper(QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()));
}

QString InitialsIncrementStrategy::buildPrefix(const QString& lastName, const QString& firstName)
{
    const QString last = normalize(lastName);
    const QString first = normalize(firstName);
    QString lastPart = TextRules::leadingGraphemes(last, 3);
    // Counted in graphemes, as the cut above is: "Li" becomes "LIX" and an empty last name "XXX".
    for (int n = TextRules::graphemeCount(lastPart); n < 3; ++n) {
        lastPart += QLatin1Char('X');
    }
    const QString firstPart = first.isEmpty() ? QStringLiteral("X") : TextRules::firstGrapheme(first);
    return TextRules::upper(lastPart + firstPart);
}

QString InitialsIncrementStrategy::formatCode(const QString& prefix, qint64 number)
{
    if (number > 99) {
        return prefix + QString::number(number);
    }
    return prefix + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString InitialsIncrementStrategy::generate(
    const QString& lastName, const QString& firstName, const QStringList& existingCodes) const
{
    const QString prefix = buildPrefix(lastName, firstName);
    std::optional<qint64> largest;
    QSet<qint64> used;
    for (const QString& code : existingCodes) {
        if (!code.startsWith(prefix)) {
            continue;
        }
        // What follows the prefix must be an integer in full; "DUBE01b" is passed over and does
        // not move the counter.
        const auto value = parseCounter(QStringView(code).mid(prefix.size()));
        if (!value) {
            continue;
        }
        used.insert(*value);
        if (!largest || *value > *largest) {
            largest = *value;
        }
    }
    if (!largest) {
        return formatCode(prefix, 1);
    }
    // Gaps are not filled: with DUBE01 and DUBE07 in use the proposal is DUBE08. The test keeps
    // the addition from overflowing.
    if (*largest < std::numeric_limits<qint64>::max()) {
        return formatCode(prefix, *largest + 1);
    }
    // No counter follows the largest one: propose the smallest unused positive counter.
    qint64 n = 1;
    while (used.contains(n)) {
        ++n;
    }
    return formatCode(prefix, n);
}

QString InitialsIncrementStrategy::preview(const QString& lastName, const QString& firstName) const
{
    return generate(lastName, firstName, {});
}

StudentCodeStrategyRegistry::StudentCodeStrategyRegistry()
{
    auto initials = std::make_shared<const InitialsIncrementStrategy>();
    // The key comes from the strategy itself, so the two cannot differ.
    strategies.insert(initials->identifier(), initials);
}

namespace StudentCode {

QStringList existingCodes(Database& db)
{
    return db.fetchStrings(QStringLiteral("SELECT internal_code FROM students"));
}

QString propose(Database& db, const QString& lastName, const QString& firstName)
{
    QStringList codes;
    try {
        codes = existingCodes(db);
    } catch (const DatabaseError&) {
        codes.clear();
    }
    return InitialsIncrementStrategy().generate(lastName, firstName, codes);
}

} // namespace StudentCode
