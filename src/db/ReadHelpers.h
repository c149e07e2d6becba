#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

class Database;

// Further read-only connections to one connection's file, on which that connection's
// reads run some of their parts at the same time as their own (`Database::runTogether`).
// Each is opened at its first use, prepared as the owner was, and kept open with its
// page cache until the owner closes.
class ReadHelpers
{
public:
    using Preparation = std::function<void(Database&)>;

    ReadHelpers(QString path, Preparation prepare, int count);
    ~ReadHelpers();
    ReadHelpers(const ReadHelpers&) = delete;
    ReadHelpers& operator=(const ReadHelpers&) = delete;

    int count() const { return int(m_connections.size()); }
    // Helper `index`, opened when missing; throws DatabaseError when it cannot be.
    Database& connection(int index);

    // As many helpers as this computer runs threads beside the owner's, at most `most`.
    static int countFor(int most);

    // Lets a connection read the file's pages from a memory map of it (up to SQLite's own
    // bound) instead of copying each page it reads into its page cache with a system call:
    // its first reads of pages it never read (another year's rows) then cost about a third
    // as much. A writing connection still writes through the log and the file's system
    // calls (a page it changes is copied first); SQLite reads a page from the map only
    // where the log holds no newer copy, and maps the file again once it grew or shrank.
    // A failure to map leaves SQLite reading as before; an I/O error while reading a
    // mapped page stops the process instead of failing the statement, as it already would
    // on the read-only connections that map the same file.
    static void mapForReads(Database& db);

private:
    QString m_path;
    Preparation m_prepare;
    std::vector<std::unique_ptr<Database>> m_connections;
};
