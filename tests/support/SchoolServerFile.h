#pragma once

#include <QString>

class SchoolServer;

// The school a SchoolServer holds, written as a database of the application's schema,
// so that what the server holds can be read with sqlite3 like a computer's database.
namespace SchoolServerFile {

// Writes every row and link set the server holds into a new database at `path` (one
// that was there is replaced once the new one is complete); returns the rows written.
// Throws the database's error.
qint64 save(const SchoolServer& server, const QString& path);

} // namespace SchoolServerFile
