// Any bytes as a preset file: either rejected whole with a French message, or read
// into a payload that the writer writes as a document the reader takes back unchanged
// (after one pass, which makes lone surrogates of the input replacement characters).
#include <cstdint>
#include <cstdlib>

#include "models/transfer/PresetFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ImportPayload payload;
    try {
        payload = PresetFormat::decode(bytes);
    } catch (const PresetFormatError& error) {
        if (!error.message().startsWith(QStringLiteral("Préréglage invalide : "))) {
            std::abort();
        }
        return 0;
    }
    // What the writer leaves out of a document: split counts, and empty preferences' members.
    if (payload.preferences) {
        payload.preferences->bac1Split.reset();
    }
    try {
        const ImportPayload once = PresetFormat::decode(PresetFormat::encode(payload));
        if (PresetFormat::decode(PresetFormat::encode(once)) != once) {
            std::abort();
        }
    } catch (const PresetFormatError&) {
        std::abort();
    }
    return 0;
}
