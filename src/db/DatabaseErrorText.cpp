/*
 * Turns SQLite result codes and caught exceptions into French text for the user. Both describe()
 * overloads end in the one taking a code, which gets its sentence from sentenceFor() and tidies
 * the technical line; DatabaseError::shownText() takes the same path and joins the two.
 * sentenceOfWrite() stands apart, giving one message without a technical line. No state is kept
 * between calls.
 */
#include "db/DatabaseErrorText.h"

#include <sqlite3.h>

#include "db/DatabaseError.h"
#include "platform/AppError.h"

QString DatabaseErrorText::sentenceFor(int sqliteCode)
{
    // The low byte of an extended code is its primary code: 2067 (a UNIQUE violation) gives 19,
    // SQLITE_CONSTRAINT. Unmasked, extended codes would fall through to the default.
    switch (sqliteCode & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("Ce fichier n'est pas une base de données Quillbrook, ou il est trop endommagé pour être "
                              "lu. Quittez Quillbrook et remplacez-le par une copie de sauvegarde.");
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
        return QStringLiteral("La base de données est endommagée. Quittez Quillbrook et remplacez le fichier par une "
                              "copie de sauvegarde.");
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("La base de données ne peut pas être modifiée : le fichier ou son dossier est en lecture "
                              "seule. Vérifiez les droits d'accès du dossier et du fichier, puis relancez Quillbrook.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("Le fichier de la base de données ne peut pas être ouvert. Vérifiez que son dossier "
                              "existe et que vous avez le droit d'y écrire, puis relancez Quillbrook.");
    case SQLITE_FULL:
        return QStringLiteral("Le disque est plein : la base de données ne peut pas être enregistrée. Libérez de "
                              "l'espace, puis relancez Quillbrook.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("La base de données est utilisée par un autre programme. Fermez les autres copies de "
                              "Quillbrook ou le programme qui l'ouvre, puis relancez Quillbrook.");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("La base de données a refusé cette modification : elle contredit des données déjà "
                              "enregistrées (un doublon, ou une donnée liée qui n'existe plus). Rechargez la liste, "
                              "puis réessayez.");
    case SQLITE_TOOBIG:
        return QStringLiteral("Ce texte ou ce fichier est trop grand pour la base de données. Raccourcissez-le, puis "
                              "réessayez.");
    case SQLITE_NOMEM:
        return QStringLiteral("La mémoire manque pour lire ou écrire la base de données. Fermez d'autres programmes, "
                              "puis relancez Quillbrook.");
    case SQLITE_IOERR:
        return QStringLiteral("Le disque n'a pas pu lire ou écrire la base de données. Vérifiez le disque et l'espace "
                              "libre, puis relancez Quillbrook.");
    // Code 0 ends here too, so describe() gives this sentence for errors that are not SQLite's
    // own.
    default:
        return QStringLiteral("La base de données ne peut pas être préparée pour cette version de Quillbrook : le "
                              "fichier vient d'un autre programme ou il est endommagé. Quittez Quillbrook et "
                              "remplacez-le par une copie de sauvegarde.");
    }
}

QString DatabaseErrorText::sentenceOfWrite(const std::exception& error)
{
    // The pointer form of the cast gives null for another type instead of throwing.
    const auto* failure = dynamic_cast<const DatabaseError*>(&error);
    if (!failure || failure->sqliteCode() == 0) {
        return AppError::messageOf(error);
    }
    // Tested before sentenceFor(), whose full-disk sentence asks for a restart; after a failed
    // write, trying again is enough.
    if ((failure->sqliteCode() & 0xff) == SQLITE_FULL) {
        return QStringLiteral("Le disque est plein : rien n'a été enregistré. Libérez de l'espace, puis réessayez.");
    }
    return sentenceFor(failure->sqliteCode());
}

DatabaseErrorText DatabaseErrorText::describe(int sqliteCode, const QString& technical, const QString& filePath)
{
    DatabaseErrorText text;
    text.sentence = sentenceFor(sqliteCode);
    // One line: a line break in SQLite's text would read as the end of the technical line.
    text.technical = technical.simplified();
    // The dash goes in only after existing text: "disk I/O error" with /a/b.db becomes "disk I/O
    // error — /a/b.db", while an empty text becomes the path alone.
    if (!filePath.isEmpty() && !text.technical.contains(filePath)) {
        text.technical += (text.technical.isEmpty() ? QString() : QStringLiteral(" — ")) + filePath;
    }
    return text;
}

DatabaseErrorText DatabaseErrorText::describe(const std::exception_ptr& error, const QString& filePath)
{
    try {
        // Rethrowing a null exception_ptr is undefined, so a null one skips to the last return.
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const DatabaseError& failure) {
        // Passes message(), not shownText(), which would already hold a sentence and put it into
        // the technical line.
        return describe(failure.sqliteCode(), failure.message(), filePath);
    } catch (const std::exception& failure) {
        return describe(0, AppError::messageOf(failure), filePath);
    } catch (...) {
    }
    // Reached by a null pointer and by thrown values that no typed handler caught.
    return describe(0, QStringLiteral("Erreur inconnue."), filePath);
}

QString DatabaseError::shownText() const
{
    if (m_sqliteCode == 0) {
        return message();
    }
    return DatabaseErrorText::describe(m_sqliteCode, message()).joined();
}

QString DatabaseErrorText::joined() const
{
    // Keeps a lone sentence from ending in an empty second line.
    if (technical.isEmpty()) {
        return sentence;
    }
    return sentence + QLatin1Char('\n') + technical;
}

DatabaseErrorText DatabaseErrorText::split(const QString& text)
{
    // Only the first break separates: "ab\ncd\nef" has it at 2, giving "ab" and, from 3 on,
    // "cd\nef".
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'));
    if (lineBreak < 0) {
        return { text, QString() };
    }
    return { text.left(lineBreak), text.mid(lineBreak + 1) };
}
