#include "services/sync/PullReplyFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include "db/Database.h"
#include "platform/AppError.h"
#include "services/sync/SyncTables.h"

namespace {

// Iterative: a deep document cannot exhaust the stack; numbers come as their text, so
// that an integer is kept exactly and one beyond 64 bits can be quoted as sent.
constexpr unsigned parseFlags
    = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
// As deep as the Qt reader goes; deeper documents are refused, as it refuses them.
constexpr int nestingLimit = 1024;

const QString step = QStringLiteral(" › ");

AppError unreadableReply()
{
    return AppError(QStringLiteral("La réponse du serveur n'est pas un document JSON lisible."));
}

// A file read through a C stream, closed when done.
class OpenFile
{
public:
    OpenFile(const QString& path, qint64 offset)
        : m_file(std::fopen(QFile::encodeName(path).constData(), "rb"))
    {
        if (!m_file || (offset > 0 && fseeko(m_file, off_t(offset), SEEK_SET) != 0)) {
            throw unreadableReply();
        }
    }
    ~OpenFile()
    {
        if (m_file) {
            std::fclose(m_file);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    std::FILE* get() const { return m_file; }

private:
    std::FILE* m_file = nullptr;
};

// A JSON number as the Qt reader takes it: an integer that 64 bits hold stays exact,
// anything else is a double. `asSent` is set when no double holds an integer as written.
std::optional<QJsonValue> numberOf(const char* text, size_t length, bool& asSent)
{
    const char* end = text + length;
    const bool integral = std::none_of(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; });
    if (integral) {
        qint64 whole = 0;
        const auto [at, error] = std::from_chars(text, end, whole);
        if (error == std::errc() && at == end) {
            return QJsonValue(whole);
        }
    }
    double number = 0;
    const auto [at, error] = std::from_chars(text, end, number);
    if (error != std::errc() || at != end || !std::isfinite(number)) {
        return std::nullopt; // beyond what a double holds: not a number JSON readers share
    }
    asSent = integral;
    return QJsonValue(number);
}

// Builds one JSON value from the reader's events, as QJsonDocument would have read it
// (of duplicate keys, the last one).
class ValueBuilder
{
public:
    bool active() const { return m_active; }
    void start() { m_active = true, m_frames.clear(), m_numbers.clear(), m_result = QJsonValue(); }
    // The value, once the last event of it came.
    bool done() const { return m_active && m_complete; }
    QJsonValue take()
    {
        m_active = false;
        m_complete = false;
        return std::move(m_result);
    }
    // The top-level members' numbers no double holds, as sent.
    QHash<QString, QString> takeNumbers() { return std::move(m_numbers); }

