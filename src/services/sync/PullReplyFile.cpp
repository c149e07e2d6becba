/*
 * Takes a saved pull reply in two kinds of reading. The constructor streams the whole file once
 * through PullReplyHeadReader, which stores the kept root members in m_head and notes, for the
 * readable tables, a byte offset and the superseded indexes in m_rows, m_deleted and m_pivots,
 * without building any row. Later readings go through readChildren, which opens the file again at
 * such an offset and hands over the children one at a time. So the file must stay in place and
 * unchanged while the object is used, and an index counted in the first reading must mean the same
 * element in the second.
 */
#include "services/sync/PullReplyFile.h"

#include <algorithm>

#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

#include <QSet>

#include "services/sync/PullReplyJson.h"

using namespace PullReplyJson;

namespace {

// Joins the parts of a left-out name, as in "rows › x". close() also cuts the table back out of
// "pivots › x" by this text's length, so building and cutting must share it.
const QString step = QStringLiteral(" › ");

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
    // The view borrows the parser's text, which is good only during the event, so both hashes are
    // taken at once and no pointer is kept. The seeds are fixed so that marks of one id come out
    // equal in every row.
    const QByteArrayView id(text, qsizetype(length));
    return {
        quint64(qHash(id, size_t(0x9e3779b97f4a7c15ULL))), quint64(qHash(id, size_t(0xc2b2ae3d27d4eb4fULL))), index
    };
}

