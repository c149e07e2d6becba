#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>

class Settings;

// The manifest.json of a backup archive: what the file is, when and by which build
// it was written, against which schema, and for which server and institution.
struct BackupManifest
{
    int format = 1;
    QString kind;
    QString createdAt;
    QString appVersion;
    QString appBuild;
    std::optional<QString> schemaVersion;
    std::optional<QString> server;
    std::optional<QString> schoolName;

    bool operator==(const BackupManifest&) const = default;

    // The archive format this build writes (and the newest it reads).
    static constexpr int currentFormat = 1;
    // "quillbrook-backup".
    static QString backupKind();

    // The manifest of an archive written now: the running build's version and
    // build ("?" when unknown), the trimmed server address and institution name
    // of the shared settings (absent when empty), and the current instant.
    static BackupManifest current(const std::optional<QString>& schemaVersion);
    // The same from explicit inputs.
    static BackupManifest current(const std::optional<QString>& schemaVersion,
        const Settings& settings,
        const QDateTime& now,
        const QString& appVersion,
        const QString& appBuild);

    // True when both addresses are equal once trimmed, lower-cased and stripped of
    // every trailing "/". Scheme, port and path are compared as written.
    static bool sameServer(const QString& first, const QString& second);

    // One pretty-printed JSON object with sorted keys; absent optionals left out.
    QByteArray toJson() const;
    // Absent when the text is not a JSON object holding the five required fields
    // with the right types. Unknown keys are ignored.
    static std::optional<BackupManifest> fromJson(const QByteArray& json);

    // What a manifest says it is, read from its two fields alone, whatever the others:
    // a file with another `kind` (or one that is no text) is not a backup of ours, and
    // one with a `format` above ours needs a newer version.
    enum class Claim {
        none,
        otherKind,
        newerFormat,
    };
    static Claim claimOf(const QByteArray& json);
};

// Names and types of backup files.
namespace BackupFiles {

// "quillbrook.db", "manifest.json", "photos", "attachments".
QString databaseEntry();
QString manifestEntry();
QString photosFolder();
QString attachmentsFolder();

// "qbbackup"; the file type "org.quillbrook.backup", MIME "application/x-quillbrook-backup".
QString archiveExtension();
QString fileTypeIdentifier();
QString mimeType();

// "yyyy-MM-dd_HHmmss" of `instant` in the computer's local time.
QString timestamp(const QDateTime& instant);
// "quillbrook_" followed by the timestamp, without extension.
QString archiveBaseName(const QDateTime& instant);

} // namespace BackupFiles
