/*
 * Derives the hold on synchronisation by comparing the stored server protocol with
 * protocolVersion. The number counts only together with the address it was announced for, so the
 * two settings are written and removed as a pair. Construction, outside settings changes and
 * storeServerProtocol all lead to recompute, which alone decides the hold.
 */
#include "services/sync/SyncProtocolHold.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "platform/SettingsKeys.h"
#include "services/sync/SyncError.h"
#include "services/sync/SyncValues.h"

namespace {

const QString serverURLKey = SettingsKeys::syncServerURL;
const QString protocolKey = QStringLiteral("sync.serverProtocol");
const QString protocolURLKey = QStringLiteral("sync.serverProtocolURL");

} // namespace

QString SyncHold::message() const
{
    if (kind == Kind::appTooOld) {
        return QStringLiteral("Cette version de Quillbrook est trop ancienne pour le serveur. La synchronisation est "
                              "suspendue jusqu'à la mise à jour ; votre travail reste enregistré sur cet ordinateur.");
    }
    return QStringLiteral(
        "Le serveur n'est pas encore à jour pour cette version ; la synchronisation reprendra quand il le sera");
}

SyncProtocolHold::SyncProtocolHold(Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
    // Every settings key leads here, since a changed address can void the stored number. The flag
    // mutes this class's own writes, which would otherwise recompute on half a pair.
    connect(&m_settings, &Settings::changed, this, [this](const QString&) {
        if (!m_writingProtocol) {
            recompute();
        }
    });
    recompute();
}

std::optional<qint64> SyncProtocolHold::serverProtocol(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = doc.object();
    // The required number wins: a body with required_protocol 13 and protocol 12 gives 13.
    if (const auto required = SyncValues::integral(object.value(QLatin1String("required_protocol")))) {
        return required;
    }
    return SyncValues::integral(object.value(QLatin1String("protocol")));
}

void SyncProtocolHold::setHold(const std::optional<SyncHold>& hold)
{
    if (m_hold != hold) {
        m_hold = hold;
        Q_EMIT holdChanged();
    }
}

void SyncProtocolHold::bumpRevision()
{
    ++m_revision;
    Q_EMIT revisionChanged(m_revision);
}

void SyncProtocolHold::clearProtocolKeys()
{
    // The hold itself is left as it is; only recompute replaces it.
    m_writingProtocol = true;
    m_settings.remove(protocolKey);
    m_settings.remove(protocolURLKey);
    m_writingProtocol = false;
}

void SyncProtocolHold::recompute()
{
    const std::optional<qint64> stored = m_settings.intValue(protocolKey);
    const std::optional<QString> storedURL = m_settings.stringValue(protocolURLKey);
    const QString address = m_settings.stringValue(serverURLKey, QString());
    std::optional<SyncHold> next;
    if (!stored) {
        // Half a pair, or a number that does not read as an integer, is dropped.
        if (storedURL || m_settings.contains(protocolKey)) {
            clearProtocolKeys();
        }
    } else if (!storedURL || !SyncValues::sameAddress(*storedURL, address)) {
        clearProtocolKeys();
    } else if (*stored > protocolVersion) {
        next = SyncHold { SyncHold::Kind::appTooOld, *stored };
        // Only entering this state raises the revision: with version 12, a stored 13 raises it,
        // and a later 14 changes the hold's number alone. The revision signal goes out before the
        // new hold is set.
        if (!m_hold || m_hold->kind == SyncHold::Kind::serverBehind) {
            bumpRevision();
        }
    } else if (*stored < protocolVersion) {
        next = SyncHold { SyncHold::Kind::serverBehind, *stored };
    }
    setHold(next);
}

void SyncProtocolHold::storeServerProtocol(qint64 protocol)
{
    m_writingProtocol = true;
    m_settings.setString(protocolURLKey, m_settings.stringValue(serverURLKey, QString()));
    m_settings.setInt(protocolKey, protocol);
    m_writingProtocol = false;
    // Needed explicitly, as the change handler ignored both writes above.
    recompute();
}

void SyncProtocolHold::throwProtocolError()
{
    if (m_hold && m_hold->kind == SyncHold::Kind::appTooOld) {
        throw SyncError::held(m_hold->message());
    }
    throw SyncError::protocolMismatch();
}
