#pragma once

#include <QString>
#include <QUuid>

namespace Uuid {

// A new random identifier, as lower-case text without braces.
inline QString generate()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

} // namespace Uuid
