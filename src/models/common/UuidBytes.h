#pragma once

#include <array>

#include <QByteArrayView>

// A UUID of the schema's form ("8-4-4-4-12" in lower-case hexadecimal) kept in its 16
// bytes, and its text written again from them. The bytes of two such UUIDs compare as
// their texts do (memcmp), the hyphens standing at the same places in both.
namespace UuidBytes {

constexpr qsizetype textSize = 36;
constexpr qsizetype size = 16;

using Bytes = std::array<char, size>;

// The 16 bytes of `text` when it is of that form; false for any other text (upper-case
// digits, braces, another length), which is then kept as it is, `out` holding nothing of
// use.
bool pack(QByteArrayView text, Bytes& out);
// Writes the 36 characters of the UUID whose 16 bytes are at `bytes` to `text`.
void unpack(const char* bytes, char* text);

} // namespace UuidBytes
