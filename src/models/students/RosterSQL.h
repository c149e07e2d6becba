#pragma once

#include <QString>

// The SQL test of whether a class group belongs to a level.
namespace RosterSQL {

// True when the level expression is not empty and the group expression starts
// with it; both arguments are SQL expressions written by the calling code.
inline QString groupClause(const QString& levelColumn, const QString& groupColumn)
{
    return QStringLiteral("(length(") + levelColumn + QStringLiteral(") > 0 AND substr(") + groupColumn
        + QStringLiteral(", 1, length(") + levelColumn + QStringLiteral(")) = ") + levelColumn + QStringLiteral(")");
}

} // namespace RosterSQL