// The indexes of the marks that a later mark of the same id replaces, ascending.
std::vector<qint32> supersededOf(std::vector<IdMark>& marks)
{
    std::vector<qint32> out;
    // Marks of one id end up side by side in the order sent, so a mark whose right neighbour has
    // the same hashes is a replaced one. Ids x, y, x, x at indexes 0 to 3 give 0 and 2; index 3
    // stays.
    std::sort(marks.begin(), marks.end(), [](const IdMark& x, const IdMark& y) {
        return std::tie(x.a, x.b, x.index) < std::tie(y.a, y.b, y.index);
    });
    // Written as i + 1 < size() because size() - 1 would wrap around for a table without marks.
    for (size_t i = 0; i + 1 < marks.size(); ++i) {
        if (marks[i].a == marks[i + 1].a && marks[i].b == marks[i + 1].b) {
            out.push_back(marks[i].index);
        }
    }
    // The indexes come out in hash order, but isSuperseded does a binary search on them and needs
    // them ascending.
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
        // While a kept object or array is being built, its events belong to m_value and must not
        // touch m_frames, which stays at the root until finishValue() stores the result.
        if (m_value.active()) {
            return m_value.number(text, length) && finishValue();
        }
        // Converted even in a part that is skipped, so a number no double can hold, such as 1e999,
        // stops the parse and makes the constructor throw.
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
        // An object nested in the row has its own skip frame on top, so an "id" inside it is not
        // taken for the row's. A row whose id is not a string gets no mark and is therefore not
        // superseded.
        if (!m_frames.empty() && m_frames.back().role == Role::row && m_frames.back().keyIsId) {
            m_rowId = markOf(text, length, m_frames.back().index);
        }
        // The text is left undecoded: from here on the kind alone decides.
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
        // Turns false at the first child of a wrong kind and stays so; close() reads it to choose
        // between keeping the container and naming it as left out.
        bool readable = true;
        QString name; // of the section, the table or the parent
        std::vector<IdMark> marks; // rowsTable: the ids met
        QHash<QString, qint32> parentIndex; // pivotTable: each parent's last index
        QMap<QString, bool> parentUnreadable; // pivotTable: parent -> left out
        // pivotTable: the parents met so far, repeats counted, which makes it the index of the
        // next one too.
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
        // More than a lookup: this also counts elements, clears what a repeated key replaces and
        // marks containers unreadable. It must run once, and once only, for a value outside the
        // kept members.
        if (m_frames.empty()) {
            rootIsObject = kind == Kind::object;
            return kind == Kind::object ? Role::root : Role::skip;
        }
        Frame& parent = m_frames.back();
        switch (parent.role) {
        case Role::root:
            if (parent.key == "changes") {
                // Done before the kind is looked at, so a second "changes" of a wrong shape also
                // drops what the first one gave.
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
            // The earlier entry and its left-out mark both go first, so of a table named twice the
            // last one counts, even if that one is unreadable.
            section.remove(table);
            m_tableUnreadable[parent.name].remove(table);
            const bool pivots = parent.name == QLatin1String("pivots");
            if (kind == Kind::array) {
                if (pivots) {
                    m_emptyName = QStringLiteral("pivots") + step + table;
                    // The offset stays -1, on which readChildren returns at once; close() takes
                    // the entry out again if the array had an element.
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
            // Starts from -1, so the first element is 0, as in ChildReader's count. Elements of a
            // wrong kind are counted as well.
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
            // A repeated parent overwrites its index while the count goes on: parents a, b, a
            // leave a at 2, b at 1 and members at 3.
            parent.parentIndex.insert(key, parent.members++);
            // The verdict follows the last one sent as well: a good array after a bad value makes
            // the parent readable again, and the reverse leaves it out.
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
        // The size test limits this to direct members of the root; a "cursor" deeper in the
        // document is not kept.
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
        // The role is dropped because a scalar opens no frame; the call is made for its side
        // effects. In a deleted list ["a", 3], the 3 marks the table unreadable here.
        roleOf(kind);
        return true;
    }

    bool finishValue()
    {
        // True once the outermost container has closed. take() makes the builder inactive, so the
        // following events go to the frames again.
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
        // Refers into m_frames, so what the new frame needs from it is copied before push_back,
        // which may move the elements. For the root, m_none stands in as the parent.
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
            // The parser reports a container before it takes the bracket from the stream, so this
            // is the offset of the bracket itself, where the second reading starts and checks for
            // it.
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
        // Popped first, so that m_frames.back() is now the container around it: a row leaves its
        // mark there and a parent its verdict.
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
            // No entry is made for an unreadable table, and roleOf() already removed an earlier
            // one, so later readings find nothing under that name.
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
            // With parents a, b, a, `last` holds 1 and 2, so index 0 is superseded. Counting
            // upwards gives the ascending order that isSuperseded needs.
            for (qint32 i = 0; i < frame.members; ++i) {
                if (!last.contains(i)) {
                    member.superseded.push_back(i);
                }
            }
            for (auto it = frame.parentUnreadable.cbegin(); it != frame.parentUnreadable.cend(); ++it) {
                // A bad parent is left out alone: the table keeps its entry and its other parents
                // can still be read.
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
                // The table's key still names this parent, since keys met deeper down were not
                // written to the table's frame.
                table.parentUnreadable.insert(QString::fromUtf8(table.key), true);
            }
            break;
        case Role::mustBeEmpty:
            if (!frame.readable) {
                // The name tells what the array stood for: the whole of "changes", one link table,
                // or otherwise a section.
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
        // The widest name stands for all it contains, so nothing inside is listed; the same goes
        // for a section below.
        if (m_changesUnreadable) {
            return { QStringLiteral("changes") };
        }
        QStringList out;
        for (const QString& section : { QStringLiteral("rows"), QStringLiteral("deleted"), QStringLiteral("pivots") }) {
            if (m_sectionUnreadable.contains(section)) {
                out.append(section);
                continue;
            }
            // A sorted map, because the set of tables has no fixed order. A link table left out
            // whole has no entry in m_pivots, so the two sources do not overwrite each other.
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

PullReplyFile::PullReplyFile(QString path)
    : m_path(std::move(path))
{
    OpenFile file(m_path, 0);
    char buffer[65536];
    rapidjson::FileReadStream stream(file.get(), buffer, sizeof buffer);
    PullReplyHeadReader handler(*this, stream);
    rapidjson::Reader reader;
    const rapidjson::ParseResult parsed = reader.Parse<parseFlags>(stream, handler);
    // The stream takes a failed read for the end of the file, so ferror is what tells the two
    // apart. Without the stop flag, text after the document is a parse error too.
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
    // The container lies in the middle of the file: the stop flag ends the parse at its closing
    // bracket, where the text that follows would otherwise be an error.
    const rapidjson::ParseResult parsed = reader.Parse<parseFlags | rapidjson::kParseStopWhenDoneFlag>(stream, handler);
    if (parsed.IsError()) {
        throw unreadableReply();
    }
}

QHash<QString, QStringList> PullReplyFile::readDeleted() const
{
    QHash<QString, QStringList> out;
    for (auto it = m_deleted.cbegin(); it != m_deleted.cend(); ++it) {
        // Makes the entry even for an empty list. The reference is used only until the next table
        // is inserted, which may move the values.
        QStringList& ids = out[it.key()];
        readChildren(it.value().offset, [&ids](const QString&, qint32, QJsonValue value, QHash<QString, QString>) {
            ids.append(value.toString());
        });
    }
    return out;
}
