/*
 * Builds the synchronisation failures and their French texts. The constructor is private, so a
 * SyncError comes from one of the factories, each of which sets its own Case: callers can tell
 * failures apart by which() instead of comparing messages. syncConnectionText() stands apart and
 * words the network errors of requests that got no HTTP answer.
 */
#include "services/sync/SyncError.h"

#include <QNetworkReply>

// The message goes to AppError and the rest stays here. A status of 0 means that no HTTP status
// belongs to the failure.
SyncError::SyncError(Case which, const QString& message, int status, QString detail)
    : AppError(message)
    , m_case(which)
    , m_status(status)
    , m_detail(std::move(detail))
{
}

SyncError SyncError::serverError(int status, const QString& body)
{
    // Only the status reaches the message: 503 gives "Erreur serveur (503)", and the body travels
    // in detail().
    return SyncError(Case::serverError, QStringLiteral("Erreur serveur (%1)").arg(status), status, body);
}

SyncError SyncError::unknownTable(const QString& table)
{
    // The 0 is there only to reach the detail parameter, which gives callers the bare table name
    // without parsing the message.
    return SyncError(Case::unknownTable, QStringLiteral("Table de synchronisation introuvable : ") + table, 0, table);
}

SyncError SyncError::held(const QString& message)
{
    // The one factory whose whole text comes from its caller.
    return SyncError(Case::held, message);
}

SyncError SyncError::notConfigured()
{
    return SyncError(Case::notConfigured,
        QStringLiteral("Synchronisation non configurée — vérifiez l'URL et la clé API dans les Préférences"));
}

SyncError SyncError::invalidResponse()
{
    return SyncError(Case::invalidResponse, QStringLiteral("Réponse invalide du serveur"));
}

SyncError SyncError::protocolMismatch()
{
    return SyncError(Case::protocolMismatch,
        QStringLiteral("Le serveur et Quillbrook n'utilisent pas le même protocole de synchronisation — mettez à "
                       "jour le serveur ou l'application"));
}

SyncError SyncError::serverBusy()
{
    return SyncError(
        Case::serverBusy, QStringLiteral("Le serveur synchronise déjà un autre poste — réessayez dans un instant"));
}

SyncError SyncError::pushIncomplete()
{
    return SyncError(Case::pushIncomplete,
        QStringLiteral("Certaines modifications n'ont pas pu être envoyées — réessayez la synchronisation"));
}

SyncError SyncError::accessRevoked()
{
    // Trying again does not help here, so the text asks for a new invitation, unlike those of
    // serverBusy() and pushIncomplete().
    return SyncError(Case::accessRevoked,
        QStringLiteral("Cet ordinateur n'a plus accès au serveur. Demandez une nouvelle invitation à votre "
                       "administrateur."));
}

QString syncConnectionText(int networkError)
{
    // The plain int keeps Qt's network header out of SyncError.h; the cast brings back the named
    // values, and a number without a name falls to the default.
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Le serveur a refusé la connexion.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Le serveur a fermé la connexion.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Serveur introuvable : vérifiez l'adresse.");
    // Qt ends a request that exceeds its transfer timeout with OperationCanceledError, hence the
    // shared text. abort() gives the same code, so a stop by the user cannot be recognised here.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Le serveur n'a pas répondu à temps.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("La connexion sécurisée a échoué : le certificat du serveur n'est pas approuvé.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("Le réseau n'est pas disponible.");
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("Le serveur a redirigé la demande vers une autre adresse : elle n'a pas été suivie.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("Le serveur mandataire (proxy) n'a pas pu être joint.");
    // Also takes the codes Qt derives from HTTP statuses, such as ContentNotFoundError for 404,
    // which get no text of their own.
    default:
        return QStringLiteral("La connexion au serveur a échoué.");
    }
}
