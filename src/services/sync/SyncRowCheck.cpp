/*
 * Checks an incoming JSON row against the declared columns of its table and adjusts it before it
 * is written. fit() drives the work: it drops an invalid portrait hash, goes through the columns
 * in name order, refuses at the first value that does not suit, and collects conversions that it
 * writes back only at the end. Scores wait until then, because their maximum can depend on another
 * field of the row or on a stored evaluation. Columns and evaluation maxima are cached in the
 * object, so one instance serves one apply.
 */
#include "services/sync/SyncRowCheck.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>

#include "db/Database.h"
#include "services/sync/SyncColumnRules.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncValues.h"

namespace SyncExchange {

namespace {

// Format characters are replaced along with control ones because they can hide or reorder the text
// around them. One character replaces one, so a length already limited stays the same.
QString printable(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            c = QChar(0xFFFD);
        }
    }
    return text;
}

enum class Kind { integer, real, text, other };

// The order decides when a type matches twice: "FLOATING POINT" contains both "FLOA" and "INT" and
// counts as integer. A type that matches nothing, such as "NUMERIC" or "DATE", gives other.
Kind kindOf(const QString& declaredType)
{
    // SQLite's affinity rules, in its own order.
    const QString type = declaredType.toUpper();
    if (type.contains(QLatin1String("INT"))) {
        return Kind::integer;
    }
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
        || type.contains(QLatin1String("TEXT"))) {
        return Kind::text;
    }
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA"))
        || type.contains(QLatin1String("DOUB"))) {
        return Kind::real;
    }
    return Kind::other;
}

} // namespace

QString shownValue(const QJsonValue& value, int limit)
{
    // A JSON document holds only an array or an object, so a bare value is wrapped first: 12
    // becomes "[12]", and removing the first and last characters leaves "12".
    QString text = value.isString()
        ? value.toString()
        : QString::fromUtf8(QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    // Done before printable(), which would otherwise turn line breaks into replacement marks
    // instead of spaces.
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // The ellipsis counts within the limit: at 40, a text of 41 characters keeps 39 and gains one.
    if (text.size() > limit) {
        text = text.left(limit - 1) + QChar(0x2026);
    }
    return printable(text);
}

QString recordName(const QString& table, const QString& id)
{
    if (id.isEmpty()) {
        return table + QStringLiteral(" (identifiant vide)");
    }
    return table + QLatin1Char(' ') + printable(id.size() > 40 ? id.left(39) + QChar(0x2026) : id);
}

RowCheck::RowCheck(Database& db)
    : m_db(db)
{
}

// The list is read once per table and kept, so a later change of the schema is not seen. The
// reference points into m_columns and should not be held across a call for another table, whose
// insertion may move the entries.
const QList<RowCheck::Column>& RowCheck::columnsOf(const QString& table)
{
    const auto found = m_columns.constFind(table);
    if (found != m_columns.constEnd()) {
        return found.value();
    }
    QList<Column> columns;
    m_db.visitRows(
        QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), { table }, [&columns](const RowValues& row) {
            const QString type = row.textAt(1).toUpper();
            columns.append(Column { row.textAt(0), type, int(kindOf(type)) });
            return true;
        });
    std::sort(columns.begin(), columns.end(), [](const Column& a, const Column& b) { return a.name < b.name; });
    return m_columns.insert(table, columns).value();
}

std::optional<double> RowCheck::scoreMaximum(const QString& table, const QJsonObject& row)
{
    // A jury grade carries its own maximum: the number in the row comes first, then the one
    // already stored under the same id.
    if (table == QLatin1String("jury_grades")) {
        const QJsonValue own = row.value(QLatin1String("max_score"));
        if (own.isDouble()) {
            return own.toDouble();
        }
        const QVariant stored = m_db.fetchValue(QStringLiteral("SELECT max_score FROM jury_grades WHERE id = ?"),
            { row.value(QLatin1String("id")).toString() });
        return stored.isValid() && !stored.isNull() ? std::optional<double>(stored.toDouble()) : std::nullopt;
    }
    const QJsonValue evaluation = row.value(QLatin1String("evaluation_id"));
    if (!evaluation.isString()) {
        return std::nullopt;
    }
    const QString id = evaluation.toString();
    const auto known = m_evaluationMaximum.constFind(id);
    if (known != m_evaluationMaximum.constEnd()) {
        return known.value();
    }
    // Evaluations are applied before their grades: a maximum that came in the same
    // changes is already written.
    const QVariant stored = m_db.fetchValue(QStringLiteral("SELECT max_score FROM evaluations WHERE id = ?"), { id });
    const std::optional<double> maximum
        = stored.isValid() && !stored.isNull() ? std::optional<double>(stored.toDouble()) : std::nullopt;
    // An unknown maximum is remembered as well, so many grades of one evaluation cost a single
    // query. A maximum written after this point would not be seen.
    m_evaluationMaximum.insert(id, maximum);
    return maximum;
}

