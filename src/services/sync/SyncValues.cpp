/*
 * Reads values out of server JSON and says whether they suit the database columns they are meant
 * for. The functions share no state and report a bad value by an empty result, a reason in French
 * or a skipped entry, not by throwing. The column check builds on the integer reader and on
 * SyncExchange::decimal, and the reader of portrait failures turns each usable entry into a person
 * key.
 */
#include "services/sync/SyncValues.h"

#include <algorithm>
#include <cmath>

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include "services/sync/SyncExchange.h"

namespace SyncValues {

std::optional<qint64> integral(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const QVariant v = value.toVariant();
    // Returned without passing through a double, which would round above 2^53: 9007199254740993
    // would become 9007199254740992.
    if (v.typeId() == QMetaType::LongLong) {
        return v.toLongLong();
    }
    const double d = value.toDouble();
    // The bound stays under 2^63 (about 9.223e18), past which the cast to qint64 is undefined. 3.0
    // passes, 2.5 does not.
    if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.2e18) {
        return qint64(d);
    }
    return std::nullopt;
}

std::optional<bool> flag(const QJsonValue& value)
{
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isDouble()) {
        return value.toDouble() != 0;
    }
    // Null, a text such as "true", or a missing value gives no answer, which callers must tell
    // apart from false.
    return std::nullopt;
}

bool sameAddress(const QString& a, const QString& b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

std::optional<QString> misfit(const QString& declaredType, const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined()) {
        return std::nullopt;
    }
    if (value.isArray() || value.isObject()) {
        return QStringLiteral("une liste ou un objet n'a pas sa place ici");
    }
    // SQLite's affinity rules, in its own order.
    const QString type = declaredType.toUpper();
    // The order decides: a type declared "FLOATING POINT" contains INT and is held to whole
    // numbers, though it also contains FLOA.
    if (type.contains(QLatin1String("INT"))) {
        if (value.isBool() || integral(value)) {
            return std::nullopt;
        }
        if (value.isString() && SyncExchange::decimal(value.toString())) {
            return std::nullopt;
        }
        return QStringLiteral("un nombre entier est attendu");
    }
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
        || type.contains(QLatin1String("TEXT"))) {
        if (value.isString() || value.isDouble()) {
            return std::nullopt;
        }
        return QStringLiteral("un texte est attendu");
    }
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA"))
        || type.contains(QLatin1String("DOUB"))) {
        if (value.isDouble() || value.isBool()) {
            return std::nullopt;
        }
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (value.isString() && ok && std::isfinite(number) && value.toString().trimmed() == value.toString()) {
            return std::nullopt;
        }
        return QStringLiteral("un nombre est attendu");
    }
    // Other declared types, such as BLOB or NUMERIC, take any single value.
    return std::nullopt;
}

bool isPortraitHash(const QString& text)
{
    if (text.size() != 64) {
        return false;
    }
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
            return false;
        }
    }
    return true;
}

QString personKey(const QString& table, const QString& id)
{
    return table + QLatin1Char(':') + id;
}

QSet<QString> installFailures(const QJsonValue& portraitFailed)
{
    QSet<QString> out;
    const QJsonArray items = portraitFailed.toArray();
    // One entry that is not an object discards the whole list. A value that is not an array reads
    // as an empty one and gives an empty set.
    if (!std::all_of(items.begin(), items.end(), [](const QJsonValue& item) { return item.isObject(); })) {
        return out;
    }
    for (const QJsonValue& item : items) {
        const QJsonValue type = item.toObject().value(QLatin1String("type"));
        const QJsonValue id = item.toObject().value(QLatin1String("id"));
        if (!type.isString() || !id.isString()) {
            continue;
        }
        if (type.toString() == QLatin1String("students") || type.toString() == QLatin1String("teachers")) {
            out.insert(personKey(type.toString(), id.toString()));
        }
    }
    return out;
}

} // namespace SyncValues
