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

    // `here` and `onServer`: by table, the keys shared by records of this computer and
    // of the server; the message says on which side they are.
    static JoinError blocked(const QMap<QString, QStringList>& here, const QMap<QString, QStringList>& onServer);
    static JoinError serverRowMissing(const QString& table, const QString& id);
    static JoinError invalidSnapshot();
    static JoinError dataChanged();
    // `pairs`: "local → server" texts of the moves refused.
    static JoinError attachmentsRefused(const QStringList& pairs);

    Case which() const { return m_case; }
    const QMap<QString, QStringList>& ambiguousHere() const { return m_here; }
    const QMap<QString, QStringList>& ambiguousOnServer() const { return m_onServer; }
    const QString& table() const { return m_table; }
    const QString& id() const { return m_id; }

private:
    JoinError(Case which, const QString& message);

    Case m_case;
    QMap<QString, QStringList> m_here;
    QMap<QString, QStringList> m_onServer;
    QString m_table;
    QString m_id;
};
