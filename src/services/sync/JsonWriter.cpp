/*
 * Appends JSON text to a byte buffer as the caller names each element, without building a document
 * tree. Every key and value goes through separate(), which decides on the comma from two pieces of
 * state: a stack with one flag per open container, and a flag set between a key and its value.
 * Strings are escaped by one of two routes, a run-copying one for valid UTF-8 and an encoding one
 * for UTF-16. Nesting is not checked: an end call needs a matching begin call before it.
 */
#include "services/sync/JsonWriter.h"

#include <cmath>
#include <type_traits>
#include <utility>

#include <QLocale>
#include <QString>
#include <QStringView>
#include <QUtf8StringView>

namespace {

char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

void appendEscape(QByteArray& out, uint unit)
{
    out.append('\\');
    out.append('u');
    out.append(hexDigit((unit >> 12) & 0xf));
    out.append(hexDigit((unit >> 8) & 0xf));
    out.append(hexDigit((unit >> 4) & 0xf));
    out.append(hexDigit(unit & 0xf));
}

// An ASCII character as JSON writes it inside a string.
void appendAscii(QByteArray& out, uchar c)
{
    switch (c) {
    case '"':
        out.append("\\\"", 2);
        return;
    case '\\':
        out.append("\\\\", 2);
        return;
    case '\b':
        out.append("\\b", 2);
        return;
    case '\f':
        out.append("\\f", 2);
        return;
    case '\n':
        out.append("\\n", 2);
        return;
    case '\r':
        out.append("\\r", 2);
        return;
    case '\t':
        out.append("\\t", 2);
        return;
    default:
        if (c < 0x20) {
            appendEscape(out, c);
        } else {
            out.append(char(c));
        }
    }
}

bool needsEscape(uchar c)
{
    // Bytes of 0x80 and above never match, so multi-byte UTF-8 sequences are copied whole.
    return c < 0x20 || c == '"' || c == '\\';
}

// Valid UTF-8: copied as it stands, runs of plain bytes at a time.
void appendUtf8(QByteArray& out, QByteArrayView bytes)
{
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    // The first byte not yet copied. For a"b the loop copies a, writes the escaped quote and moves
    // `start` to b, which the append after the loop copies.
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = uchar(data[i]);
        if (needsEscape(c)) {
            out.append(data + start, i - start);
            appendAscii(out, c);
            start = i + 1;
        }
    }
    out.append(data + start, size - start);
}

// UTF-16: encoded as UTF-8; a surrogate without its pair is written as an escape.
void appendUtf16(QByteArray& out, QStringView text)
{
    const char16_t* it = text.utf16();
    const char16_t* const end = it + text.size();
    while (it != end) {
        const char16_t u = *it++;
        if (u < 0x80) {
            appendAscii(out, uchar(u));
        } else if (u < 0x800) {
            // Two bytes, for 0x80 to 0x7ff: U+00E9 becomes c3 a9.
            out.append(char(0xc0 | (u >> 6)));
            out.append(char(0x80 | (u & 0x3f)));
        } else if (QChar::isHighSurrogate(u) && it != end && QChar::isLowSurrogate(*it)) {
            // A pair makes one character of four bytes: d83d de00 is U+1F600, written f0 9f 98 80.
            // The test for the end comes before the look at the next unit, so a high surrogate at
            // the end of the text reads nothing past it.
            const char32_t code = QChar::surrogateToUcs4(u, *it++);
            out.append(char(0xf0 | (code >> 18)));
            out.append(char(0x80 | ((code >> 12) & 0x3f)));
            out.append(char(0x80 | ((code >> 6) & 0x3f)));
            out.append(char(0x80 | (code & 0x3f)));
        } else if (QChar::isSurrogate(u)) {
            // Must come after the pair test, which would otherwise never be reached. A lone
            // surrogate has no valid UTF-8 form.
            appendEscape(out, u);
        } else {
            out.append(char(0xe0 | (u >> 12)));
            out.append(char(0x80 | ((u >> 6) & 0x3f)));
            out.append(char(0x80 | (u & 0x3f)));
        }
    }
}

} // namespace

