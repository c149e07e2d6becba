#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/DatabaseErrorText.h"

namespace {

// Each common SQLite result, also in its extended forms, says what to do.
struct CodeCase
{
    int code;
    const char* advice;
};

TEST(DatabaseErrorText, CommonResultsSayWhatToDo)
{
    const CodeCase cases[] = {
        { SQLITE_NOTADB, "copie de sauvegarde" },
        { SQLITE_CORRUPT, "endommagée" },
        { SQLITE_CORRUPT_INDEX, "endommagée" },
        { SQLITE_READONLY, "droits d'accès du dossier" },
        { SQLITE_READONLY_DIRECTORY, "droits d'accès du dossier" },
        { SQLITE_CANTOPEN, "le droit d'y écrire" },
        { SQLITE_CANTOPEN_ISDIR, "le droit d'y écrire" },
        { SQLITE_FULL, "Libérez de l'espace" },
        { SQLITE_BUSY, "autres copies" },
        { SQLITE_LOCKED, "autres copies" },
        { SQLITE_IOERR_WRITE, "Vérifiez le disque" },
        { SQLITE_ERROR, "cette version de Quillbrook" },
        { 0, "cette version de Quillbrook" },
    };
    for (const CodeCase& c : cases) {
        const QString sentence = DatabaseErrorText::sentenceFor(c.code);
        EXPECT_TRUE(sentence.contains(QString::fromUtf8(c.advice))) << c.code << ": " << sentence.toStdString();
        EXPECT_FALSE(sentence.contains(QLatin1Char('\n')));
    }
}

TEST(DatabaseErrorText, TechnicalLineKeepsTheErrorTextAndNamesTheFileOnce)
{
    const std::exception_ptr notADatabase = std::make_exception_ptr(
        DatabaseError(QStringLiteral("file is not a database (PRAGMA journal_mode = WAL)"), SQLITE_NOTADB));
    const DatabaseErrorText text = DatabaseErrorText::describe(notADatabase, QStringLiteral("/data/quillbrook.db"));
    EXPECT_EQ(text.sentence, DatabaseErrorText::sentenceFor(SQLITE_NOTADB));
    EXPECT_EQ(
        text.technical, QStringLiteral("file is not a database (PRAGMA journal_mode = WAL) — /data/quillbrook.db"));
    EXPECT_EQ(DatabaseErrorText::split(text.joined()), text);

    // An error that names the file already, with a line break of its own.
    const DatabaseErrorText opening = DatabaseErrorText::describe(
        std::make_exception_ptr(DatabaseError(QStringLiteral("unable to open\\ndatabase file (/data/quillbrook.db)")
                                                  .replace(QStringLiteral("\\n"), QStringLiteral("\n")),
            SQLITE_CANTOPEN)),
        QStringLiteral("/data/quillbrook.db"));
    EXPECT_EQ(opening.technical, QStringLiteral("unable to open database file (/data/quillbrook.db)"));
    EXPECT_EQ(DatabaseErrorText::split(opening.joined()), opening);

    // Not one of SQLite's: the general sentence over the error's own text.
    const DatabaseErrorText other = DatabaseErrorText::describe(
        std::make_exception_ptr(std::runtime_error("La migration v3 laisse une clé étrangère invalide.")));
    EXPECT_EQ(other.sentence, DatabaseErrorText::sentenceFor(0));
    EXPECT_EQ(other.technical, QStringLiteral("La migration v3 laisse une clé étrangère invalide."));
}

// A failure shown to the user reads as the French sentence of its result code, with
// SQLite's own text below; a full disk is one (here the file may not grow).
TEST(DatabaseErrorText, AFailureShownToTheUserIsSaidInFrenchWithTheTechnicalTextBelow)
{
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("full.db")));
    db.execute(QStringLiteral("CREATE TABLE t (v TEXT)"));
    const qint64 pages = db.fetchValue(QStringLiteral("PRAGMA page_count")).toLongLong();
    db.execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    std::exception_ptr captured;
    try {
        db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), { QString(20000, QLatin1Char('x')) });
    } catch (...) {
        captured = std::current_exception();
    }
    ASSERT_TRUE(captured);
    const QString shown = AppError::messageOf(captured);
    const DatabaseErrorText text = DatabaseErrorText::split(shown);
    EXPECT_EQ(text.sentence, DatabaseErrorText::sentenceFor(SQLITE_FULL)) << shown.toStdString();
    EXPECT_TRUE(text.technical.contains(QStringLiteral("database or disk is full"))) << shown.toStdString();

    // Our own failures already speak French and are shown as they are.
    EXPECT_EQ(AppError::messageOf(std::make_exception_ptr(DatabaseError(QStringLiteral("Ce cours n'existe plus.")))),
        QStringLiteral("Ce cours n'existe plus."));
    // A refused constraint says so, not that the file comes from another program.
    const QString refused = AppError::messageOf(std::make_exception_ptr(
        DatabaseError(QStringLiteral("UNIQUE constraint failed: courses.code"), SQLITE_CONSTRAINT_UNIQUE)));
    EXPECT_EQ(refused,
        DatabaseErrorText::sentenceFor(SQLITE_CONSTRAINT) + QStringLiteral("\nUNIQUE constraint failed: courses.code"));
    EXPECT_FALSE(refused.contains(QStringLiteral("cette version de Quillbrook")));
}

} // namespace
