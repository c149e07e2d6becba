#include "models/common/UuidBytes.h"

#include <cstdint>

namespace UuidBytes {

namespace {

// Where the 32 digits stand in the text, around the hyphens at 8, 13, 18 and 23.
constexpr std::array<std::uint8_t, 2 * size> kDigitPlaces = [] {
    std::array<std::uint8_t, 2 * size> places {};
    std::size_t at = 0;
    for (std::uint8_t i = 0; i < textSize; ++i) {
        if (i != 8 && i != 13 && i != 18 && i != 23) {
            places[at++] = i;
        }
    }
    return places;
}();

// Each character's value as a lower-case hexadecimal digit, -1 for any other.
constexpr std::array<std::int8_t, 256> kHexValues = [] {
    std::array<std::int8_t, 256> values {};
    values.fill(-1);
    for (int c = 0; c < 10; ++c) {
        values[std::size_t('0' + c)] = std::int8_t(c);
    }
    for (int c = 0; c < 6; ++c) {
        values[std::size_t('a' + c)] = std::int8_t(10 + c);
    }
    return values;
}();

} // namespace

bool pack(QByteArrayView text, Bytes& out)
{
    if (text.size() != textSize || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return false;
    }
    // Any character that is not a digit turns the sign of `digits` negative.
    int digits = 0;
    for (std::size_t k = 0; k < std::size_t(size); ++k) {
        const int high = kHexValues[static_cast<unsigned char>(text[kDigitPlaces[2 * k]])];
        const int low = kHexValues[static_cast<unsigned char>(text[kDigitPlaces[2 * k + 1]])];
        digits |= high | low;
        out[k] = char(((high & 0xf) << 4) | (low & 0xf));
    }
    return digits >= 0;
}

void unpack(const char* bytes, char* text)
{
    static constexpr char digits[] = "0123456789abcdef";
    text[8] = text[13] = text[18] = text[23] = '-';
    for (std::size_t k = 0; k < std::size_t(size); ++k) {
        const auto byte = static_cast<unsigned char>(bytes[k]);
        text[kDigitPlaces[2 * k]] = digits[byte >> 4];
        text[kDigitPlaces[2 * k + 1]] = digits[byte & 0xf];
    }
}

} // namespace UuidBytes