    bool scalar(QJsonValue value)
    {
        if (m_frames.empty()) {
            m_result = std::move(value);
            m_complete = true;
            return true;
        }
        Frame& frame = m_frames.back();
        if (frame.isObject) {
            frame.object.insert(frame.key, std::move(value));
        } else {
            frame.array.append(std::move(value));
        }
        return true;
    }
    bool number(const char* text, size_t length)
    {
        bool asSent = false;
        auto value = numberOf(text, length, asSent);
        if (!value) {
            return false;
        }
        if (asSent && m_frames.size() == 1 && m_frames.back().isObject) {
            m_numbers.insert(m_frames.back().key, QString::fromLatin1(text, qsizetype(length)));
        }
        return scalar(std::move(*value));
    }
    bool key(const char* text, size_t length)
    {
        m_frames.back().key = QString::fromUtf8(text, qsizetype(length));
        return true;
    }
    bool open(bool isObject)
    {
        if (m_frames.size() >= size_t(nestingLimit)) {
            return false;
        }
        m_frames.push_back(Frame { isObject, {}, {}, {} });
        return true;
    }
    bool close()
    {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        return scalar(frame.isObject ? QJsonValue(std::move(frame.object)) : QJsonValue(std::move(frame.array)));
    }

private:
    struct Frame
    {
        bool isObject = false;
        QJsonObject object;
        QJsonArray array;
        QString key;
    };
    bool m_active = false;
    bool m_complete = false;
    std::vector<Frame> m_frames;
    QJsonValue m_result;
    QHash<QString, QString> m_numbers;
};

// Two independent 64-bit hashes of a record id: a duplicate within one table is found
// without keeping every id of a large table in memory.
struct IdMark
{
    quint64 a = 0;
    quint64 b = 0;
    qint32 index = 0;
};

IdMark markOf(const char* text, size_t length, qint32 index)
{
    const QByteArrayView id(text, qsizetype(length));
    return {
        quint64(qHash(id, size_t(0x9e3779b97f4a7c15ULL))), quint64(qHash(id, size_t(0xc2b2ae3d27d4eb4fULL))), index
    };
}

// The indexes of the marks that a later mark of the same id replaces, ascending.
std::vector<qint32> supersededOf(std::vector<IdMark>& marks)
{
    std::vector<qint32> out;
    std::sort(marks.begin(), marks.end(), [](const IdMark& x, const IdMark& y) {
        return std::tie(x.a, x.b, x.index) < std::tie(y.a, y.b, y.index);
    });
    for (size_t i = 0; i + 1 < marks.size(); ++i) {
        if (marks[i].a == marks[i + 1].a && marks[i].b == marks[i + 1].b) {
            out.push_back(marks[i].index);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// The first reading: the reply's members besides "changes", and the map of the changes.
// Each container open is a frame saying what it is; a value of no interest is skipped.
class PullReplyHeadReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, PullReplyHeadReader>
{
public:
    PullReplyHeadReader(PullReplyFile& file, rapidjson::FileReadStream& stream)
        : m_file(file)
        , m_stream(stream)
    {
    }

    bool Null() { return scalar(Kind::null, QJsonValue::Null); }
    bool Bool(bool b) { return scalar(Kind::boolean, QJsonValue(b)); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_value.active()) {
            return m_value.number(text, length) && finishValue();
        }
        bool asSent = false;
        std::optional<QJsonValue> number = numberOf(text, length, asSent);
        if (!number) {
            return false;
        }
        return scalar(Kind::number, std::move(*number));
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_value.active()) {
            return m_value.scalar(QJsonValue(QString::fromUtf8(text, qsizetype(length)))) && finishValue();
        }
        if (keeps()) {
            return scalar(Kind::string, QJsonValue(QString::fromUtf8(text, qsizetype(length))));
        }
        if (!m_frames.empty() && m_frames.back().role == Role::row && m_frames.back().keyIsId) {
            m_rowId = markOf(text, length, m_frames.back().index);
        }
        return scalar(Kind::string, QJsonValue());
    }
    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_value.active()) {
            return m_value.key(text, length);
        }
        Frame& frame = m_frames.back();
        if (frame.role == Role::row) {
            frame.keyIsId = length == 2 && text[0] == 'i' && text[1] == 'd';
            if (frame.keyIsId) {
                m_rowId.reset(); // of duplicate keys, the last one
            }
            return true;
        }
        if (frame.role != Role::skip) {
            frame.key = QByteArray(text, qsizetype(length));
        }
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool rootIsObject = false;

private:
    enum class Kind { null, boolean, number, string, object, array };
    enum class Role {
        skip, // a value of no interest
        root,
        changes,
        section, // "rows", "deleted" or "pivots" as an object
        mustBeEmpty, // an array standing for an empty map
        rowsTable,
        deletedTable,
        pivotTable,
        pivotParent,
        row,
    };
    struct Frame
    {
        Role role = Role::skip;
        QByteArray key; // the member being read, in an object (not kept in rows)
        bool keyIsId = false; // in a row: the member being read is "id"
        qint32 index = -1; // the element being read, in an array
        bool readable = true;
        QString name; // of the section, the table or the parent
        std::vector<IdMark> marks; // rowsTable: the ids met
        QHash<QString, qint32> parentIndex; // pivotTable: each parent's last index
        QMap<QString, bool> parentUnreadable; // pivotTable: parent -> left out
        qint32 members = 0;
    };

    // The section a table frame belongs to.
    QMap<QString, PullReplyFile::Member>& sectionOf(const QString& name)
    {
        if (name == QLatin1String("rows")) {
            return m_file.m_rows;
        }
        if (name == QLatin1String("deleted")) {
            return m_file.m_deleted;
        }
        return m_file.m_pivots;
    }

    // The role of a value that starts in the innermost frame, and its kind.
    Role roleOf(Kind kind)
    {
        if (m_frames.empty()) {
            rootIsObject = kind == Kind::object;
            return kind == Kind::object ? Role::root : Role::skip;
        }
        Frame& parent = m_frames.back();
        switch (parent.role) {
        case Role::root:
            if (parent.key == "changes") {
                resetChanges();
                if (kind == Kind::object) {
                    return Role::changes;
                }
                if (kind == Kind::array) {
                    m_emptyName = QStringLiteral("changes");
                    return Role::mustBeEmpty;
                }
                m_changesUnreadable = true;
            }
            return Role::skip;
        case Role::changes: {
            const QString name = QString::fromUtf8(parent.key);
            if (name != QLatin1String("rows") && name != QLatin1String("deleted") && name != QLatin1String("pivots")) {
                return Role::skip;
            }
            // A section sent again replaces the first, its unreadable tables too.
            sectionOf(name).clear();
            m_sectionUnreadable.remove(name);
            m_tableUnreadable.remove(name);
            if (kind == Kind::object) {
                return Role::section;
            }
            if (kind == Kind::array) {
                m_emptyName = name;
                return Role::mustBeEmpty;
            }
            m_sectionUnreadable.insert(name);
            return Role::skip;
        }
        case Role::section: {
            const QString table = QString::fromUtf8(parent.key);
            QMap<QString, PullReplyFile::Member>& section = sectionOf(parent.name);
            section.remove(table);
            m_tableUnreadable[parent.name].remove(table);
            const bool pivots = parent.name == QLatin1String("pivots");
            if (kind == Kind::array) {
                if (pivots) {
                    m_emptyName = QStringLiteral("pivots") + step + table;
                    section.insert(table, {}); // empty, unless it holds something
                    return Role::mustBeEmpty;
                }
                return parent.name == QLatin1String("rows") ? Role::rowsTable : Role::deletedTable;
            }
            if (kind == Kind::object && pivots) {
                return Role::pivotTable;
            }
            m_tableUnreadable[parent.name].insert(table);
            return Role::skip;
        }
        case Role::rowsTable:
            ++parent.index;
            if (kind == Kind::object) {
                m_rowId.reset();
                return Role::row;
            }
            parent.readable = false;
            return Role::skip;
        case Role::deletedTable:
            ++parent.index;
            parent.readable = parent.readable && kind == Kind::string;
            return Role::skip;
        case Role::pivotTable: {
            const QString key = QString::fromUtf8(parent.key);
            parent.parentIndex.insert(key, parent.members++);
            parent.parentUnreadable.insert(key, kind != Kind::array);
            return kind == Kind::array ? Role::pivotParent : Role::skip;
        }
        case Role::pivotParent:
            ++parent.index;
            parent.readable = parent.readable && kind == Kind::object;
            return Role::skip;
        case Role::mustBeEmpty:
            parent.readable = false;
            return Role::skip;
        case Role::row:
        case Role::skip:
            return Role::skip;
        }
        return Role::skip;
    }

    void resetChanges()
    {
        m_file.m_rows.clear();
        m_file.m_deleted.clear();
        m_file.m_pivots.clear();
        m_changesUnreadable = false;
        m_sectionUnreadable.clear();
        m_tableUnreadable.clear();
    }

    // A member of the root that the pull reads is kept whole.
    bool keeps() const
    {
        return m_frames.size() == 1 && m_frames.back().role == Role::root
            && (m_frames.back().key == "protocol" || m_frames.back().key == "cursor" || m_frames.back().key == "full"
                || m_frames.back().key == "caller" || m_frames.back().key == "portraits_seeded");
    }

    bool scalar(Kind kind, QJsonValue value)
    {
        if (m_value.active()) {
            return m_value.scalar(std::move(value)) && finishValue();
        }
        if (keeps()) {
            m_file.m_head.insert(QString::fromUtf8(m_frames.back().key), value);
            return true;
        }
        roleOf(kind);
        return true;
    }

    bool finishValue()
    {
        if (m_value.done()) {
            m_file.m_head.insert(QString::fromUtf8(m_frames.back().key), m_value.take());
        }
        return true;
    }

    bool open(bool isObject)
    {
        if (m_value.active()) {
            return m_value.open(isObject);
        }
        if (keeps()) {
            m_value.start();
            return m_value.open(isObject);
        }
        if (m_frames.size() >= size_t(nestingLimit)) {
            return false;
        }
        Frame& parent = m_frames.empty() ? m_none : m_frames.back();
        const Role role = roleOf(isObject ? Kind::object : Kind::array);
        Frame frame;
        frame.role = role;
        switch (role) {
        case Role::section:
            frame.name = QString::fromUtf8(parent.key);
            break;
        case Role::rowsTable:
        case Role::deletedTable:
        case Role::pivotTable:
            frame.name = QString::fromUtf8(parent.key);
            m_offset = qint64(m_stream.Tell());
            break;
        case Role::row:
            frame.index = parent.index;
            break;
        case Role::mustBeEmpty:
            frame.name = m_emptyName;
            break;
        default:
            break;
        }
        m_frames.push_back(std::move(frame));
        if (role == Role::rowsTable || role == Role::deletedTable || role == Role::pivotTable) {
            m_frames.back().members = 0;
            m_tableOffset.push_back(m_offset);
        }
        return true;
    }

    bool close()
    {
        if (m_value.active()) {
            return m_value.close() && finishValue();
        }
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        switch (frame.role) {
        case Role::row:
            if (m_rowId) {
                m_frames.back().marks.push_back(*m_rowId);
                m_rowId.reset();
            }
            break;
        case Role::rowsTable:
        case Role::deletedTable: {
            const qint64 offset = m_tableOffset.back();
            m_tableOffset.pop_back();
            const QString section = frame.role == Role::rowsTable ? QStringLiteral("rows") : QStringLiteral("deleted");
            if (!frame.readable) {
                m_tableUnreadable[section].insert(frame.name);
                break;
            }
            PullReplyFile::Member member;
            member.offset = offset;
            member.superseded = supersededOf(frame.marks);
            sectionOf(section).insert(frame.name, std::move(member));
            break;
        }
        case Role::pivotTable: {
            const qint64 offset = m_tableOffset.back();
            m_tableOffset.pop_back();
            PullReplyFile::Member member;
            member.offset = offset;
            // Of a parent named twice, the last one; the others are passed over.
            QSet<qint32> last;
            for (auto it = frame.parentIndex.cbegin(); it != frame.parentIndex.cend(); ++it) {
                last.insert(it.value());
            }
            for (qint32 i = 0; i < frame.members; ++i) {
                if (!last.contains(i)) {
                    member.superseded.push_back(i);
                }
            }
            for (auto it = frame.parentUnreadable.cbegin(); it != frame.parentUnreadable.cend(); ++it) {
                if (it.value()) {
                    member.parents.append(it.key());
                }
            }
            m_file.m_pivots.insert(frame.name, std::move(member));
            break;
        }
        case Role::pivotParent:
            if (!frame.readable) {
                Frame& table = m_frames.back();
                table.parentUnreadable.insert(QString::fromUtf8(table.key), true);
            }
            break;
        case Role::mustBeEmpty:
            if (!frame.readable) {
                if (frame.name == QLatin1String("changes")) {
                    m_changesUnreadable = true;
                } else if (frame.name.startsWith(QLatin1String("pivots") + step)) {
                    const QString table = frame.name.mid(QStringLiteral("pivots").size() + step.size());
                    m_file.m_pivots.remove(table);
                    m_tableUnreadable[QStringLiteral("pivots")].insert(table);
                } else {
                    m_sectionUnreadable.insert(frame.name);
                }
            }
            break;
        default:
            break;
        }
        return true;
    }

public:
    // The names of what was left out, in the order ServerChanges::fromJson gives them.
    QStringList unreadable() const
    {
        if (m_changesUnreadable) {
            return { QStringLiteral("changes") };
        }
        QStringList out;
        for (const QString& section : { QStringLiteral("rows"), QStringLiteral("deleted"), QStringLiteral("pivots") }) {
            if (m_sectionUnreadable.contains(section)) {
                out.append(section);
                continue;
            }
            QMap<QString, bool> named; // table -> the table itself left out
            for (const QString& table : m_tableUnreadable.value(section)) {
                named.insert(table, true);
            }
            if (section == QLatin1String("pivots")) {
                for (auto it = m_file.m_pivots.cbegin(); it != m_file.m_pivots.cend(); ++it) {
                    if (!it.value().parents.isEmpty()) {
                        named.insert(it.key(), false);
                    }
                }
            }
            for (auto it = named.cbegin(); it != named.cend(); ++it) {
                if (it.value()) {
                    out.append(section + step + it.key());
                    continue;
                }
                QStringList parents = m_file.m_pivots.value(it.key()).parents;
                parents.sort();
                for (const QString& parent : parents) {
                    out.append(section + step + it.key() + step + parent);
                }
            }
        }
        return out;
    }

private:
    PullReplyFile& m_file;
    rapidjson::FileReadStream& m_stream;
    std::vector<Frame> m_frames;
    Frame m_none;
    ValueBuilder m_value;
    std::optional<IdMark> m_rowId;
    qint64 m_offset = -1;
    std::vector<qint64> m_tableOffset;
    QString m_emptyName;
    bool m_changesUnreadable = false;
    QSet<QString> m_sectionUnreadable;
    QHash<QString, QSet<QString>> m_tableUnreadable; // section -> tables left out
};

namespace {

// The second reading: the children of one container, each built whole and handed over.
class ChildReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ChildReader>
{
public:
    using Child = std::function<void(const QString&, qint32, QJsonValue, QHash<QString, QString>)>;
    explicit ChildReader(const Child& child)
        : m_child(child)
    {
    }

