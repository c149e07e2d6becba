/*
 * Gives the rows and link sets of a reply one at a time, with record identifiers put in canonical
 * form on the way. Each method looks its table up in the maps the constructor filled and returns
 * without a call when the table is not there. readRows and readLinkSets get whole values from
 * readChildren, while readRowMembers runs its own parse with MembersReader, which follows the
 * depth and fills one slot per wanted name. The callbacks run during the parse, in file order.
 */
#include "services/sync/PullReplyFile.h"

#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

#include "services/sync/PullReplyJson.h"
#include "services/sync/SyncColumnRules.h"

using namespace PullReplyJson;

namespace {

// A reading of a table's rows that builds only the members named of each row.
class MembersReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, MembersReader>
{
public:
    MembersReader(const QStringList& names, const std::function<void(const QList<QJsonValue>&)>& row)
        : m_row(row)
    {
        for (const QString& name : names) {
            // Kept as UTF-8 so that Key() can compare them with the parser's bytes without
            // decoding each key. A name listed twice would fill its first slot only.
            m_names.append(name.toUtf8());
            m_identifiers.append(name == QLatin1String("id") || name.endsWith(QLatin1String("_id")));
        }
        m_values.resize(names.size());
    }

    bool Null() { return scalar(QJsonValue::Null); }
    bool Bool(bool b) { return scalar(QJsonValue(b)); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        // Unwanted numbers can be passed over unconverted, because the first reading has already
        // refused a reply with one out of range.
        if (!wanted()) {
            return true;
        }
        bool asSent = false;
        std::optional<QJsonValue> number = numberOf(text, length, asSent);
        return number && scalar(std::move(*number));
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        if (!wanted()) {
            return true;
        }
        const QString value = QString::fromUtf8(text, qsizetype(length));
        // Identifiers are compared in the schema's lower-case form, as the rows are written.
        return scalar(QJsonValue(m_identifiers.at(m_slot) ? SyncColumnRules::canonicalId(value) : value));
    }
    bool StartObject() { return open(); }
    bool StartArray() { return open(); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        // Depth 1 is the table's array, 2 a row, 3 and more something nested in it. Keys further
        // down leave the slot alone.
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
            // Clears the slot as well as skipping the value: in {"name":"a","name":[]} the last
            // one counts, so the "a" must not remain.
            m_values[m_slot] = QJsonValue(QJsonValue::Undefined); // not a value the join reads
        }
        if (++m_depth == 2) {
            m_slot = -1;
            // The same list serves every row, so without this a member absent from one row would
            // show the previous row's value.
            std::fill(m_values.begin(), m_values.end(), QJsonValue(QJsonValue::Undefined));
        }
        return true;
    }
    bool close()
    {
        // Back at depth 1 a row has ended; the end of the table's own array gives 0 and makes no
        // call. The callback gets a reference to the reused list and must copy what it keeps.
        if (--m_depth == 1) {
            m_row(m_values);
        }
        return true;
    }

    const std::function<void(const QList<QJsonValue>&)>& m_row;
    QList<QByteArray> m_names;
    QList<bool> m_identifiers; // the members that hold record identifiers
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
    // Superseded rows are not filtered out here, so the callback sees a record sent twice both
    // times, the later one last.
    readChildren(found.value().offset, [&row](const QString&, qint32, QJsonValue value, QHash<QString, QString>) {
        QJsonObject built = value.toObject();
        SyncColumnRules::canonicalIds(built);
        row(built);
    });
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
            // Parents are compared as sent, so this comes before canonicalId. Of a, b, a the set
            // at index 0 is passed over, and b is given before the last a.
            if (value.isArray() && !isSuperseded(member, index) && !member.parents.contains(parent)) {
                QList<QJsonObject> links = objectsOf(value);
                for (QJsonObject& link : links) {
                    SyncColumnRules::canonicalIds(link);
                }
                set(SyncColumnRules::canonicalId(parent), std::move(links));
            }
        });
}
