#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <rapidjson/reader.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "platform/AppError.h"
#include "services/sync/PullReplyFile.h"

// What the readings of a pull reply file share: the parser's settings, the file read
// through a C stream, numbers as the Qt reader takes them, and the building of JSON
// values from the parser's events.
namespace PullReplyJson {

// Iterative: a deep document cannot exhaust the stack; numbers come as their text, so
// that an integer is kept exactly and one beyond 64 bits can be quoted as sent.
constexpr unsigned parseFlags
    = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
// As deep as the Qt reader goes; deeper documents are refused, as it refuses them.
constexpr int nestingLimit = 1024;

// The message of a reply that is not one JSON document.
AppError unreadableReply();

// A file read through a C stream, from `offset`, closed when done.
class OpenFile
{
public:
    OpenFile(const QString& path, qint64 offset);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    std::FILE* get() const { return m_file; }

private:
    std::FILE* m_file = nullptr;
};

// A JSON number as the Qt reader takes it: an integer that 64 bits hold stays exact,
// anything else is a double. `asSent` is set when no double holds an integer as written.
std::optional<QJsonValue> numberOf(const char* text, size_t length, bool& asSent);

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
QList<QJsonObject> objectsOf(const QJsonValue& value);

// Whether a later element of the same key replaces the element at `index`.
inline bool isSuperseded(const PullReplyFile::Member& member, qint32 index)
{
    return std::binary_search(member.superseded.begin(), member.superseded.end(), index);
}

} // namespace PullReplyJson
