#include "platform/BuildInfo.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include "platform/BuildValues.h"

namespace {

const QString kMissing = QStringLiteral("—");

QString orMissing(const QString& text)
{
    return text.isEmpty() ? kMissing : text;
}

} // namespace

BuildInfo::BuildInfo(const QString& version,
    const QString& build,
    const QString& commit,
    const QString& dateText,
    const QString& configuration)
    : m_version(version)
    , m_build(build)
    , m_commit(orMissing(commit))
    , m_date(parseDate(dateText))
    , m_configuration(orMissing(configuration))
{
}

QString BuildInfo::missing()
{
    return kMissing;
}

const BuildInfo& BuildInfo::current()
{
    static const BuildInfo info(QString::fromUtf8(BuildValues::version),
        QString::fromUtf8(BuildValues::build),
        QString::fromUtf8(BuildValues::commit),
        QString::fromUtf8(BuildValues::date),
        QString::fromUtf8(BuildValues::configuration));
    return info;
}

QByteArray BuildInfo::updatePublicKey()
{
    return QByteArray(BuildValues::updatePublicKey).trimmed();
}

std::optional<QDateTime> BuildInfo::parseDate(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|[+-]\\d{4}|[+-]\\d{2}:\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!day.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    const QString zone = match.captured(7);
    if (zone != QLatin1String("Z")) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.mid(2, 2).toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    const QDateTime at(day, time, QTimeZone(offsetSeconds));
    if (!at.isValid()) {
        return std::nullopt;
    }
    return at.toUTC();
}

QString BuildInfo::detailLine() const
{
    QStringList parts;
    QString commit = m_commit;
    commit.replace(QStringLiteral("+mod"), QStringLiteral(" + modifications"));
    parts.append(commit);
    if (m_date) {
        const QLocale french(QLocale::French, QLocale::France);
        parts.append(french.toString(m_date->toLocalTime(), QStringLiteral("d MMM yyyy 'à' HH:mm")));
    }
    parts.append(m_configuration);
    return parts.join(QStringLiteral(" · "));
}

QString BuildInfo::reportLine() const
{
    QStringList parts { build(), m_commit, m_configuration };
    if (m_date) {
        parts.append(QLocale::c().toString(m_date->toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    return QStringLiteral("Quillbrook %1 (%2)").arg(version(), parts.join(QStringLiteral(", ")));
}
