#pragma once

#include <QString>

#include "platform/AppError.h"

// The failures of synchronisation, each with its fixed French message.
class SyncError : public AppError
{
public:
    enum class Case {
        serverError, // an HTTP status the protocol does not name; the body travels, unshown
        unknownTable, // a synchronised table missing from the database
        held, // the protocol hold's own message
        notConfigured,
        invalidResponse,
        protocolMismatch,
        serverBusy,
        pushIncomplete,
        accessRevoked,
    };

    static SyncError serverError(int status, const QString& body);
    static SyncError unknownTable(const QString& table);
    static SyncError held(const QString& message);
    static SyncError notConfigured();
    static SyncError invalidResponse();
    static SyncError protocolMismatch();
    static SyncError serverBusy();
    static SyncError pushIncomplete();
    static SyncError accessRevoked();

    Case which() const { return m_case; }
    int status() const { return m_status; }
    // The reply body of serverError, the table of unknownTable; never shown.
    const QString& detail() const { return m_detail; }

private:
    SyncError(Case which, const QString& message, int status = 0, QString detail = {});

    Case m_case;
    int m_status = 0;
    QString m_detail;
};

// A request that did not get an HTTP answer (no connection, time-out, refused
// certificate, redirect refused), described in French.
class SyncConnectionError : public AppError
{
public:
    SyncConnectionError(int code, const QString& message)
        : AppError(message)
        , m_code(code)
    {
    }
    // The QNetworkReply::NetworkError of the failure.
    int code() const { return m_code; }

private:
    int m_code;
};

// A round the user stopped: its request was abandoned, or never left.
class SyncStopped : public AppError
{
public:
    SyncStopped()
        : AppError(QStringLiteral("Synchronisation arrêtée"))
    {
    }
};

// The French description of a QNetworkReply::NetworkError.
QString syncConnectionText(int networkError);
