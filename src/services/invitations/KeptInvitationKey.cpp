/*
 * Keeps at most one unstored key, beside the set of screens that hold one themselves; isWaiting
 * combines the two. keep and take announce changes through signals, whereas hold changes the set
 * silently.
 */
#include "services/invitations/KeptInvitationKey.h"

KeptInvitationKey::KeptInvitationKey(QObject* parent)
    : QObject(parent)
{
}

KeptInvitationKey& KeptInvitationKey::shared()
{
    static KeptInvitationKey instance;
    return instance;
}

void KeptInvitationKey::keep(Key key)
{
    const bool wasKept = m_key.has_value();
    m_key = std::move(key);
    // Replacing a key emits only kept, since isKept stays true. The key is in place before either
    // signal, so a slot can already take it.
    if (!wasKept) {
        Q_EMIT keptChanged();
    }
    Q_EMIT kept();
}

void KeptInvitationKey::hold(const QObject* screen, bool holding)
{
    // The pointer serves as an identity and is not dereferenced. A screen must withdraw itself
    // before it goes, or isWaiting stays true.
    if (holding) {
        m_holders.insert(screen);
    } else {
        m_holders.remove(screen);
    }
}

std::optional<KeptInvitationKey::Key> KeptInvitationKey::take()
{
    std::optional<Key> key = std::move(m_key);
    // A moved-from optional still has a value, so without the reset isKept would remain true in
    // the slots of keptChanged.
    m_key.reset();
    if (key) {
        Q_EMIT keptChanged();
    }
    return key;
}

QString KeptInvitationKey::refusedMessage()
{
    return QStringLiteral("La clé de cet ordinateur, reçue du serveur, n'a pas pu être enregistrée dans le trousseau : "
                          "rien n'a été modifié. Vérifiez que le trousseau est ouvert, puis ouvrez de nouveau "
                          "l'invitation (Réglages › Synchronisation › « Utiliser une invitation… ») et cliquez sur "
                          "« Rejoindre ».");
}

QString KeptInvitationKey::quitQuestion()
{
    return QStringLiteral("Quitter sans enregistrer la clé de cet ordinateur ?");
}

QString KeptInvitationKey::quitExplanation()
{
    return QStringLiteral("L'invitation a déjà servi : sa clé n'est gardée qu'en mémoire, le trousseau l'ayant "
                          "refusée. En quittant, elle est perdue et cet ordinateur devra être invité de nouveau.");
}