    bool Null() { return scalar(QJsonValue::Null); }
    bool Bool(bool b) { return scalar(QJsonValue(b)); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_depth == 0) {
            return false;
        }
        if (!m_value.active()) {
            m_value.start();
        }
        return m_value.number(text, length) && handOver();
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        return scalar(QJsonValue(QString::fromUtf8(text, qsizetype(length))));
    }
    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_depth == 1) {
            m_key = QString::fromUtf8(text, qsizetype(length));
            return true;
        }
        return m_value.key(text, length);
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    bool scalar(QJsonValue value)
    {
        if (m_depth == 0) {
            return false;
        }
        if (!m_value.active()) {
            m_value.start();
        }
        return m_value.scalar(std::move(value)) && handOver();
    }
    bool open(bool isObject)
    {
        if (m_depth++ == 0) {
            return true;
        }
        if (!m_value.active()) {
            m_value.start();
        }
        return m_value.open(isObject);
    }
    bool close()
    {
        if (--m_depth == 0) {
            return true;
        }
        return m_value.close() && handOver();
    }
    bool handOver()
    {
        if (m_value.done()) {
            QHash<QString, QString> numbers = m_value.takeNumbers();
            m_child(m_key, m_index++, m_value.take(), std::move(numbers));
        }
        return true;
    }

