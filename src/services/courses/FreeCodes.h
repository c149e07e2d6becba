#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

class DatabaseService;

// The codes that copies of courses and teaching units take.
namespace FreeCodes {

// The first of "base-2", "base-3", ... that no row of the table (courses or
// teaching_units) has as its code.
QCoro::Task<QString> next(DatabaseService& database, QString base, QString table);

} // namespace FreeCodes
