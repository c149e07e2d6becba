#include "models/common/IdNumbers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include <QHash>
#include <QVarLengthArray>

namespace {

constexpr std::uint32_t kPacked = 0x80000000U;
constexpr qsizetype kUuidText = 36;
constexpr qsizetype kUuidBytes = 16;

using Packed = std::array<char, kUuidBytes>;

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool isHyphenPlace(qsizetype i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

// The 16 bytes of a UUID written in the schema's form, lower-case; false for any other
// text, which is then kept as it is.
bool pack(QByteArrayView text, Packed& out)
{
    if (text.size() != kUuidText) {
        return false;
    }
    int half = -1;
    std::size_t at = 0;
    for (qsizetype i = 0; i < kUuidText; ++i) {
        const char c = text[i];
        if (isHyphenPlace(i)) {
            if (c != '-') {
                return false;
            }
            continue;
        }
        const int v = hexValue(c);
        if (v < 0) {
            return false;
        }
        if (half < 0) {
            half = v;
        } else {
            out[at++] = char((half << 4) | v);
            half = -1;
        }
    }
    return true;
}

void unpack(const char* packed, char* text)
{
    static const char digits[] = "0123456789abcdef";
    std::size_t from = 0;
    for (qsizetype i = 0; i < kUuidText; ++i) {
        if (isHyphenPlace(i)) {
            text[i] = '-';
            continue;
        }
        const auto byte = static_cast<unsigned char>(packed[from / 2]);
        text[i] = digits[from % 2 == 0 ? byte >> 4 : byte & 0xf];
        ++from;
    }
}

quint64 hashOf(QByteArrayView bytes, bool packed)
{
    return quint64(qHash(bytes, packed ? 1 : 0));
}

// Calls `f` with the id in UTF-8. Ids are mostly plain ASCII: theirs is then written
// without a heap block.
template <typename F> auto withUtf8(QAnyStringView id, F f)
{
    return id.visit([&f](auto text) {
        using View = decltype(text);
        if constexpr (std::is_same_v<View, QUtf8StringView>) {
            return f(QByteArrayView(text.data(), text.size()));
        } else {
            QVarLengthArray<char, 64> ascii;
            for (const auto c : text) {
                char16_t unit = 0;
                if constexpr (std::is_same_v<View, QLatin1StringView>) {
                    unit = char16_t(static_cast<unsigned char>(c));
                } else {
                    unit = c.unicode();
                }
                if (unit >= 0x80) {
                    return f(QByteArrayView(text.toString().toUtf8()));
                }
                ascii.append(char(unit));
            }
            return f(QByteArrayView(ascii.constData(), ascii.size()));
        }
    });
}

} // namespace

IdNumbers::Kept IdNumbers::kept(int number) const
{
    const std::uint32_t from = number == 0 ? 0 : m_ends[std::size_t(number - 1)] & ~kPacked;
    const std::uint32_t end = m_ends[std::size_t(number)];
    return { QByteArrayView(m_text.constData() + from, qsizetype((end & ~kPacked) - from)), (end & kPacked) != 0 };
}

int IdNumbers::findKept(Kept key) const
{
    if (m_slots.empty()) {
        return -1;
    }
    const quint64 hash = hashOf(key.bytes, key.packed);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = std::size_t(hash) & mask;; at = (at + 1) & mask) {
        const quint64 slot = m_slots[at];
        if (slot == 0) {
            return -1;
        }
        if ((slot >> 32) == (hash >> 32)) {
            const int number = int(slot & 0xffffffffU) - 1;
            const Kept candidate = kept(number);
            if (candidate.packed == key.packed && candidate.bytes == key.bytes) {
                return number;
            }
        }
    }
}

int IdNumbers::findUtf8(QByteArrayView utf8) const
{
    Packed packed;
    if (pack(utf8, packed)) {
        return findKept({ QByteArrayView(packed.data(), kUuidBytes), true });
    }
    return findKept({ utf8, false });
}

int IdNumbers::numberIn(int number, const IdNumbers& other) const
{
    return other.findKept(kept(number));
}

bool IdNumbers::equalsUtf8(int number, QByteArrayView utf8) const
{
    const Kept candidate = kept(number);
    if (!candidate.packed) {
        return candidate.bytes == utf8;
    }
    Packed packed;
    return pack(utf8, packed) && std::memcmp(packed.data(), candidate.bytes.data(), kUuidBytes) == 0;
}

QByteArray IdNumbers::utf8(int number) const
{
    const Kept candidate = kept(number);
    if (!candidate.packed) {
        return candidate.bytes.toByteArray();
    }
    QByteArray text(kUuidText, Qt::Uninitialized);
    unpack(candidate.bytes.data(), text.data());
    return text;
}

int IdNumbers::find(QAnyStringView id) const
{
    return withUtf8(id, [this](QByteArrayView utf8) { return findUtf8(utf8); });
}

int IdNumbers::add(QAnyStringView id)
{
    return withUtf8(id, [this](QByteArrayView utf8) { return addUtf8(utf8); });
}

void IdNumbers::place(quint64 hash, int number)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = std::size_t(hash) & mask;
    while (m_slots[at] != 0) {
        at = (at + 1) & mask;
    }
    m_slots[at] = (hash & 0xffffffff00000000ULL) | quint64(number + 1);
}

int IdNumbers::addUtf8(QByteArrayView utf8)
{
    Packed packed;
    const Kept key
        = pack(utf8, packed) ? Kept { QByteArrayView(packed.data(), kUuidBytes), true } : Kept { utf8, false };
    if (const int known = findKept(key); known >= 0) {
        return known;
    }
    if (quint64(m_text.size()) + quint64(key.bytes.size()) >= kPacked
        || m_ends.size() >= std::size_t(std::numeric_limits<int>::max() - 1)) {
        throw std::length_error("too many ids");
    }
    const int number = int(size());
    m_text.append(key.bytes);
    m_ends.push_back(std::uint32_t(m_text.size()) | (key.packed ? kPacked : 0));
    // Kept at most half full, so that a look-up finds its slot or a free one in a step
    // or two.
    if (std::size_t(size()) * 2 > m_slots.size()) {
        m_slots.assign(std::max<std::size_t>(64, m_slots.size() * 2), 0);
        for (int n = 0; n < int(size()); ++n) {
            const Kept k = kept(n);
            place(hashOf(k.bytes, k.packed), n);
        }
    } else {
        place(hashOf(key.bytes, key.packed), number);
    }
    return number;
}

void IdNumbers::squeeze()
{
    m_text.squeeze();
    m_ends.shrink_to_fit();
}
