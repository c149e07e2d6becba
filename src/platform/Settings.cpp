/*
 * Keeps typed values in a map in memory and mirrors that map to one binary file. The constructor
 * loads the file, getters answer from the map alone, and a setter or removal that changes the map
 * rewrites the whole file and then signals the key. reload and persist share one byte layout and
 * must change together. Two flags tie reading to writing: m_damaged holds back the next write
 * until the old file has been moved aside, and m_damageUntold makes the user's notice a single
 * one. No lock guards this state, so one store must not be used from several threads at once.
 */
#include "platform/Settings.h"

#include <sys/stat.h>

#include <cstdio>

#include <utility>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/PrivateFiles.h"

namespace {

constexpr quint32 fileMagic = 0x51425354; // "QBST"
// A file with another version number is treated as damaged, so raising this sets existing files
// aside.
constexpr quint16 fileVersion = 1;

// An unset variable and an empty one both lead to the user's generic configuration folder.
QString defaultFilePath()
{
    QString folder = qEnvironmentVariable("QUILLBROOK_CONFIG_DIR");
    if (folder.isEmpty()) {
        folder
            = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quillbrook");
    }
    return folder + QStringLiteral("/settings.dat");
}

// For a link that leads nowhere, the file a write would make (a write follows the
// link, as QSaveFile does) when it cannot be made; empty otherwise.
QString unreachableLinkTarget(const QString& path)
{
    QFileInfo target(path);
    if (!target.isSymLink()) {
        return {};
    }
    int depth = 128;
    // Follows at most 127 links, so a loop of links ends with depth at 0. A single link ends with
    // depth at 126: one pass at 127, then the test that finds no further link.
    while (--depth > 0 && target.isSymLink()) {
        target.setFile(target.symLinkTarget());
    }
    // A chain of links too long to follow is replaced by the file itself.
    const QFileInfo folder(target.absolutePath());
    if (depth == 0 || (folder.isDir() && folder.isWritable())) {
        return {};
    }
    return target.absoluteFilePath();
}

} // namespace

Settings& Settings::shared()
{
    // Made at the first call and never deleted, so references to it hold until the process ends.
    // The path is settled then; changing the environment variable later has no effect.
    static Settings* instance = new Settings(defaultFilePath());
    return *instance;
}

Settings::Settings(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    reload();
}

