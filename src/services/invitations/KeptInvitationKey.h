#pragma once

#include <optional>

#include <QObject>
#include <QSet>
#include <QUrl>

#include "services/invitations/InvitationAnswers.h"
#include "services/invitations/InvitationRoute.h"

// The key of an invitation spent on the server that the secret store refused while no
// join screen held it (its screen went while the server answered, or went with the key
// still unstored). It waits here, in memory only, until a join screen takes it back and
// "Rejoindre" stores it; whoever shows the application's failures hears of it. Quitting
// asks first while a key waits here or on a screen, since it is lost with the process.
// GUI thread only.
class KeptInvitationKey : public QObject
{
    Q_OBJECT

public:
    struct Key
    {
        InvitationRoute mode = InvitationRoute::freshJoin;
        std::optional<QString> restored;
        QUrl base;
        InvitationAcceptance acceptance;
    };

    // Tests build their own; the application uses shared().
    explicit KeptInvitationKey(QObject* parent = nullptr);
    static KeptInvitationKey& shared();

    bool isKept() const { return m_key.has_value(); }
    // A key waits unstored, here or on a join screen that holds it (quitting loses it).
    bool isWaiting() const { return m_key.has_value() || !m_holders.isEmpty(); }
    // A join screen holds a key the secret store refused, or holds none any more.
    void hold(const QObject* screen, bool holding);
    // Keeps `key` (replacing any other) and announces it: no screen says so otherwise.
    void keep(Key key);
    // The key, for a join screen that stores it again; none is kept afterwards.
    std::optional<Key> take();

    // "La clé de cet ordinateur n'a pas pu être enregistrée dans le trousseau…", with
    // where to store it again.
    static QString refusedMessage();
    // What quitting with a kept key asks.
    static QString quitQuestion();
    static QString quitExplanation();

Q_SIGNALS:
    // A key was kept after a refused store, with no screen to say so.
    void kept();
    void keptChanged();

private:
    std::optional<Key> m_key;
    QSet<const QObject*> m_holders;
};
