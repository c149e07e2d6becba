/*
 * Builds, writes and reads the JSON manifest of a backup, and supplies the fixed names that backup
 * files use. The current overloads gather the values, toJson turns them into text, and fromJson
 * accepts that text again or returns nothing at all. claimOf parses separately and looks at two
 * fields only, so it can still classify a manifest that fromJson rejects. The key constants are
 * shared by writing and reading, which keeps both sides in step.
 */
#include "services/backup/BackupManifest.h"

#include <limits>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "platform/BuildInfo.h"
#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"

namespace {

const QString kFormat = QStringLiteral("format");
const QString kKind = QStringLiteral("kind");
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kAppVersion = QStringLiteral("appVersion");
const QString kAppBuild = QStringLiteral("appBuild");
const QString kSchemaVersion = QStringLiteral("schemaVersion");
const QString kServer = QStringLiteral("server");
const QString kSchoolName = QStringLiteral("schoolName");

// A setting holding only spaces counts as absent, so its key is left out of the JSON rather than
// written as an empty text.
std::optional<QString> trimmedSetting(const Settings& settings, const QString& key)
{
    const QString text = settings.stringValue(key, QString()).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// A required text: present and a JSON string.
bool readText(const QJsonObject& object, const QString& key, QString& out)
{
    // A missing key yields an undefined value, which is not a string and so fails here too. An
    // empty string is accepted.
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

// An optional text: missing or null is absent, another type does not decode.
bool readOptionalText(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

// The form in which sameServer compares addresses: " Host/Path// " becomes "host/path".
// Lower-casing covers the path as well, so paths that differ only in case count as equal.
QString normalServer(const QString& address)
{
    QString text = address.trimmed().toLower();
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

} // namespace

QString BackupManifest::backupKind()
{
    return QStringLiteral("quillbrook-backup");
}

BackupManifest BackupManifest::current(const std::optional<QString>& schemaVersion)
{
    const BuildInfo& build = BuildInfo::current();
    return current(schemaVersion,
        Settings::shared(),
        QDateTime::currentDateTimeUtc(),
        build.versionOr(QStringLiteral("?")),
        build.buildOr(QStringLiteral("?")));
}

// Takes its clock, settings and build texts from the caller, so the result depends on nothing
// global. An empty version or build becomes "?", because fromJson requires both keys to be
// present.
BackupManifest BackupManifest::current(const std::optional<QString>& schemaVersion,
    const Settings& settings,
    const QDateTime& now,
    const QString& appVersion,
    const QString& appBuild)
{
    BackupManifest manifest;
    manifest.format = currentFormat;
    manifest.kind = backupKind();
    manifest.createdAt = DateTexts::isoInstant(now);
    manifest.appVersion = appVersion.isEmpty() ? QStringLiteral("?") : appVersion;
    manifest.appBuild = appBuild.isEmpty() ? QStringLiteral("?") : appBuild;
    manifest.schemaVersion = schemaVersion;
    manifest.server = trimmedSetting(settings, SettingsKeys::syncServerURL);
    manifest.schoolName = trimmedSetting(settings, QStringLiteral("preferences.institution.name"));
    return manifest;
}

bool BackupManifest::sameServer(const QString& first, const QString& second)
{
    return normalServer(first) == normalServer(second);
}

QByteArray BackupManifest::toJson() const
{
    // QJsonObject keeps its keys sorted, which is the order the file asks for.
    QJsonObject object;
    object.insert(kFormat, format);
    object.insert(kKind, kind);
    object.insert(kCreatedAt, createdAt);
    object.insert(kAppVersion, appVersion);
    object.insert(kAppBuild, appBuild);
    // Absent optionals write no key, and readOptionalText turns a missing key back into an absent
    // value, so they survive a round trip.
    if (schemaVersion) {
        object.insert(kSchemaVersion, *schemaVersion);
    }
    if (server) {
        object.insert(kServer, *server);
    }
    if (schoolName) {
        object.insert(kSchoolName, *schoolName);
    }
    // The replacement below turns "a/b" into "a\/b". JSON reads both as the same text, so fromJson
    // gets the plain slash back.
    QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // Solidus escaped inside strings, as archives have always been written; keys
    // hold none, so every "/" of the text lies inside a value.
    json.replace("/", "\\/");
    return json;
}

// Checks types, not meaning: another kind or a format above currentFormat still decodes, and
// telling those apart is left to claimOf. One bad field discards the whole manifest, so no
// half-filled one is returned.
std::optional<BackupManifest> BackupManifest::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    BackupManifest manifest;
    const QJsonValue format = object.value(kFormat);
    // JSON numbers arrive as doubles, so a format given as the text "1" does not decode.
    if (!format.isDouble()) {
        return std::nullopt;
    }
    const double number = format.toDouble();
    if (number != double(qint64(number)) || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    manifest.format = int(number);
    if (!readText(object, kKind, manifest.kind) || !readText(object, kCreatedAt, manifest.createdAt)
        || !readText(object, kAppVersion, manifest.appVersion) || !readText(object, kAppBuild, manifest.appBuild)
        || !readOptionalText(object, kSchemaVersion, manifest.schemaVersion)
        || !readOptionalText(object, kServer, manifest.server)
        || !readOptionalText(object, kSchoolName, manifest.schoolName)) {
        return std::nullopt;
    }
    return manifest;
}

// Claim::none means only that nothing speaks against the file; text that is not a JSON object
// gives it too, so it does not prove a valid manifest.
BackupManifest::Claim BackupManifest::claimOf(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        return Claim::none;
    }
    const QJsonObject object = document.object();
    // The kind is judged first: a foreign kind with format 2 is otherKind, not newerFormat. A kind
    // of null is present but no string, so it also counts as foreign, while a missing kind is let
    // through.
    if (object.contains(kKind)) {
        const QJsonValue kind = object.value(kKind);
        if (!kind.isString() || kind.toString() != backupKind()) {
            return Claim::otherKind;
        }
    }
    if (object.contains(kFormat)) {
        const QJsonValue format = object.value(kFormat);
        // Format 2 is newer than currentFormat 1; a format that is no number is ignored here and
        // left for fromJson to reject.
        if (format.isDouble() && format.toDouble() > double(currentFormat)) {
            return Claim::newerFormat;
        }
    }
    return Claim::none;
}

namespace BackupFiles {

QString databaseEntry()
{
    return QStringLiteral("quillbrook.db");
}

QString manifestEntry()
{
    return QStringLiteral("manifest.json");
}

QString photosFolder()
{
    return QStringLiteral("photos");
}

QString attachmentsFolder()
{
    return QStringLiteral("attachments");
}

// BackupService::countsAsCopy and the partial-name pattern in BackupService.cpp spell this
// extension out themselves, so a change here must be made there too.
QString archiveExtension()
{
    return QStringLiteral("qbbackup");
}

QString fileTypeIdentifier()
{
    return QStringLiteral("org.quillbrook.backup");
}

QString mimeType()
{
    return QStringLiteral("application/x-quillbrook-backup");
}

QString timestamp(const QDateTime& instant)
{
    return DateTexts::backupTimestamp(instant);
}

// countsAsCopy looks for this same prefix, and pruneOldCopies sorts by the whole name, so the
// timestamp must keep its largest unit first for newer copies to sort ahead of older ones.
QString archiveBaseName(const QDateTime& instant)
{
    return QStringLiteral("quillbrook_") + timestamp(instant);
}

} // namespace BackupFiles