void JsonWriter::appendString(QByteArray& out, QAnyStringView text)
{
    out.append('"');
    text.visit([&out](auto view) {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QUtf8StringView>) {
            const QByteArrayView bytes(view.data(), view.size());
            // Checked first because appendUtf8() copies bytes unexamined and would let malformed
            // ones through.
            if (bytes.isValidUtf8()) {
                appendUtf8(out, bytes);
            } else {
                // Malformed bytes become U+FFFD, as QString reads them.
                appendUtf16(out, QString::fromUtf8(bytes));
            }
        } else if constexpr (std::is_same_v<View, QStringView>) {
            appendUtf16(out, view);
        } else {
            // The remaining view type is Latin-1, whose bytes above 0x7f are not UTF-8; it is
            // widened to UTF-16 and encoded from there.
            appendUtf16(out, view.toString());
        }
    });
    out.append('"');
}

void JsonWriter::separate()
{
    // A value after its key takes no comma and leaves the container's flag alone, since key() has
    // already dealt with both. In {"a":1,"b":2} the key a clears the flag, 1 only resets
    // m_afterKey, and the key b writes the comma.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_empty.isEmpty()) {
        if (m_empty.back()) {
            m_empty.back() = false;
        } else {
            m_out.append(',');
        }
    }
}

void JsonWriter::beginObject()
{
    // Must run before the new flag is pushed: the comma belongs to the enclosing container, whose
    // flag is then still the last one.
    separate();
    m_out.append('{');
    m_empty.append(true);
}

void JsonWriter::endObject()
{
    // Uncovers the enclosing container's flag, which beginObject() already cleared, so the next
    // sibling gets its comma.
    m_empty.removeLast();
    m_out.append('}');
}

void JsonWriter::beginArray()
{
    separate();
    m_out.append('[');
    m_empty.append(true);
}

void JsonWriter::endArray()
{
    m_empty.removeLast();
    m_out.append(']');
}

void JsonWriter::key(QAnyStringView name)
{
    separate();
    appendString(m_out, name);
    m_out.append(':');
    m_afterKey = true;
}

void JsonWriter::quotedKey(QByteArrayView json)
{
    separate();
    // Copied unchecked, so the bytes must already carry their quotes and escapes.
    m_out.append(json);
    m_out.append(':');
    m_afterKey = true;
}

void JsonWriter::null()
{
    separate();
    m_out.append("null", 4);
}

void JsonWriter::boolean(bool value)
{
    separate();
    if (value) {
        m_out.append("true", 4);
    } else {
        m_out.append("false", 5);
    }
}

void JsonWriter::integer(qint64 value)
{
    separate();
    m_out.append(QByteArray::number(value));
}

void JsonWriter::real(double value)
{
    separate();
    if (!std::isfinite(value)) {
        m_out.append("null", 4);
        return;
    }
    // Whole numbers within the unsigned 64-bit range without an exponent, others in
    // the shortest form that reads back to the same double.
    const double magnitude = std::abs(value);
    // The bound is 2 to the power 64. So 1e15 is written 1000000000000000, while 1e20 keeps its
    // exponent and 0.5 stays 0.5.
    const bool whole = magnitude < 18446744073709551616.0 && std::trunc(magnitude) == magnitude;
    m_out.append(QByteArray::number(value, whole ? 'f' : 'g', QLocale::FloatingPointShortest));
}

void JsonWriter::string(QAnyStringView text)
{
    separate();
    appendString(m_out, text);
}

void JsonWriter::raw(QByteArrayView json)
{
    separate();
    m_out.append(json);
}

void JsonWriter::rawMembers(QByteArrayView members)
{
    // Returning before separate() matters: otherwise a comma would be written, or the container
    // marked as used, with no member to show for it.
    if (members.isEmpty()) {
        return;
    }
    // One separator serves the whole run, whose inner commas are already in the bytes.
    separate();
    m_out.append(members);
}

QByteArray JsonWriter::take()
{
    // The state is reset along with the buffer, so the writer can start a new document, even after
    // one left unfinished.
    m_empty.clear();
    m_afterKey = false;
    return std::exchange(m_out, QByteArray());
}
