#pragma once

#include <exception>

#include <QString>

// What the user reads of a database failure: a French sentence saying what went
// wrong and what to do about it, and the technical text (SQLite's own message, the
// statement, the file) as a second line that can be copied. The sentence depends on
// SQLite's result code; a failure without one gets the general sentence.
struct DatabaseErrorText
{
    QString sentence;
    QString technical;

    // The text of a failure to open or update the database file at `filePath`
    // (named in the technical line when the error does not already name it).
    static DatabaseErrorText describe(const std::exception_ptr& error, const QString& filePath = {});
    static DatabaseErrorText describe(int sqliteCode, const QString& technical, const QString& filePath = {});

    // The sentence for a SQLite result code (primary or extended).
    static QString sentenceFor(int sqliteCode);
    // What a failed write tells the person who asked for it, in French alone: for a
    // failure of SQLite's own the sentence of its code (a full disk: nothing was
    // written, free some space and try again), never SQLite's text; any other error's
    // own message.
    static QString sentenceOfWrite(const std::exception& error);

    // Both lines in one text, the sentence first; split() gives them back. A text
    // without a line break is a sentence alone.
    QString joined() const;
    static DatabaseErrorText split(const QString& text);

    bool operator==(const DatabaseErrorText&) const = default;
};