// Rebuilds the entries from disk without emitting changed, so code that caches values has to read
// them again after this call.
void Settings::reload()
{
    m_entries.clear();
    m_damaged = false;
    m_damageUntold = false;
    m_unreachableTarget.clear();
    if (m_filePath.isEmpty()) {
        return;
    }
    // The test follows links, so a link that leads nowhere arrives here just like a file not yet
    // written. Neither counts as damage.
    if (!QFileInfo::exists(m_filePath)) {
        m_unreachableTarget = unreachableLinkTarget(m_filePath);
        return;
    }
    // From here on, a file that does not read to its end as a whole is damaged: the
    // entries read before the damage are kept, and the file itself is kept aside
    // before the next write replaces it.
    m_damaged = true;
    m_damageUntold = true;
    // Only a regular file is read: opening a pipe or a device could wait for ever.
    struct stat info;
    if (::stat(QFile::encodeName(m_filePath).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    // An earlier version wrote the file readable by every account.
    PrivateFiles::restrictFile(m_filePath);
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    QDataStream in(&file);
    // Pins the encoding of strings and lists whatever Qt release runs the program; persist must
    // set the same version.
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    // An empty file yields 0 for both numbers and stops here, still marked as damaged.
    if (magic != fileMagic || version != fileVersion) {
        return;
    }
    qint32 count = 0;
    in >> count;
    if (count < 0) {
        return;
    }
    // The status turns bad at the first short read and ends the loop, whatever the count promises.
    // With a count of 5 and data cut inside the third entry, two entries are kept.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString key;
        qint32 kind = 0;
        in >> key >> kind;
        // The number from the file may match no kind; the switch's default case catches that.
        Entry entry { Kind(kind), {} };
        switch (entry.kind) {
        case Kind::Bool: {
            bool v = false;
            in >> v;
            entry.value = v;
            break;
        }
        case Kind::Int: {
            qint64 v = 0;
            in >> v;
            entry.value = v;
            break;
        }
        case Kind::Double: {
            double v = 0;
            in >> v;
            entry.value = v;
            break;
        }
        case Kind::String: {
            QString v;
            in >> v;
            entry.value = v;
            break;
        }
        case Kind::IntList: {
            QList<qint64> v;
            in >> v;
            entry.value = QVariant::fromValue(v);
            break;
        }
        case Kind::StringList: {
            QStringList v;
            in >> v;
            entry.value = v;
            break;
        }
        case Kind::Data: {
            QByteArray v;
            in >> v;
            entry.value = v;
            break;
        }
        default:
            return; // an unknown kind: the rest of the file cannot be trusted
        }
        if (in.status() == QDataStream::Ok) {
            m_entries.insert(key, entry);
        }
    }
    // Bytes left over after the last counted entry are damage too. A file with only its 10 header
    // bytes and a count of 0 is whole.
    m_damaged = in.status() != QDataStream::Ok || !in.atEnd();
    m_damageUntold = m_damaged;
}

QString Settings::damagedCopyPath() const
{
    return m_filePath + QStringLiteral(".damaged");
}

// Moves the damaged file aside, in place of an older copy; false when it stays where
// it is (it must then not be replaced).
bool Settings::keepDamagedFile() const
{
    struct stat info;
    // lstat looks at the path itself, so a link is found even if its target is gone. With nothing
    // there, nothing has to be kept and the write may go on.
    if (::lstat(QFile::encodeName(m_filePath).constData(), &info) != 0) {
        return true;
    }
    const QString copy = damagedCopyPath();
    QFile::remove(copy);
    // A plain rename, whatever the file is: a copy in its place would read it.
    if (::rename(QFile::encodeName(m_filePath).constData(), QFile::encodeName(copy).constData()) == 0) {
        return true;
    }
    qWarning("Settings: the damaged settings file could not be kept aside; it is not replaced");
    return false;
}

// persist may already have moved the file; m_damaged is then false while the notice is still due,
// and only the sentence is built. If the move fails here, m_damaged stays set and the next write
// tries it again.
std::optional<QString> Settings::takeDamageNotice()
{
    if (!std::exchange(m_damageUntold, false)) {
        return std::nullopt;
    }
    if (m_damaged) {
        if (!keepDamagedFile()) {
            return std::nullopt;
        }
        m_damaged = false;
    }
    return QStringLiteral("Les réglages de Quillbrook n'ont pas pu être lus : ils ont été remis à leurs valeurs par "
                          "défaut. Le fichier endommagé est conservé dans « %1 ».")
        .arg(QDir::toNativeSeparators(damagedCopyPath()));
}

std::optional<QString> Settings::unwritableNotice() const
{
    if (m_unreachableTarget.isEmpty()) {
        return std::nullopt;
    }
    // One arg call fills in both paths, so a "%2" inside the first path is not taken for a
    // placeholder.
    return QStringLiteral(
        "Les réglages de Quillbrook ne peuvent pas être enregistrés : « %1 » est un lien vers « %2 », "
        "qui n'existe pas et ne peut pas être créé. Les réglages que vous changerez seront perdus à "
        "la fermeture.")
        .arg(QDir::toNativeSeparators(m_filePath), QDir::toNativeSeparators(m_unreachableTarget));
}

void Settings::persist()
{
    if (m_filePath.isEmpty()) {
        return;
    }
    // This must come before the save, which would replace the only copy of the damaged file.
    // Clearing the flag keeps the next write from moving the new, good file over that copy.
    if (m_damaged) {
        if (!keepDamagedFile()) {
            return;
        }
        m_damaged = false;
    }
    PrivateFiles::makeFolder(QFileInfo(m_filePath).absolutePath());
    // The bytes go to a temporary file that takes the real name at commit, so a half-written file
    // does not appear at the path.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    // The settings name the school's server and folders: this account's only.
    ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    out << fileMagic << fileVersion << qint32(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        // The kind is stored as its enumerator's number, from 0 for Bool to 6 for Data. Reordering
        // the enumerators would change the meaning of existing files; a new kind belongs at the
        // end.
        out << it.key() << qint32(it->kind);
        switch (it->kind) {
        case Kind::Bool:
            out << it->value.toBool();
            break;
        case Kind::Int:
            out << it->value.toLongLong();
            break;
        case Kind::Double:
            out << it->value.toDouble();
            break;
        case Kind::String:
            out << it->value.toString();
            break;
        case Kind::IntList:
            out << it->value.value<QList<qint64>>();
            break;
        case Kind::StringList:
            out << it->value.toStringList();
            break;
        case Kind::Data:
            out << it->value.toByteArray();
            break;
        }
    }
    file.commit();
}

bool Settings::contains(const QString& key) const
{
    return m_entries.contains(key);
}

std::optional<Settings::Kind> Settings::kind(const QString& key) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend()) {
        return std::nullopt;
    }
    return it->kind;
}

