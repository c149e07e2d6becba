#pragma once

#include <QStringList>

// "v51": the number of class groups per year, option and level.
namespace LevelGroupsSchema {

// The bounds of `group_count`.
inline constexpr int minGroupCount = 1;
inline constexpr int maxGroupCount = 8;

// The columns of `year_level_groups`, in table order.
const QStringList& columns();

// SQLite expression giving a random lower-case version-4 UUID.
const QString& uuidExpression();

// The table, its unique key, the BAC1 rows seeded from `year_branch_settings`, its
// three outbox triggers watching `pushedColumns`, and, for an administrator, the
// queuing of every seeded row in key order with `outbox_seq` raised to match.
QStringList v51Statements(const QStringList& pushedColumns, bool callerIsAdmin);

} // namespace LevelGroupsSchema
