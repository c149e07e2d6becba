#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The running build of the application: version, build number, source commit, build
// date and configuration, as the build process wrote them. A value that is missing or
// empty reads "—"; a date that does not parse is absent.
class BuildInfo
{
public:
    // From raw texts as the build writes them; `dateText` in "yyyy-MM-ddTHH:mm:ss"
    // followed by "Z" or a "+hhmm" / "-hhmm" offset.
    BuildInfo(const QString& version,
        const QString& build,
        const QString& commit,
        const QString& dateText,
        const QString& configuration);

    // The build of the running application, read once.
    static const BuildInfo& current();

    // Base64 of the Ed25519 public key that update packages must be signed with;
    // empty when the build has none.
    static QByteArray updatePublicKey();

    // The build date text read as a stored instant (DateTexts::parseIsoInstant), or none.
    static std::optional<QDateTime> parseDate(const QString& text);

    QString version() const { return versionOr(missing()); }
    QString build() const { return buildOr(missing()); }
    // The version and build number with `unknown` in place of a value the build left
    // empty, for records that spell an unknown value their own way.
    QString versionOr(const QString& unknown) const { return m_version.isEmpty() ? unknown : m_version; }
    QString buildOr(const QString& unknown) const { return m_build.isEmpty() ? unknown : m_build; }
    const QString& commit() const { return m_commit; }
    const std::optional<QDateTime>& date() const { return m_date; }
    const QString& configuration() const { return m_configuration; }

    // "commit · date · configuration" (the date only when known), "+mod" spelt out.
    QString detailLine() const;
    // "Quillbrook <version> (<build>, <commit>, <configuration>[, yyyy-MM-dd HH:mm])".
    QString reportLine() const;

private:
    // "—".
    static QString missing();

    QString m_version; // as written, empty when unknown
    QString m_build; // as written, empty when unknown
    QString m_commit;
    std::optional<QDateTime> m_date;
    QString m_configuration;
};
