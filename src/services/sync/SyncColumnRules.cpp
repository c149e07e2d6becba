/*
 * Judges and normalises column values, going by the column's name and, for a few, by the table's.
 * outOfRange() tries the flag, day, option number, count and score rules in turn, and the first
 * that applies decides. canonicalIds() applies canonicalId() to a row's identifiers, and that
 * relies on isIdentifier(), so other texts stay untouched. The only state is two constant sets of
 * names, built on first use.
 */
#include "services/sync/SyncColumnRules.h"

#include <cmath>
#include <limits>

#include <QLocale>
#include <QSet>
#include <QVariant>

#include "services/sync/SyncValues.h"

namespace SyncColumnRules {

namespace {

bool isFlag(const QString& column)
{
    // The prefixes take in new columns by name alone: any "is_" or "has_" column is held to 0 or
    // 1.
    return column.startsWith(QLatin1String("is_")) || column.startsWith(QLatin1String("has_"))
        || column == QLatin1String("offered_for_courses");
}

bool isOptionNumber(const QString& table, const QString& column)
{
    // "branch" counts in every table, the other two names only in their own.
    // course_branches.branch_id is a number despite its ending; canonicalIds() passes over it as
    // long as it is not a text.
    return column == QLatin1String("branch")
        || (table == QLatin1String("course_branches") && column == QLatin1String("branch_id"))
        || (table == QLatin1String("branches") && column == QLatin1String("number"));
}

bool isCount(const QString& column)
{
    static const QSet<QString> counts { QStringLiteral("ects"),
        QStringLiteral("total_hours"),
        QStringLiteral("capacity"),
        QStringLiteral("quantity"),
        QStringLiteral("group_count") };
    return counts.contains(column);
}

// The number a JSON value holds, exactly when it is an integer (a Boolean as 0 or 1).
std::optional<qint64> integer(const QJsonValue& value)
{
    if (value.isBool()) {
        return value.toBool() ? 1 : 0;
    }
    return SyncValues::integral(value);
}

QString integerText(qint64 n)
{
    return QString::number(n);
}

} // namespace

bool isScore(const QString& table, const QString& column)
{
    return column == QLatin1String("score")
        && (table == QLatin1String("grades") || table == QLatin1String("jury_grades"));
}

std::optional<QString> outOfRange(
    const QString& table, const QString& column, const QJsonValue& value, std::optional<double> maximum)
{
    // Only numbers and Booleans are judged; null, texts and the rest pass.
    if (!value.isDouble() && !value.isBool()) {
        return std::nullopt;
    }
    // None for a fraction such as 2.5, so the rules below test it before reading it. The score
    // rule uses the plain number instead, which lets 12.5 through.
    const std::optional<qint64> whole = integer(value);
    const double number = value.isBool() ? (value.toBool() ? 1.0 : 0.0) : value.toDouble();
    if (!std::isfinite(number)) {
        return QStringLiteral("un nombre fini est attendu");
    }
    if (isFlag(column)) {
        if (!whole || (*whole != 0 && *whole != 1)) {
            return QStringLiteral("0 ou 1 est attendu");
        }
        return std::nullopt;
    }
    if (column == QLatin1String("day_of_week")) {
        if (!whole || *whole < 1 || *whole > 7) {
            return QStringLiteral("un jour de 1 à 7 est attendu");
        }
        return std::nullopt;
    }
    if (isOptionNumber(table, column)) {
        // The upper bound is what an int holds: 2147483647 passes and 2147483648 is refused.
        if (!whole || *whole < 1 || *whole > std::numeric_limits<int>::max()) {
            return QStringLiteral("un numéro d'option de 1 à %1 est attendu")
                .arg(integerText(std::numeric_limits<int>::max()));
        }
        return std::nullopt;
    }
    if (isCount(column)) {
        if (!whole || *whole < 0 || *whole > std::numeric_limits<int>::max()) {
            return QStringLiteral("un nombre de 0 à %1 est attendu").arg(integerText(std::numeric_limits<int>::max()));
        }
        return std::nullopt;
    }
    if (isScore(table, column)) {
        if (number < 0) {
            return QStringLiteral("une note négative");
        }
        // The maximum itself is allowed: with 20, a score of 20 passes and 20.5 is refused.
        // Without a finite maximum, only the lower bound applies.
        if (maximum && std::isfinite(*maximum) && number > *maximum) {
            // The French locale writes a maximum of 12.5 as "12,5".
            return QStringLiteral("une note au-dessus du maximum (%1)")
                .arg(QLocale(QLocale::French).toString(*maximum, 'g', QLocale::FloatingPointShortest));
        }
    }
    return std::nullopt;
}

bool hasTextForm(const QString& column)
{
    static const QSet<QString> named { QStringLiteral("id"),
        QStringLiteral("date"),
        QStringLiteral("at"),
        QStringLiteral("code"),
        QStringLiteral("email"),
        QStringLiteral("class_group"),
        QStringLiteral("study_level"),
        QStringLiteral("level"),
        QStringLiteral("color"),
        QStringLiteral("photo_hash") };
    if (named.contains(column)) {
        return true;
    }
    // The underscore is part of each ending, so "start_date" matches and "update" does not; the
    // bare names "date", "at" and "id" are in the set above for that reason.
    for (const char* end : { "_id", "_date", "_at", "_time", "_since", "_code", "_url" }) {
        if (column.endsWith(QLatin1String(end))) {
            return true;
        }
    }
    return false;
}

bool isIdentifier(const QString& id)
{
    // 8-4-4-4-12 hexadecimal digits: nothing else names a record, nor a file made from it.
    if (id.size() != 36) {
        return false;
    }
    for (qsizetype i = 0; i < id.size(); ++i) {
        const char16_t u = id.at(i).unicode();
        // The hyphens follow 8, 4, 4 and 4 digits: 8, then 8+1+4 = 13, 18 and 23, which leaves 24
        // to 35 for the last twelve.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (u != '-') {
                return false;
            }
            continue;
        }
        // Plain ASCII ranges, since QChar::isDigit() would also accept the digits of other
        // scripts.
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

QString canonicalId(const QString& id)
{
    if (!isIdentifier(id)) {
        return id;
    }
    for (const QChar c : id) {
        if (c.unicode() >= 'A' && c.unicode() <= 'F') {
            return id.toLower();
        }
    }
    return id;
}

void canonicalIds(QJsonObject& row)
{
    // Read through a const view first: most rows hold no capital, and are never copied.
    QList<std::pair<QString, QString>> changed;
    const QJsonObject& view = row;
    for (auto it = view.constBegin(); it != view.constEnd(); ++it) {
        const QString key = it.key();
        if ((key != QLatin1String("id") && !key.endsWith(QLatin1String("_id"))) || !it.value().isString()) {
            continue;
        }
        const QString text = it.value().toString();
        QString canonical = canonicalId(text);
        if (canonical != text) {
            changed.append({ key, std::move(canonical) });
        }
    }
    // Written only once the loop is over: inserting into the row while iterating over it would
    // invalidate the iterators.
    for (const auto& [key, id] : changed) {
        row.insert(key, id);
    }
}

QString numberText(const QJsonValue& number)
{
    if (const auto whole = integer(number); whole && !number.isBool()) {
        const QVariant v = number.toVariant();
        // Doubles hold every integer exactly up to 2^53 = 9007199254740992, just above this limit.
        // A larger whole number is written digit by digit only when JSON kept it as a 64-bit
        // integer; otherwise it takes the form below.
        if (v.typeId() == QMetaType::LongLong || std::abs(number.toDouble()) < 9.0e15) {
            return integerText(*whole);
        }
    }
    // The shortest text that reads back as the same double: 0.1 stays "0.1". The separator is a
    // point whatever the locale, unlike in the score message.
    return QString::number(number.toDouble(), 'g', QLocale::FloatingPointShortest);
}

} // namespace SyncColumnRules