    const Child& m_child;
    ValueBuilder m_value;
    int m_depth = 0;
    qint32 m_index = 0;
    QString m_key;
};

// The list's elements as objects (the first reading checked that each one is).
QList<QJsonObject> objectsOf(const QJsonValue& value)
{
    QList<QJsonObject> out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        out.append(element.toObject());
    }
    return out;
}

bool isSuperseded(const PullReplyFile::Member& member, qint32 index)
{
    return std::binary_search(member.superseded.begin(), member.superseded.end(), index);
}

} // namespace

PullReplyFile::PullReplyFile(QString path)
    : m_path(std::move(path))
{
    OpenFile file(m_path, 0);
    char buffer[65536];
    rapidjson::FileReadStream stream(file.get(), buffer, sizeof buffer);
    PullReplyHeadReader handler(*this, stream);
    rapidjson::Reader reader;
    const rapidjson::ParseResult parsed = reader.Parse<parseFlags>(stream, handler);
    if (parsed.IsError() || std::ferror(file.get())) {
        throw unreadableReply();
    }
    m_isObject = handler.rootIsObject;
    if (!m_isObject) {
        m_head = {};
        m_rows.clear();
        m_deleted.clear();
        m_pivots.clear();
        return;
    }
    m_unreadable = handler.unreadable();
}

