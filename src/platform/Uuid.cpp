#include "platform/Uuid.h"

#include <mutex>

#include <QDateTime>
#include <QRandomGenerator>

namespace Uuid {

namespace {

// The last time and counter given out: the next id takes the same millisecond with
// the next counter, or a later millisecond with a fresh one. A clock set back, or
// more than 4,096 ids within one millisecond, keep the last millisecond and carry
// into it, so the order holds.
struct Sequence
{
    std::mutex lock;
    qint64 millisecond = 0;
    quint32 counter = 0;
};

} // namespace

QString generateOrdered()
{
    static Sequence sequence;
    qint64 ms = 0;
    quint32 counter = 0;
    {
        const std::lock_guard<std::mutex> guard(sequence.lock);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now > sequence.millisecond) {
            sequence.millisecond = now;
            sequence.counter = 0;
        } else if (++sequence.counter > 0xfff) {
            ++sequence.millisecond;
            sequence.counter = 0;
        }
        ms = sequence.millisecond;
        counter = sequence.counter;
    }
    const quint64 random = QRandomGenerator::system()->generate64();
    char bytes[16] {};
    for (int i = 0; i < 6; ++i) {
        bytes[i] = char(quint64(ms) >> (8 * (5 - i)));
    }
    bytes[6] = char(0x70 | ((counter >> 8) & 0x0f));
    bytes[7] = char(counter);
    bytes[8] = char(0x80 | ((random >> 56) & 0x3f));
    for (int i = 9; i < 16; ++i) {
        bytes[i] = char(random >> (8 * (15 - i)));
    }
    return QUuid::fromRfc4122(QByteArrayView(bytes, 16)).toString(QUuid::WithoutBraces).toLower();
}

} // namespace Uuid
