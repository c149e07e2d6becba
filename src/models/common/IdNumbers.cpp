/*
 * Stores ids end to end in one buffer and finds them through an open-addressing hash table. Adding
 * and finding take the same path: the id becomes UTF-8, is packed to 16 bytes if it has the UUID
 * form, and is then probed for by findKept. An id's number is its index in m_ends, so the table
 * can be rebuilt from the buffer and the ends alone.
 */
#include "models/common/IdNumbers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include <QHash>
#include <QVarLengthArray>

#include "models/common/UuidBytes.h"

namespace {

// The top bit of an end offset carries the packed flag, so offsets must stay below 2^31; addUtf8
// refuses an id that would reach it.
constexpr std::uint32_t kPacked = 0x80000000U;

quint64 hashOf(QByteArrayView bytes, bool packed)
{
    // The flag seeds the hash because a 16-character text id can hold the same bytes as a packed
    // UUID, yet is a different id.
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
                    // The first non-ASCII character abandons the partial copy and converts the
                    // whole text. The temporary lives only until `f` returns, so `f` must not keep
                    // the view.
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
    // An id begins where the previous one ends. The returned view points into m_text and does not
    // outlast a change to that buffer.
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
    // The table size is 64 doubled any number of times, a power of two, so the mask replaces a
    // modulo.
    const std::size_t mask = m_slots.size() - 1;
    // The probe ends because addUtf8 leaves at least half the slots empty.
    for (std::size_t at = std::size_t(hash) & mask;; at = (at + 1) & mask) {
        const quint64 slot = m_slots[at];
        if (slot == 0) {
            return -1;
        }
        // The hash half only filters candidates; equal halves can belong to different ids, so the
        // flag and bytes decide.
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
    UuidBytes::Bytes packed;
    if (UuidBytes::pack(utf8, packed)) {
        return findKept({ QByteArrayView(packed.data(), UuidBytes::size), true });
    }
    return findKept({ utf8, false });
}

int IdNumbers::numberIn(int number, const IdNumbers& other) const
{
    // The kept form is the same in both tables, so no text has to be rebuilt for the look-up.
    return other.findKept(kept(number));
}

bool IdNumbers::equalsUtf8(int number, QByteArrayView utf8) const
{
    const Kept candidate = kept(number);
    if (!candidate.packed) {
        return candidate.bytes == utf8;
    }
    UuidBytes::Bytes packed;
    return UuidBytes::pack(utf8, packed) && std::memcmp(packed.data(), candidate.bytes.data(), UuidBytes::size) == 0;
}

QByteArray IdNumbers::utf8(int number) const
{
    const Kept candidate = kept(number);
    if (!candidate.packed) {
        return candidate.bytes.toByteArray();
    }
    // The buffer can start uninitialised: unpack writes all 36 characters, 32 digits and 4
    // hyphens.
    QByteArray text(UuidBytes::textSize, Qt::Uninitialized);
    UuidBytes::unpack(candidate.bytes.data(), text.data());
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
    // Storing the number plus one keeps id 0 distinct from an empty slot, even when the hash half
    // is zero.
    m_slots[at] = (hash & 0xffffffff00000000ULL) | quint64(number + 1);
}

int IdNumbers::addUtf8(QByteArrayView utf8)
{
    UuidBytes::Bytes packed;
    const Kept key = UuidBytes::pack(utf8, packed) ? Kept { QByteArrayView(packed.data(), UuidBytes::size), true }
                                                   : Kept { utf8, false };
    if (const int known = findKept(key); known >= 0) {
        return known;
    }
    // Both limits are checked before anything is appended, so a throw leaves the table unchanged.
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
        // The 33rd id makes 66 > 64 and doubles the table to 128. Slots lack the low hash half
        // that sets their position, so every id is hashed again, the new one included.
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