PullReplyFile::~PullReplyFile() = default;

void PullReplyFile::readChildren(
    qint64 offset, const std::function<void(const QString&, qint32, QJsonValue, QHash<QString, QString>)>& child) const
{
    if (offset < 0) {
        return;
    }
    OpenFile file(m_path, offset);
    char buffer[65536];
    rapidjson::FileReadStream stream(file.get(), buffer, sizeof buffer);
    if (stream.Peek() != '[' && stream.Peek() != '{') {
        throw unreadableReply(); // the file changed since it was read
    }
    ChildReader handler(child);
    rapidjson::Reader reader;
    const rapidjson::ParseResult parsed = reader.Parse<parseFlags | rapidjson::kParseStopWhenDoneFlag>(stream, handler);
    if (parsed.IsError()) {
        throw unreadableReply();
    }
}

QHash<QString, QStringList> PullReplyFile::readDeleted() const
{
    QHash<QString, QStringList> out;
    for (auto it = m_deleted.cbegin(); it != m_deleted.cend(); ++it) {
        QStringList& ids = out[it.key()];
        readChildren(it.value().offset, [&ids](const QString&, qint32, QJsonValue value, QHash<QString, QString>) {
            ids.append(value.toString());
        });
    }
    return out;
}

namespace {

// A large reply's rows pass through the connection's page cache once: while they are
// written, the cache keeps at most this many KiB of pages, so that the memory a pull
// takes stays the same whatever the size of the school; the connection's own size comes
// back after. A small reply leaves the cache (and what it holds for the screens) alone.
constexpr qint64 largeReplyBytes = qint64(64) * 1024 * 1024;
constexpr qint64 cacheWhileLargeKiB = 131072;

class SmallerCache
{
public:
    SmallerCache(Database& db, qint64 replyBytes)
        : m_db(db)
    {
        if (replyBytes < largeReplyBytes) {
            return;
        }
        m_kept = db.fetchValue(QStringLiteral("PRAGMA cache_size")).toLongLong();
        if (m_kept >= 0 || -m_kept > cacheWhileLargeKiB) {
            db.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(cacheWhileLargeKiB));
            m_restore = true;
        }
    }
    ~SmallerCache()
    {
        if (m_restore) {
            try {
                m_db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(m_kept));
            } catch (...) {
                // The connection keeps the smaller cache; it fills as pages are read.
            }
        }
    }
    SmallerCache(const SmallerCache&) = delete;
    SmallerCache& operator=(const SmallerCache&) = delete;

