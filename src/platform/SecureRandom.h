#pragma once

#include <QByteArray>

// Bytes from the operating system's cryptographically secure generator.
namespace SecureRandom {

// Replaces `bytes` with `count` secure random bytes. Answers false, and leaves
// `bytes` empty, when the generator cannot deliver them.
bool fill(QByteArray& bytes, int count);

} // namespace SecureRandom
