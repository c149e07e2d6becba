#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// The program's typed settings store. Every value keeps the kind it was written
// with, so rules can ask whether a key "holds a Boolean" or "is a list of
// integers". Each write replaces the file atomically; `changed` names the key.
// A file that cannot be read as a whole (random, truncated, empty, unreadable) is
// moved aside as "settings.dat.damaged" before the first write replaces it.
class Settings : public QObject
{
    Q_OBJECT

public:
    enum class Kind {
        Bool,
        Int,
        Double,
        String,
        IntList,
        StringList,
        Data,
    };

    // The process-wide store, kept in $QUILLBROOK_CONFIG_DIR/settings.dat or
    // ~/.config/Quillbrook/settings.dat.
    static Settings& shared();

    // A store kept in `filePath`; an empty path keeps it in memory only (tests).
    explicit Settings(const QString& filePath = {}, QObject* parent = nullptr);

    QString filePath() const { return m_filePath; }
    // Where a damaged file is kept: the file's path followed by ".damaged".
    QString damagedCopyPath() const;

    bool contains(const QString& key) const;
    std::optional<Kind> kind(const QString& key) const;
    QStringList keys() const;

    // Each getter answers only when the key holds a value of that kind.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QList<qint64>> intListValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;

    bool boolValue(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    qint64 intValue(const QString& key, qint64 fallback) const { return intValue(key).value_or(fallback); }
    double doubleValue(const QString& key, double fallback) const { return doubleValue(key).value_or(fallback); }
    QString stringValue(const QString& key, const QString& fallback) const
    {
        return stringValue(key).value_or(fallback);
    }

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setIntList(const QString& key, const QList<qint64>& value);
    void setStringList(const QString& key, const QStringList& value);
    void setData(const QString& key, const QByteArray& value);
    void remove(const QString& key);

    // Re-reads the file (used after another process changed it).
    void reload();

    // When the file could not be read as a whole at the last reading, keeps it aside
    // now (see damagedCopyPath) and gives the French sentence that tells the user the
    // settings were reset and where the damaged copy is; once per damage. None when
    // the file read well, or when it could not be kept aside (it is then left as it is).
    std::optional<QString> takeDamageNotice();
    // When the file's path is a link to a file that does not exist and cannot be made
    // (its folder is missing or read-only), no write can keep the settings: the French
    // sentence that says so and where. Given at each reading that finds it.
    std::optional<QString> unwritableNotice() const;

Q_SIGNALS:
    void changed(const QString& key);

private:
    struct Entry
    {
        Kind kind;
        QVariant value;
        bool operator==(const Entry& other) const { return kind == other.kind && value == other.value; }
    };

    void put(const QString& key, Kind kind, const QVariant& value);
    void persist();
    bool keepDamagedFile() const;
    std::optional<QVariant> valueOf(const QString& key, Kind kind) const;

    QString m_filePath;
    QMap<QString, Entry> m_entries;
    // The file on disk could not be read as a whole and has not been kept aside yet.
    bool m_damaged = false;
    // The last reading found the file damaged and the user has not been told yet.
    bool m_damageUntold = false;
    // The file that a link at the path leads to, when it can be neither read nor made.
    QString m_unreachableTarget;
};