private:
    Database& m_db;
    qint64 m_kept = 0;
    bool m_restore = false;
};

} // namespace

SyncExchange::ApplyResult PullReplyFile::apply(
    Database& db, std::optional<qint64> cursor, bool full, const std::optional<QJsonObject>& caller) const
{
    const SmallerCache cache(db, QFileInfo(m_path).size());
    SyncExchange::Applier applier(db, full, false, {});
    QHash<QString, QString> numbers;
    applier.setNumbersAsSent(&numbers);
    applier.deleteRecords(readDeleted());
    for (const SyncTable& table : SyncTables::all()) {
        if (table.importRule.isPivot()) {
            const auto found = m_pivots.constFind(table.name);
            if (found == m_pivots.constEnd()) {
                continue;
            }
            const Member& member = found.value();
            readChildren(
                member.offset, [&](const QString& parent, qint32 index, QJsonValue value, QHash<QString, QString>) {
                    if (!value.isArray() || isSuperseded(member, index) || member.parents.contains(parent)) {
                        return;
                    }
                    applier.writeLinks(table, parent, objectsOf(value));
                });
            continue;
        }
        const auto found = m_rows.constFind(table.name);
        if (found == m_rows.constEnd()) {
            continue;
        }
        const Member& member = found.value();
        QList<QJsonObject> batch;
        batch.reserve(batchRows);
        readChildren(member.offset, [&](const QString&, qint32 index, QJsonValue value, QHash<QString, QString> sent) {
            if (isSuperseded(member, index)) {
                return;
            }
            QJsonObject row = value.toObject();
            if (!sent.isEmpty()) {
                const QString id = row.value(QLatin1String("id")).toString();
                for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
                    numbers.insert(ServerChanges::numberKey(table.name, id, it.key()), it.value());
                }
            }
            batch.append(std::move(row));
            if (batch.size() == batchRows) {
                applier.writeRows(table, batch);
                batch.clear();
                numbers.clear();
            }
        });
        if (!batch.isEmpty()) {
            applier.writeRows(table, batch);
            numbers.clear();
        }
        applier.endRows(table);
    }
    return applier.finish(m_unreadable, cursor, caller);
}

namespace {

// A reading of a table's rows that builds only the members named of each row.
class MembersReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, MembersReader>
{
public:
    MembersReader(const QStringList& names, const std::function<void(const QList<QJsonValue>&)>& row)
        : m_row(row)
    {
        for (const QString& name : names) {
            m_names.append(name.toUtf8());
        }
        m_values.resize(names.size());
    }