// Returns nothing when the row may be written, otherwise the reason. After a refusal the
// conversions have not been written back, but a hash already removed and notices already added
// remain so.
std::optional<QString> RowCheck::fit(const QString& table, QJsonObject& row, QStringList& notices)
{
    const QList<Column>& columns = columnsOf(table);
    const auto name = [&table, &row]() { return recordName(table, row.value(QLatin1String("id")).toString()); };
    // A number no double holds is quoted as it was sent.
    const auto sent = [this, &table, &row](const QString& column) -> std::optional<QString> {
        if (!m_numbersAsSent || m_numbersAsSent->isEmpty()) {
            return std::nullopt;
        }
        const auto found = m_numbersAsSent->constFind(
            ServerChanges::numberKey(table, row.value(QLatin1String("id")).toString(), column));
        return found == m_numbersAsSent->constEnd() ? std::nullopt : std::optional<QString>(found.value());
    };
    // Only a number can have lost its form in reading, so only a number is looked up among the
    // texts as sent.
    auto refusal = [&sent](const QString& column, const QString& why, const QJsonValue& value) {
        const std::optional<QString> text = value.isDouble() ? sent(column) : std::nullopt;
        return QStringLiteral("« %1 » : %2 (reçu « %3 »)")
            .arg(column, why, shownValue(text ? QJsonValue(*text) : value));
    };
    // A null or absent hash passes as it is. A bad one is removed before the loop, which would
    // otherwise treat it as a column value and could refuse the whole row.
    const QJsonValue hash = row.value(QLatin1String("photo_hash"));
    if (!hash.isNull() && !hash.isUndefined()
        && std::any_of(columns.cbegin(), columns.cend(), [](const Column& c) { return c.name == u"photo_hash"; })
        && !(hash.isString() && SyncValues::isPortraitHash(hash.toString()))) {
        notices.append(
            name() + QStringLiteral(" : empreinte de portrait invalide ignorée (reçu « %1 »)").arg(shownValue(hash)));
        row.remove(QLatin1String("photo_hash"));
    }
    // The row is read in the order of its keys, each column the database lacks left to
    // fail on its own; values converted are written back once all are read, so that a
    // row that needs none is never copied.
    QList<std::pair<QString, QJsonValue>> converted;
    bool scored = false;
    const QJsonObject& received = row;
    for (const Column& column : columns) {
        const auto it = received.constFind(column.name);
        if (it == received.constEnd()) {
            continue;
        }
        const QJsonValue value = it.value();
        // This has to come before the conversions: the integer case dereferences the result of
        // decimal() and relies on unreadable text having been refused here.
        if (const auto why = SyncValues::misfit(column.type, value)) {
            return refusal(column.name, *why, value);
        }
        QJsonValue stored = value;
        switch (Kind(column.kind)) {
        case Kind::integer:
            if (value.isString()) {
                stored = QJsonValue(*SyncExchange::decimal(value.toString()));
                converted.append({ column.name, stored });
            }
            break;
        case Kind::real:
            if (value.isString()) {
                stored = QJsonValue(value.toString().toDouble());
                converted.append({ column.name, stored });
            }
            break;
        case Kind::text:
            if (value.isDouble()) {
                if (SyncColumnRules::hasTextForm(column.name)) {
                    return refusal(column.name, QStringLiteral("un texte est attendu, pas un nombre"), value);
                }
                // The text as sent is preferred because a double can lose digits:
                // 12345678901234567890 is read as 12345678901234567168.
                const std::optional<QString> text = sent(column.name);
                stored = QJsonValue(text ? *text : SyncColumnRules::numberText(value));
                converted.append({ column.name, stored });
                notices.append(name()
                    + QStringLiteral(" : « %1 » reçu comme nombre, gardé comme texte « %2 »")
                          .arg(column.name, shownValue(stored)));
            }
            // Text columns skip the score and range checks below, which serve the numeric kinds.
            continue;
        case Kind::other:
            continue;
        }
        if (SyncColumnRules::isScore(table, column.name)) {
            scored = true;
            continue; // checked against its maximum once the row is read
        }
        if (const auto why = SyncColumnRules::outOfRange(table, column.name, stored)) {
            return refusal(column.name, *why, value);
        }
    }
    // Must precede the score check, which reads the row again. With "15" and "20" sent as texts
    // for number columns score and max_score of a jury grade, scoreMaximum() finds the 20 only
    // once it is a number in the row.
    for (const auto& [column, value] : converted) {
        row.insert(column, value);
    }
    if (scored) {
        const QJsonValue score = row.value(QLatin1String("score"));
        if (const auto why
            = SyncColumnRules::outOfRange(table, QStringLiteral("score"), score, scoreMaximum(table, row))) {
            return refusal(QStringLiteral("score"), *why, score);
        }
    }
    return std::nullopt;
}

} // namespace SyncExchange
