#pragma once

#include <QString>

// The lists of bound values that the catalogue's statements are written with.
namespace BoundValues {

// "?, ?, ?" for `count` values.
QString placeholders(qsizetype count);

} // namespace BoundValues