    bool Null() { return scalar(QJsonValue::Null); }
    bool Bool(bool b) { return scalar(QJsonValue(b)); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        if (!wanted()) {
            return true;
        }
        bool asSent = false;
        std::optional<QJsonValue> number = numberOf(text, length, asSent);
        return number && scalar(std::move(*number));
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        return !wanted() || scalar(QJsonValue(QString::fromUtf8(text, qsizetype(length))));
    }
    bool StartObject() { return open(); }
    bool StartArray() { return open(); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_depth == 2) {
            m_slot = -1;
            for (qsizetype i = 0; i < m_names.size(); ++i) {
                if (m_names.at(i) == QByteArrayView(text, qsizetype(length))) {
                    m_slot = i;
                    break;
                }
            }
        }
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    bool wanted() const { return m_depth == 2 && m_slot >= 0; }
    bool scalar(QJsonValue value)
    {
        if (wanted()) {
            m_values[m_slot] = std::move(value); // of duplicate keys, the last one
        }
        return true;
    }
    bool open()
    {
        if (wanted()) {
            m_values[m_slot] = QJsonValue(QJsonValue::Undefined); // not a value the join reads
        }
        if (++m_depth == 2) {
            m_slot = -1;
            std::fill(m_values.begin(), m_values.end(), QJsonValue(QJsonValue::Undefined));
        }
        return true;
    }
    bool close()
    {
        if (--m_depth == 1) {
            m_row(m_values);
        }
        return true;
    }

    const std::function<void(const QList<QJsonValue>&)>& m_row;
    QList<QByteArray> m_names;
    QList<QJsonValue> m_values;
    int m_depth = 0;
    qsizetype m_slot = -1;
};

} // namespace

void PullReplyFile::readRows(const QString& table, const std::function<void(const QJsonObject&)>& row) const
{
    const auto found = m_rows.constFind(table);
    if (found == m_rows.constEnd()) {
        return;
    }
    readChildren(found.value().offset,
        [&row](const QString&, qint32, QJsonValue value, QHash<QString, QString>) { row(value.toObject()); });
}

void PullReplyFile::readRowMembers(
    const QString& table, const QStringList& names, const std::function<void(const QList<QJsonValue>&)>& row) const
{
    const auto found = m_rows.constFind(table);
    if (found == m_rows.constEnd() || found.value().offset < 0) {
        return;
    }
    OpenFile file(m_path, found.value().offset);
    char buffer[65536];
    rapidjson::FileReadStream stream(file.get(), buffer, sizeof buffer);
    if (stream.Peek() != '[') {
        throw unreadableReply(); // the file changed since it was read
    }
    MembersReader handler(names, row);
    rapidjson::Reader reader;
    const rapidjson::ParseResult parsed = reader.Parse<parseFlags | rapidjson::kParseStopWhenDoneFlag>(stream, handler);
    if (parsed.IsError()) {
        throw unreadableReply();
    }
}

void PullReplyFile::readLinkSets(
    const QString& table, const std::function<void(const QString&, QList<QJsonObject>)>& set) const
{
    const auto found = m_pivots.constFind(table);
    if (found == m_pivots.constEnd()) {
        return;
    }
    const Member& member = found.value();
    readChildren(
        member.offset, [&set, &member](const QString& parent, qint32 index, QJsonValue value, QHash<QString, QString>) {
            if (value.isArray() && !isSuperseded(member, index) && !member.parents.contains(parent)) {
                set(parent, objectsOf(value));
            }
        });
}

ServerChanges PullReplyFile::changes() const
{
    ServerChanges out;
    out.unreadable = m_unreadable;
    out.deleted = readDeleted();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        QList<QJsonObject>& list = out.rows[it.key()];
        const QString& table = it.key();
        readChildren(it.value().offset,
            [&list, &out, &table](const QString&, qint32, QJsonValue value, QHash<QString, QString> sent) {
                QJsonObject row = value.toObject();
                if (!sent.isEmpty()) {
                    const QString id = row.value(QLatin1String("id")).toString();
                    for (auto n = sent.cbegin(); n != sent.cend(); ++n) {
                        out.numbersAsSent.insert(ServerChanges::numberKey(table, id, n.key()), n.value());
                    }
                }
                list.append(std::move(row));
            });
    }
    for (auto it = m_pivots.cbegin(); it != m_pivots.cend(); ++it) {
        QHash<QString, QList<QJsonObject>>& parents = out.pivots[it.key()];
        const Member& member = it.value();
        readChildren(member.offset,
            [&parents, &member](const QString& parent, qint32 index, QJsonValue value, QHash<QString, QString>) {
                if (value.isArray() && !isSuperseded(member, index) && !member.parents.contains(parent)) {
                    parents.insert(parent, objectsOf(value));
                }
            });
    }
    return out;
}
