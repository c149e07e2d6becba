#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>

// Compact JSON written straight into bytes, for request bodies too large to build as
// a QJsonObject first. The writer places the commas and colons; strings, keys and
// numbers come out exactly as QJsonDocument::toJson(Compact) writes them: integers in
// full (never through a double), non-finite reals as null, text as UTF-8 with the same
// escapes. The caller nests begin/end calls correctly and gives each member a key.
class JsonWriter
{
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The name of the next member of the current object.
    void key(QAnyStringView name);
    // The same, the name already written as a JSON string (appendString).
    void quotedKey(QByteArrayView json);

    void null();
    void boolean(bool value);
    void integer(qint64 value);
    void real(double value);
    void string(QAnyStringView text);
    // A complete JSON value written earlier (by another writer), as the next value.
    void raw(QByteArrayView json);
    // Members "k":v,... written earlier (by another writer) into the current object;
    // nothing when empty.
    void rawMembers(QByteArrayView members);

    const QByteArray& bytes() const { return m_out; }
    QByteArray take();
    bool isEmpty() const { return m_out.isEmpty(); }
    void reserve(qsizetype size) { m_out.reserve(size); }

    // The text as a JSON string, quotes included.
    static void appendString(QByteArray& out, QAnyStringView text);

private:
    // Before a value or a key: the comma that separates it from the one before.
    void separate();

    QByteArray m_out;
    // Per open container: whether nothing has been written in it yet.
    QVarLengthArray<bool, 8> m_empty;
    bool m_afterKey = false;
};
