/*
 * Holds the texts that describe the running build and renders them as a detail line in French and
 * a one-line report. Commit and configuration get the dash at construction, whereas version and
 * build stay empty so that a caller can choose its own substitute. The shared instance is filled
 * from BuildValues on first use and kept.
 */
#include "platform/BuildInfo.h"

#include <QLocale>
#include <QStringList>

#include "platform/BuildValues.h"
#include "platform/DateTexts.h"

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
    // The default refuses a fraction of a second, so a date text carrying one leaves the build
    // date absent.
    return DateTexts::parseIsoInstant(text);
}

QString BuildInfo::detailLine() const
{
    QStringList parts;
    QString commit = m_commit;
    // Edits the local copy: "1a2b+mod" reads "1a2b + modifications" here, while reportLine keeps
    // the short form.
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
    // The build number goes through its getter to get the dash; the other two already carry it.
    QStringList parts { build(), m_commit, m_configuration };
    if (m_date) {
        parts.append(QLocale::c().toString(m_date->toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    return QStringLiteral("Quillbrook %1 (%2)").arg(version(), parts.join(QStringLiteral(", ")));
}
