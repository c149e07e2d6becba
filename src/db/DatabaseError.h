#pragma once

#include "platform/AppError.h"

// A failure of the database itself: opening, a statement, a constraint, or a
// row that does not decode into its record.
class DatabaseError : public AppError
{
public:
    explicit DatabaseError(const QString& message, int sqliteCode = 0)
        : AppError(message)
        , m_sqliteCode(sqliteCode)
    {
    }

    // SQLite's extended result code, 0 when the failure is not one of SQLite's own.
    int sqliteCode() const { return m_sqliteCode; }

    // One of SQLite's failures reads as the French sentence for its result code, with
    // SQLite's own text on the line below (DatabaseErrorText); ours keep their French
    // message as it is.
    QString shownText() const override;

private:
    int m_sqliteCode;
};
