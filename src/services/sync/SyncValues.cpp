#include "services/sync/SyncValues.h"

#include <cmath>

#include <QVariant>

namespace SyncValues {

std::optional<qint64> integral(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const QVariant v = value.toVariant();
    if (v.typeId() == QMetaType::LongLong) {
        return v.toLongLong();
    }
    const double d = value.toDouble();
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
    return std::nullopt;
}

bool sameAddress(const QString& a, const QString& b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QString personKey(const QString& table, const QString& id)
{
    return table + QLatin1Char(':') + id;
}

} // namespace SyncValues
