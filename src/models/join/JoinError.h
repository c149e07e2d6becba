#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "platform/AppError.h"

// The failures of joining a server, each with its French message.
class JoinError : public AppError
{
public:
    enum class Case {
        blocked, // natural keys shared by two records of one side
        serverRowMissing, // a matched server record did not reach the database
        invalidSnapshot, // the server's full snapshot has no numeric cursor
        dataChanged, // the database changed between the summary and the join
        attachmentsRefused, // a documents folder whose ids are not both UUIDs
    };

    static JoinError blocked(const QMap<QString, QStringList>& ambiguous);
    static JoinError serverRowMissing(const QString& table, const QString& id);
    static JoinError invalidSnapshot();
    static JoinError dataChanged();
    // `pairs`: "local → server" texts of the moves refused.
    static JoinError attachmentsRefused(const QStringList& pairs);

    Case which() const { return m_case; }
    const QMap<QString, QStringList>& ambiguous() const { return m_ambiguous; }
    const QString& table() const { return m_table; }
    const QString& id() const { return m_id; }

private:
    JoinError(Case which, const QString& message);

    Case m_case;
    QMap<QString, QStringList> m_ambiguous;
    QString m_table;
    QString m_id;
};