QStringList Settings::keys() const
{
    return m_entries.keys();
}

// Kinds must match exactly and nothing is converted: after setInt stores 1, boolValue answers
// nothing, and its form with a fallback gives the fallback.
std::optional<QVariant> Settings::valueOf(const QString& key, Kind kind) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend() || it->kind != kind) {
        return std::nullopt;
    }
    return it->value;
}

std::optional<bool> Settings::boolValue(const QString& key) const
{
    const auto v = valueOf(key, Kind::Bool);
    return v ? std::optional<bool>(v->toBool()) : std::nullopt;
}

std::optional<qint64> Settings::intValue(const QString& key) const
{
    const auto v = valueOf(key, Kind::Int);
    return v ? std::optional<qint64>(v->toLongLong()) : std::nullopt;
}

std::optional<double> Settings::doubleValue(const QString& key) const
{
    const auto v = valueOf(key, Kind::Double);
    return v ? std::optional<double>(v->toDouble()) : std::nullopt;
}

std::optional<QString> Settings::stringValue(const QString& key) const
{
    const auto v = valueOf(key, Kind::String);
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

std::optional<QList<qint64>> Settings::intListValue(const QString& key) const
{
    const auto v = valueOf(key, Kind::IntList);
    return v ? std::optional<QList<qint64>>(v->value<QList<qint64>>()) : std::nullopt;
}

std::optional<QStringList> Settings::stringListValue(const QString& key) const
{
    const auto v = valueOf(key, Kind::StringList);
    return v ? std::optional<QStringList>(v->toStringList()) : std::nullopt;
}

std::optional<QByteArray> Settings::dataValue(const QString& key) const
{
    const auto v = valueOf(key, Kind::Data);
    return v ? std::optional<QByteArray>(v->toByteArray()) : std::nullopt;
}

// Equality covers kind and value: storing the same integer twice writes and signals once, but a
// Bool true over an Int 1 counts as a change.
void Settings::put(const QString& key, Kind kind, const QVariant& value)
{
    const Entry entry { kind, value };
    const auto it = m_entries.constFind(key);
    if (it != m_entries.cend() && *it == entry) {
        return;
    }
    m_entries.insert(key, entry);
    // Map and file are handled before the signal, so a slot that reads the key gets the new value.
    persist();
    Q_EMIT changed(key);
}

void Settings::setBool(const QString& key, bool value)
{
    put(key, Kind::Bool, value);
}

void Settings::setInt(const QString& key, qint64 value)
{
    put(key, Kind::Int, value);
}

void Settings::setDouble(const QString& key, double value)
{
    put(key, Kind::Double, value);
}

void Settings::setString(const QString& key, const QString& value)
{
    put(key, Kind::String, value);
}

void Settings::setIntList(const QString& key, const QList<qint64>& value)
{
    // QVariant has no constructor for this list type, so it is wrapped explicitly and must be
    // taken out as the same type.
    put(key, Kind::IntList, QVariant::fromValue(value));
}

void Settings::setStringList(const QString& key, const QStringList& value)
{
    put(key, Kind::StringList, value);
}

void Settings::setData(const QString& key, const QByteArray& value)
{
    put(key, Kind::Data, value);
}

void Settings::remove(const QString& key)
{
    if (m_entries.remove(key) > 0) {
        persist();
        Q_EMIT changed(key);
    }
}
