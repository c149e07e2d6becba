/*
 * Fills a byte array from OpenSSL's random generator; on failure the caller's array is left empty,
 * and a zero count succeeds.
 */
#include "platform/SecureRandom.h"

#include <openssl/rand.h>

namespace SecureRandom {

bool fill(QByteArray& bytes, int count)
{
    bytes.clear();
    if (count < 0) {
        return false;
    }
    QByteArray buffer(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data()), count) != 1) {
        return false;
    }
    bytes = buffer;
    return true;
}

} // namespace SecureRandom
