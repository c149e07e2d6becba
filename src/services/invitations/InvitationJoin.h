#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "services/core/QueueSource.h"
#include "services/invitations/InvitationAnswers.h"
#include "services/invitations/InvitationLink.h"
#include "services/invitations/InvitationRoute.h"
#include "services/invitations/KeptInvitationKey.h"
#include "services/sync/SyncTransport.h"

class Settings;
class SyncService;

// The stage of a join by invitation once the teacher has pressed "Rejoindre".
struct JoinProgress
{
    enum class Stage {
        failedPull, // the key arrived, the first download failed: `message`
        exchanging, // the code is being exchanged for this computer's key
        pulling, // the first download runs
        done,
    };
    Stage stage = Stage::exchanging;
    QString message;

    friend bool operator==(const JoinProgress&, const JoinProgress&) = default;
};

// What the database holds after the first download.
struct JoinArrival
{
    qint64 courses = 0;
    qint64 students = 0;
};

// The join by invitation behind its screen: the entry (link or code, and a server
// address for a bare code), the preview, the check that the invitation still fits this
// computer, the exchange of the code for this computer's own key, the settings it
// writes and the first download. GUI thread only; every state change emits changed().
//
// The key is stored in the secret store before any setting is written: when the store
// refuses it nothing else is written, the message says so, and the key stays in memory
// so that "Rejoindre" stores it again (the code it came from is used up).
class InvitationJoin : public QObject
{
    Q_OBJECT

public:
    struct Inputs
    {
        std::optional<InvitationLink> initial;
        InvitationRoute mode = InvitationRoute::freshJoin;
        std::optional<QString> restoredServer; // a restored backup's "sync.serverURL"
    };
    struct Services
    {
        Settings* settings = nullptr;
        SyncService* sync = nullptr;
        QueueSource queue;
        // Where a refused key waits while no screen holds it.
        KeptInvitationKey* kept = &KeptInvitationKey::shared();
    };

    InvitationJoin(Inputs inputs, Services services, QObject* parent = nullptr);
    // A key still unstored outlives its screen in memory (`Services::kept`), for the
    // next join screen.
    ~InvitationJoin() override;

    const Inputs& inputs() const { return m_inputs; }

    // The entry fields; each change re-reads the entry.
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QString& serverText() const { return m_serverText; }
    void setServerText(const QString& text);

    // The screen came up: the initial code fills an empty field, the entry is read and
    // the preview asked. A key received earlier whose store failed, its screen gone
    // meanwhile, comes back here with its message, for "Rejoindre" to store it again.
    void appear();
    void reparse();
    // The invitation of a bare code on the typed server; none while the field is blank.
    // Throws InvitationLinkError.
    std::optional<InvitationLink> serverLink(const QString& code) const;
    // Code, "|", server root: what the preview is asked for; empty without a link.
    QString previewKey() const;

    const std::optional<InvitationLink>& link() const { return m_link; }
    bool needsServer() const { return m_needsServer; }
    const std::optional<QString>& parseError() const { return m_parseError; }
    const std::optional<InvitationPreview>& preview() const { return m_preview; }
    const std::optional<QString>& previewError() const { return m_previewError; }
    bool loadingPreview() const { return m_loadingPreview; }
    bool notMe() const { return m_notMe; }
    void setNotMe(bool notMe);
    const std::optional<JoinProgress>& progress() const { return m_progress; }
    const std::optional<QString>& exchangeError() const { return m_exchangeError; }
    // The invitation's server showed a certificate this computer does not recognise:
    // its fingerprint, to be checked and approved here.
    const std::optional<SyncTransport::RefusedCertificate>& refusedCertificate() const { return m_refusedCertificate; }
    // Approves that certificate by its fingerprint (as the synchronisation settings do)
    // and asks for the invitation again.
    void approveCertificate();
    const std::optional<InvitationAcceptance>& acceptance() const { return m_acceptance; }
    const std::optional<JoinArrival>& arrived() const { return m_arrived; }
    // A key was received but the secret store refused it: "Rejoindre" stores it again.
    bool hasUnstoredKey() const { return m_unstoredBase.has_value(); }
    // The exchange or the first download runs: its screen must stay.
    bool running() const
    {
        return m_joining
            || (m_progress
                && (m_progress->stage == JoinProgress::Stage::exchanging
                    || m_progress->stage == JoinProgress::Stage::pulling));
    }

    // The whole join ("Rejoindre").
    QCoro::Task<> join();
    // The first download again after a failure ("Réessayer").
    QCoro::Task<> retry();
    // Why this invitation may not be used now, or none: the route that fits this
    // computer at this moment, compared with the one the screen was opened with.
    QCoro::Task<std::optional<QString>> refusal(QUrl base, InvitedTeacher invited);

    // Whether `url` is the address a join wrote less than 5 s ago; the record is
    // cleared either way, so one write is recognised once.
    static bool consumeWritten(const QString& url);

    static QString insecureMessage();
    static QString notStartedMessage();
    static QString keyNotStoredMessage();

Q_SIGNALS:
    void changed();
    // The exchange of the code begins.
    void joinStarted();
    // The join is over for its screen: left after the first download, or, with data
    // on this computer, as soon as the settings are written.
    void finished();

private:
    QCoro::Task<> loadPreview(quint64 generation);
    void restartPreviewIfNeeded();
    QCoro::Task<> writeAndStart(QUrl base);
    QCoro::Task<> runSync();
    void move(JoinProgress::Stage from, JoinProgress to);
    // The certificate refused for the invitation's server, when `failure` says so.
    std::optional<SyncTransport::RefusedCertificate> refusedFor(const QUrl& base, const QString& failure) const;
    void setProgress(const std::optional<JoinProgress>& progress);

    Inputs m_inputs;
    Services m_services;

    QString m_text;
    QString m_serverText;
    std::optional<InvitationLink> m_link;
    bool m_needsServer = false;
    std::optional<QString> m_parseError;
    std::optional<InvitationPreview> m_preview;
    std::optional<QString> m_previewError;
    bool m_loadingPreview = false;
    bool m_notMe = false;
    std::optional<JoinProgress> m_progress;
    std::optional<QString> m_exchangeError;
    std::optional<InvitationAcceptance> m_acceptance;
    std::optional<SyncTransport::RefusedCertificate> m_refusedCertificate;
    std::optional<JoinArrival> m_arrived;

    // A key received whose store failed, with the server root it belongs to.
    std::optional<QUrl> m_unstoredBase;
    QString m_previewKey;
    quint64 m_previewGeneration = 0;
    bool m_joining = false;
};
