// Any bytes as an answer of the invitation or devices script: every reader either
// gives its answer or none, never throws or crashes, and what it gives holds the
// fields it promises.
#include <cstdint>
#include <cstdlib>

#include "services/invitations/InvitationAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto preview = InvitationAnswers::preview(body)) {
        (void)preview->schoolName.size();
    }
    if (const auto accepted = InvitationAnswers::acceptance(body)) {
        (void)accepted->apiKey.size();
    }
    (void)InvitationAnswers::created(body);
    if (const auto devices = InvitationAnswers::devices(body)) {
        for (const AccountDevice& device : *devices) {
            if (device.id.isNull() || device.createdAt.isNull()) {
                std::abort();
            }
        }
    }
    (void)InvitationAnswers::revoked(body);
    if (const auto refusal = InvitationAnswers::refusal(body)) {
        (void)refusal->reason.has_value();
    }
    return 0;
}
