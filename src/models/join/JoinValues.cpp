/*
 * Turns stored and received values into comparable text and supplies the keys and fixed table sets
 * that a join works with. The two `text` overloads here take JSON values and database variants,
 * and give nothing for a value without a plain text form. The key functions only build or reshape
 * strings. The table sets are constants built on first use and returned by reference, so the file
 * holds no changing state and asks for no order of calls.
 */
#include "models/join/JoinValues.h"

#include <cmath>

#include <QByteArray>
#include <QLocale>

namespace JoinService {

namespace {

// The shortest form of 20.0 is "20", which would look like an integer, so ".0" is added. Texts
// such as "0.5" or "1e+20" already show a real, and infinities and NaN are left as they are.
QString realText(double value)
{
    QString out = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e'))) {
        out += QStringLiteral(".0");
    }
    return out;
}

} // namespace

std::optional<QString> text(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers go through qint64 because the 'g' format would write 1000000 as "1e+06".
        // The bound stays just under the largest qint64, beyond which the cast would be undefined.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.2e18) {
            return QString::number(qint64(number));
        }
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> text(const QVariant& value)
{
    // Tested before the type, because a null variant can still carry one and would otherwise
    // become "0" or an empty text.
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
        return QString::number(value.toLongLong());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return realText(value.toDouble());
    default:
        return std::nullopt;
    }
}

QString recordKey(const QString& table, const QString& id)
{
    return table + QLatin1Char(':') + id;
}

// Only the ends are trimmed: " BAC  1 " becomes "bac  1", with its inner spaces kept.
QString normalisedKey(const QString& key)
{
    return key.trimmed().toLower();
}

QString shownKey(const QString& key)
{
    QString out = key;
    // U+001F separates the parts of a composite key; a key without it comes back unchanged.
    return out.replace(QChar(0x1F), QStringLiteral(" · "));
}

// A list and not a set, because its order matters to callers.
const QStringList& keyTables()
{
    static const QStringList tables {
        QStringLiteral("branches"),
        QStringLiteral("academic_years"),
        QStringLiteral("academic_periods"),
        QStringLiteral("year_level_groups"),
        QStringLiteral("teaching_units"),
        QStringLiteral("teachers"),
        QStringLiteral("buildings"),
        QStringLiteral("rooms"),
        QStringLiteral("jury_sessions"),
        QStringLiteral("courses"),
        QStringLiteral("students"),
    };
    return tables;
}

const QSet<QString>& referenceTables()
{
    static const QSet<QString> tables {
        QStringLiteral("academic_years"),
        QStringLiteral("academic_periods"),
        QStringLiteral("teaching_units"),
        QStringLiteral("teachers"),
        QStringLiteral("buildings"),
        QStringLiteral("rooms"),
        QStringLiteral("jury_sessions"),
    };
    return tables;
}

const QSet<QString>& settingTables()
{
    static const QSet<QString> tables { QStringLiteral("year_level_groups") };
    return tables;
}

// Shares no table with `keyTables`.
const QSet<QString>& teacherWritable()
{
    static const QSet<QString> tables {
        QStringLiteral("attendance_sessions"),
        QStringLiteral("attendance_records"),
        QStringLiteral("evaluations"),
        QStringLiteral("grades"),
        QStringLiteral("evaluation_groups"),
        QStringLiteral("evaluation_group_members"),
        QStringLiteral("teaching_schedule_slots"),
        QStringLiteral("teaching_schedule_exceptions"),
        QStringLiteral("student_notes"),
        QStringLiteral("alert_events"),
    };
    return tables;
}

} // namespace JoinService
