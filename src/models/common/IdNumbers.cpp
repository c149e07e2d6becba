#include "models/common/IdNumbers.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include <QHash>
#include <QVarLengthArray>

quint64 IdNumbers::hashOf(QByteArrayView key)
{
    return quint64(qHash(key, 0));
}

QByteArrayView IdNumbers::utf8(int number) const
{
    const std::uint32_t from = number == 0 ? 0 : m_ends[std::size_t(number - 1)];
    return QByteArrayView(m_text.constData() + from, qsizetype(m_ends[std::size_t(number)] - from));
}

int IdNumbers::findUtf8(QByteArrayView key) const
{
    if (m_slots.empty()) {
        return -1;
    }
    const quint64 hash = hashOf(key);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = std::size_t(hash) & mask;; at = (at + 1) & mask) {
        const quint64 slot = m_slots[at];
        if (slot == 0) {
            return -1;
        }
        if ((slot >> 32) == (hash >> 32)) {
            const int number = int(slot & 0xffffffffU) - 1;
            if (utf8(number) == key) {
                return number;
            }
        }
    }
}

namespace {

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

int IdNumbers::addUtf8(QByteArrayView key)
{
    if (const int known = findUtf8(key); known >= 0) {
        return known;
    }
    if (quint64(m_text.size()) + quint64(key.size()) > std::numeric_limits<std::uint32_t>::max()
        || m_ends.size() >= std::size_t(std::numeric_limits<int>::max() - 1)) {
        throw std::length_error("too many ids");
    }
    const int number = int(size());
    m_text.append(key);
    m_ends.push_back(std::uint32_t(m_text.size()));
    // Kept at most half full, so that a look-up finds its slot or a free one in a step
    // or two.
    if (std::size_t(size()) * 2 > m_slots.size()) {
        m_slots.assign(std::max<std::size_t>(64, m_slots.size() * 2), 0);
        for (int n = 0; n < int(size()); ++n) {
            place(hashOf(utf8(n)), n);
        }
    } else {
        place(hashOf(key), number);
    }
    return number;
}
