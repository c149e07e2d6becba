#pragma once

#include <QString>
#include <QUuid>

namespace Uuid {

// A new random identifier, as lower-case text without braces.
inline QString generate()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// A new identifier in the same text form whose text sorts after every one this
// program made before it: the time in milliseconds, a counter within the millisecond,
// then 62 random bits (the layout of a version 7 UUID). Rows keyed by such ids are
// appended at the end of their indexes instead of dirtying a page of each at random,
// which is what a batch of thousands of rows in one transaction pays for most.
QString generateOrdered();

} // namespace Uuid
