/*
 * Drives a join by invitation from the typed entry to the first download. Entry changes go through
 * reparse(), which settles the link and restarts a delayed preview. join() needs that preview,
 * checks the route again with refusal(), exchanges the code and passes the key to writeAndStart(),
 * which has it stored before any setting and then starts a round. The object can vanish during a
 * co_await, so members that touch its state afterwards first test a QPointer to themselves. The
 * free functions at the top work without the object and can finish an accepted exchange alone.
 */
#include "services/invitations/InvitationJoin.h"

#include <chrono>

#include <qcoro/qcorotimer.h>

#include <QDateTime>
#include <QTimer>

#include "db/Database.h"
#include "models/common/TextRules.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/invitations/InvitationClient.h"
#include "services/invitations/InvitationRules.h"
#include "services/invitations/OpenedInvitations.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncService.h"

namespace {

const QString joinEnabledKey = QStringLiteral("sync.enabled");
constexpr auto joinPreviewDelay = std::chrono::milliseconds(250);
constexpr int joinFullRoundDelayMs = 600;

// The address the last join wrote into "sync.serverURL", and when.
struct JoinWrittenRecord
{
    // Compared as an exact string, so it must be the very text that goes into the setting.
    QString url;
    // Taken from the steady clock, so a change of the computer's wall time cannot stretch or
    // shorten the window in consumeWritten().
    std::chrono::steady_clock::time_point at;
};
// One slot for the whole process: a later join overwrites the record of an earlier one.
std::optional<JoinWrittenRecord>& joinWritten()
{
    static std::optional<JoinWrittenRecord> record;
    return record;
}

void joinRecordWritten(const QString& url)
{
    joinWritten() = JoinWrittenRecord { url, std::chrono::steady_clock::now() };
}

bool joinIsHttps(const QUrl& url)
{
    return url.scheme().toLower() == QLatin1String("https");
}

// Both the address a join writes and the one refusal() compares with come from here, so they stay
// built the same way.
QString joinSyncAddress(const QUrl& base)
{
    return InvitationRules::endpoint(QStringLiteral("sync.php"), base).toString();
}

// The full round after a join that kept this computer's data: its own timer on the
// sync service, so that it runs after the screen has gone.
void joinStartDelayedFullRound(SyncService* sync)
{
    QPointer<SyncService> target(sync);
    // The service is also the timer's context object: if it is destroyed before the delay ends, Qt
    // drops the call.
    QTimer::singleShot(joinFullRoundDelayMs, sync, [target]() {
        if (target) {
            target->syncBothWays();
        }
    });
}

// What the exchange writes once the key has arrived: the key first, then the
// settings of the route and the caller. It needs no screen, so that a key spent on the
// server is kept even when its screen is gone. False when the secret store refused the
// key: then nothing else is written.
struct JoinWrite
{
    Settings* settings = nullptr;
    SyncService* sync = nullptr;
    InvitationRoute mode = InvitationRoute::freshJoin;
    // Read by replaceKey alone: the address to write back. Without it that route leaves the
    // address and the enabled flag as they are.
    std::optional<QString> restored;
    QUrl base;
    // join() builds the other fields before the exchange and fills this one only if the screen is
    // gone when the key arrives.
    InvitationAcceptance acceptance;
};

// Takes its data by value: the coroutine frame must own it while the secret store answers, since
// the caller may be destroyed meanwhile.
QCoro::Task<bool> joinStoreAndWrite(JoinWrite write)
{
    QPointer<SyncService> sync(write.sync);
    const bool stored = co_await sync->link().storeDeviceKey(write.acceptance.apiKey);
    // A sync service destroyed during the wait also gives false, before any setting is written.
    if (!stored || !sync) {
        co_return false;
    }
    const QString address = joinSyncAddress(write.base);
    // The routes differ in the remembered caller too: joinWithLocalData leaves it alone,
    // replaceKey forgets it, and the default route adopts the teacher named in the acceptance.
    switch (write.mode) {
    case InvitationRoute::joinWithLocalData:
        // Recorded before the setting is written, so that code reacting to the change at once
        // already finds the record through consumeWritten().
        joinRecordWritten(address);
        write.settings->setString(SettingsKeys::syncServerURL, address);
        write.settings->setBool(joinEnabledKey, true);
        break;
    case InvitationRoute::replaceKey:
        if (write.restored) {
            joinRecordWritten(*write.restored);
            write.settings->setString(SettingsKeys::syncServerURL, *write.restored);
            write.settings->setBool(joinEnabledKey, true);
        }
        co_await sync->forgetCaller();
        break;
    default:
        joinRecordWritten(address);
        write.settings->setString(SettingsKeys::syncServerURL, address);
        write.settings->setBool(joinEnabledKey, true);
        sync->adoptCaller(write.acceptance.teacher.id);
        break;
    }
    co_return true;
}

// The rest of an exchange whose screen went while the server answered: the key and
// the settings are written all the same, and the round the screen would have run
// starts without it.
QCoro::Task<> joinFinishWithoutScreen(JoinWrite write, QPointer<KeptInvitationKey> keeper)
{
    QPointer<SyncService> sync(write.sync);
    const InvitationRoute mode = write.mode;
    // Copied before `write` is moved away below: a refused key needs its route, server and
    // acceptance again.
    KeptInvitationKey::Key kept { write.mode, write.restored, write.base, write.acceptance };
    const bool written = co_await joinStoreAndWrite(std::move(write));
    if (!written) {
        // The invitation is spent: its key waits for the next join screen, and the
        // refusal is told where the application shows its failures.
        if (keeper) {
            keeper->keep(std::move(kept));
        }
        co_return;
    }
    if (!sync) {
        co_return;
    }
    // The same choice of round as in writeAndStart() and runSync(); a change to one belongs in the
    // other.
    if (mode == InvitationRoute::joinWithLocalData) {
        joinStartDelayedFullRound(sync);
    } else if (mode == InvitationRoute::replaceKey) {
        sync->syncBothWays();
    } else {
        sync->pull();
    }
}

} // namespace

InvitationJoin::InvitationJoin(Inputs inputs, Services services, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_services(std::move(services))
{
}

InvitationJoin::~InvitationJoin()
{
    if (m_services.kept) {
        m_services.kept->hold(this, false);
    }
    // m_acceptance alone does not show that a key is unstored, as it stays set after a successful
    // join. m_unstoredBase is the mark: writeAndStart() sets it on a refusal and clears it on
    // success.
    if (m_unstoredBase && m_acceptance && m_services.kept) {
        m_services.kept->keep(
            KeptInvitationKey::Key { m_inputs.mode, m_inputs.restoredServer, *m_unstoredBase, *m_acceptance });
    }
}

QString InvitationJoin::insecureMessage()
{
    return QStringLiteral("Adresse non sécurisée : seule une adresse https est acceptée.");
}

QString InvitationJoin::notStartedMessage()
{
    return QStringLiteral("Le téléchargement n'a pas pu commencer — réessayez dans un instant.");
}

QString InvitationJoin::keyNotStoredMessage()
{
    return QStringLiteral("La clé de cet ordinateur n'a pas pu être enregistrée dans le trousseau : rien n'a été "
                          "modifié. Vérifiez que le trousseau est ouvert, puis cliquez de nouveau sur « Rejoindre ».");
}

// The record is copied, then cleared, then compared. For an address written at second 0, a call
// with the same text at second 4 gives true and a repeat gives false; a first call at second 5
// gives false as well.
bool InvitationJoin::consumeWritten(const QString& url)
{
    const std::optional<JoinWrittenRecord> record = joinWritten();
    joinWritten().reset();
    return record && record->url == url && std::chrono::steady_clock::now() - record->at < std::chrono::seconds(5);
}

void InvitationJoin::setText(const QString& text)
{
    // An unchanged text must not reach reparse(), which would clear the exchange error and the
    // "not me" answer.
    if (m_text == text) {
        return;
    }
    m_text = text;
    reparse();
}

void InvitationJoin::setServerText(const QString& text)
{
    if (m_serverText == text) {
        return;
    }
    m_serverText = text;
    reparse();
}

void InvitationJoin::setNotMe(bool notMe)
{
    if (m_notMe != notMe) {
        m_notMe = notMe;
        Q_EMIT changed();
    }
}

void InvitationJoin::appear()
{
    if (m_text.isEmpty() && m_inputs.initial) {
        // Set directly and not through setText(), because reparse() follows in any case.
        m_text = InvitationRules::formattedCode(m_inputs.initial->code);
    }
    reparse();
    // Must come after reparse(), which clears m_exchangeError and would wipe the message set here.
    // A key this object already holds is not replaced.
    if (!m_unstoredBase && m_services.kept && m_services.kept->isKept()) {
        KeptInvitationKey::Key kept = *m_services.kept->take();
        // The key was obtained under its own route, so that route and its restored address replace
        // the ones this screen was opened with; writeAndStart() reads them from m_inputs.
        m_inputs.mode = kept.mode;
        m_inputs.restoredServer = kept.restored;
        m_unstoredBase = kept.base;
        m_services.kept->hold(this, true);
        m_acceptance = kept.acceptance;
        m_exchangeError = keyNotStoredMessage();
        Q_EMIT changed();
    }
    // The preview is asked when the screen shows, even for a key seen before.
    m_previewKey = previewKey();
    // reparse() may just have started a preview. The higher generation makes that one stop after
    // its delay, so a single request goes out.
    loadPreview(++m_previewGeneration);
}

std::optional<InvitationLink> InvitationJoin::serverLink(const QString& code) const
{
    QString server = m_serverText.trimmed();
    if (server.isEmpty()) {
        return std::nullopt;
    }
    // An entry that names its own scheme keeps it, so that parse() is the one to judge it. Without
    // a scheme, "host/app//" gains the https prefix here and loses both slashes below.
    if (!server.contains(QLatin1String("://"))) {
        server.prepend(QStringLiteral("https://"));
    }
    while (server.endsWith(QLatin1Char('/'))) {
        server.chop(1);
    }
    // Rebuilding a whole link puts a typed server through the same parsing as a pasted one. Only
    // the server root is taken from the result.
    const InvitationLink parsed = InvitationRules::parse(server + QStringLiteral("/invite.php?c=") + code);
    return InvitationLink { code, parsed.serverBase };
}

void InvitationJoin::reparse()
{
    m_notMe = false;
    m_exchangeError.reset();
    const QString trimmed = m_text.trimmed();
    // Link, server need and error are replaced together, so no branch can leave a value from an
    // earlier entry behind.
    auto settle = [this](std::optional<InvitationLink> link, bool needsServer, std::optional<QString> error) {
        m_link = std::move(link);
        m_needsServer = needsServer;
        m_parseError = std::move(error);
    };

    // The field shows only the formatted code, which no longer carries the server. While that text
    // is untouched the initial link is used whole; once edited, it is parsed like any other entry.
    if (m_inputs.initial && m_inputs.initial->serverBase
        && trimmed == InvitationRules::formattedCode(m_inputs.initial->code)) {
        if (joinIsHttps(*m_inputs.initial->serverBase)) {
            settle(m_inputs.initial, false, std::nullopt);
        } else {
            settle(std::nullopt, false, insecureMessage());
        }
    } else if (trimmed.isEmpty()) {
        settle(std::nullopt, false, std::nullopt);
    } else {
        try {
            const InvitationLink parsed = InvitationRules::parse(trimmed);
            std::optional<QUrl> stored;
            // Only replaceKey falls back on an address this computer already has, the restored one
            // before the current setting. On the other routes a bare code asks for a server.
            if (!parsed.serverBase && m_inputs.mode == InvitationRoute::replaceKey) {
                stored = InvitationRules::base(m_inputs.restoredServer.value_or(
                    m_services.settings->stringValue(SettingsKeys::syncServerURL, QString())));
            }
            if (parsed.serverBase) {
                settle(parsed, false, std::nullopt);
            } else if (stored) {
                if (joinIsHttps(*stored)) {
                    settle(InvitationLink { parsed.code, stored }, false, std::nullopt);
                } else {
                    settle(std::nullopt, false, insecureMessage());
                }
            } else {
                // Has its own handler so that a bad server address keeps m_needsServer true; the
                // outer handler would set it to false. A blank server field throws nothing and
                // gives no link and no error.
                try {
                    settle(serverLink(parsed.code), true, std::nullopt);
                } catch (const InvitationLinkError& failure) {
                    settle(std::nullopt,
                        true,
                        failure.kind() == InvitationLinkError::Kind::InsecureServer
                            ? insecureMessage()
                            : QStringLiteral("Adresse du serveur non valable."));
                }
            }
        } catch (const InvitationLinkError& failure) {
            if (failure.kind() == InvitationLinkError::Kind::InsecureServer) {
                settle(std::nullopt, false, insecureMessage());
            } else {
                // A code still being typed is not flagged.
                const bool flagged = trimmed.size() > 19 || trimmed.contains(QLatin1String("://"));
                settle(std::nullopt,
                    false,
                    flagged ? std::optional<QString>(
                        QStringLiteral("Ce n'est pas un lien ni un code d'invitation Quillbrook."))
                            : std::nullopt);
            }
        }
    }
    Q_EMIT changed();
    // Comes last because it compares the key of the link settled above.
    restartPreviewIfNeeded();
}

QString InvitationJoin::previewKey() const
{
    if (!m_link) {
        return {};
    }
    // The server is part of the key, so the same code on another server counts as a new preview.
    return m_link->code + QLatin1Char('|') + (m_link->serverBase ? m_link->serverBase->toString() : QString());
}

void InvitationJoin::restartPreviewIfNeeded()
{
    const QString key = previewKey();
    if (key == m_previewKey) {
        return;
    }
    // Also runs when the key has become empty: loadPreview() then clears the old preview, and the
    // new generation stops a request still under way.
    m_previewKey = key;
    loadPreview(++m_previewGeneration);
}

std::optional<SyncTransport::RefusedCertificate> InvitationJoin::refusedFor(
    const QUrl& base, const QString& failure) const
{
    // The transport remembers its last refusal whatever the request, so both the message and the
    // host must match before it is tied to this invitation. Host names are compared without regard
    // to case.
    const auto& refused = m_services.sync->transport().lastRefused();
    if (failure != InvitationClient::certificateMessage() || !refused
        || refused->host.compare(base.host(), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    return refused;
}

void InvitationJoin::approveCertificate()
{
    if (!m_refusedCertificate || running()) {
        return;
    }
    // Copied first, since the member is cleared before the approval is made.
    const SyncTransport::RefusedCertificate refused = *m_refusedCertificate;
    m_refusedCertificate.reset();
    m_exchangeError.reset();
    m_services.sync->transport().approveRefused(refused);
    // The key has not changed, so restartPreviewIfNeeded() would do nothing; the preview is
    // started directly.
    m_previewKey = previewKey();
    loadPreview(++m_previewGeneration);
}

// `generation` is the counter's value at the start. After each wait a different
// m_previewGeneration means a newer preview has taken over, and this one returns without touching
// the state, m_loadingPreview included.
QCoro::Task<> InvitationJoin::loadPreview(quint64 generation)
{
    QPointer<InvitationJoin> self(this);
    m_preview.reset();
    m_previewError.reset();
    m_refusedCertificate.reset();
    if (!m_link || !m_link->serverBase) {
        m_loadingPreview = false;
        Q_EMIT changed();
        co_return;
    }
    m_loadingPreview = true;
    Q_EMIT changed();
    // Several keystrokes within 250 ms each start a preview, but only the last still has the
    // current generation when its wait ends, so one request is sent.
    co_await QCoro::sleepFor(joinPreviewDelay);
    if (!self || generation != m_previewGeneration) {
        co_return;
    }
    // An unchanged generation means the link is still the one checked above, so it can be
    // dereferenced. The copy keeps it steady during the request, while the entry may be edited.
    const InvitationLink link = *m_link;
    InvitationClient client(*link.serverBase, *m_services.sync, *m_services.settings);
    std::optional<InvitationPreview> answer;
    QString failure;
    try {
        answer = co_await client.preview(link.code);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!self || generation != m_previewGeneration) {
        co_return;
    }
    if (answer) {
        m_preview = answer;
    } else {
        m_previewError = failure;
        m_refusedCertificate = refusedFor(*link.serverBase, failure);
    }
    m_loadingPreview = false;
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> InvitationJoin::refusal(QUrl base, InvitedTeacher invited)
{
    QPointer<InvitationJoin> self(this);
    const QString stored
        = m_inputs.restoredServer.value_or(m_services.settings->stringValue(SettingsKeys::syncServerURL, QString()));
    const InvitationRoute mode = m_inputs.mode;
    // Starts as true and returns to true when the read fails: a database that cannot be read
    // counts as holding data, which rules out freshJoin.
    bool localData = true;
    try {
        localData = co_await m_services.queue().read([](Database& db) {
            const SyncExchange::LocalData local = SyncExchange::localDataToProtect(db);
            return local.studentsOrCourses || local.outbox;
        });
    } catch (const std::exception&) {
        localData = true;
    }
    // An empty result also stands for a destroyed object, so the caller must test its own pointer
    // before taking it as "no objection".
    if (!self) {
        co_return std::nullopt;
    }
    // Works out the route afresh. No stored address: the local data decides. Another address:
    // refuseOtherServer. Same address but another known teacher: refuseOtherTeacher. Otherwise,
    // also with no known caller, replaceKey stands.
    InvitationRoute fitting = InvitationRoute::replaceKey;
    if (TextRules::trimHorizontal(stored).isEmpty()) {
        fitting = localData ? InvitationRoute::joinWithLocalData : InvitationRoute::freshJoin;
    } else if (InvitationRules::canonical(stored) != InvitationRules::canonical(joinSyncAddress(base))) {
        fitting = InvitationRoute::refuseOtherServer;
    } else if (const std::optional<QString>& caller = m_services.sync->callerTeacherId();
               caller && *caller != invited.id) {
        fitting = InvitationRoute::refuseOtherTeacher;
    }
    // For example, a screen opened as freshJoin while a course has since been added: the fitting
    // route is now joinWithLocalData, the two differ, and the default message below is returned.
    if (fitting == mode) {
        co_return std::nullopt;
    }
    switch (fitting) {
    case InvitationRoute::refuseOtherServer:
        co_return QStringLiteral("Cet ordinateur est déjà relié à ") + OpenedInvitations::serverName(stored)
            + QLatin1Char('.');
    case InvitationRoute::refuseOtherTeacher:
        co_return QStringLiteral("Cette invitation est pour ") + invited.firstName + QLatin1Char(' ') + invited.lastName
            + QStringLiteral(", pas pour l'enseignant de cet ordinateur.");
    default:
        co_return QStringLiteral("Cette invitation ne peut pas être utilisée ici : la situation de cet ordinateur a "
                                 "changé. Fermez cette fenêtre et rouvrez le lien.");
    }
}

void InvitationJoin::setProgress(const std::optional<JoinProgress>& progress)
{
    if (m_progress != progress) {
        m_progress = progress;
        Q_EMIT changed();
    }
}

// A step is taken only from the stage it expects, so a late result cannot overwrite a stage that
// has moved on.
void InvitationJoin::move(JoinProgress::Stage from, JoinProgress to)
{
    if (m_progress && m_progress->stage == from) {
        setProgress(to);
    }
}

QCoro::Task<> InvitationJoin::join()
{
    QPointer<InvitationJoin> self(this);
    // m_progress also blocks a new join after a finished or failed download; that failure is
    // repeated through retry(). The failures of the exchange and of the store clear it, so
    // "Rejoindre" works again.
    if (m_joining || m_progress) {
        co_return;
    }
    // A key received before whose store failed: store it again, without the code.
    if (m_unstoredBase && m_acceptance) {
        m_joining = true;
        m_exchangeError.reset();
        Q_EMIT changed();
        // Passed by value, which matters here: writeAndStart() resets m_unstoredBase while it is
        // still using the address.
        co_await writeAndStart(*m_unstoredBase);
        if (self) {
            m_joining = false;
        }
        co_return;
    }
    if (!m_link || !m_link->serverBase || !m_preview) {
        co_return;
    }
    m_exchangeError.reset();
    // Link, server and teacher are copied before the first wait, so that later edits of the entry
    // cannot change which invitation is exchanged.
    const InvitationLink link = *m_link;
    const QUrl base = *link.serverBase;
    if (!joinIsHttps(base)) {
        m_exchangeError = insecureMessage();
        Q_EMIT changed();
        co_return;
    }
    m_joining = true;
    Q_EMIT changed();
    const InvitedTeacher invited { m_preview->teacherId, m_preview->teacherFirstName, m_preview->teacherLastName };
    const std::optional<QString> refused = co_await refusal(base, invited);
    if (!self) {
        co_return;
    }
    if (refused) {
        m_joining = false;
        m_exchangeError = refused;
        Q_EMIT changed();
        co_return;
    }
    setProgress(JoinProgress { JoinProgress::Stage::exchanging, {} });
    Q_EMIT joinStarted();
    // A slot connected to joinStarted() may have destroyed this object.
    if (!self) {
        co_return;
    }
    // Everything the writes after the exchange need, should this screen go meanwhile.
    JoinWrite write { m_services.settings, m_services.sync, m_inputs.mode, m_inputs.restoredServer, base, {} };
    QPointer<SyncService> sync(m_services.sync);
    QPointer<KeptInvitationKey> keeper(m_services.kept);
    InvitationClient client(base, *m_services.sync, *m_services.settings);
    std::optional<InvitationAcceptance> accepted;
    QString failure;
    try {
        accepted = co_await client.accept(link.code, InvitationClient::deviceName());
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!self) {
        // The invitation is spent on the server: its key must not be lost with the screen.
        if (accepted && sync) {
            write.acceptance = *accepted;
            // Not awaited: it owns its data and runs on after this coroutine returns.
            joinFinishWithoutScreen(std::move(write), keeper);
        }
        co_return;
    }
    if (!accepted) {
        m_joining = false;
        m_progress.reset();
        m_exchangeError = failure;
        m_refusedCertificate = refusedFor(base, failure);
        Q_EMIT changed();
        co_return;
    }
    // Must be set before writeAndStart(), which dereferences it.
    m_acceptance = accepted;
    co_await writeAndStart(base);
    if (self) {
        m_joining = false;
    }
}

// After the exchange: the key first, then the settings, then the first round.
QCoro::Task<> InvitationJoin::writeAndStart(QUrl base)
{
    QPointer<InvitationJoin> self(this);
    SyncService* sync = m_services.sync;
    const InvitationRoute mode = m_inputs.mode;
    JoinWrite write { m_services.settings, sync, mode, m_inputs.restoredServer, base, *m_acceptance };
    // While the secret store takes its time (it may first ask for its own password), the
    // key lives only here: quitting must ask as for a key the store refused.
    if (m_services.kept) {
        m_services.kept->hold(this, true);
    }
    const bool written = co_await joinStoreAndWrite(std::move(write));
    if (!self) {
        co_return;
    }
    if (!written) {
        // Nothing else is written; the key stays here for the next try.
        m_unstoredBase = base;
        if (m_services.kept) {
            m_services.kept->hold(this, true);
        }
        m_progress.reset();
        m_exchangeError = keyNotStoredMessage();
        Q_EMIT changed();
        co_return;
    }
    m_unstoredBase.reset();
    if (m_services.kept) {
        m_services.kept->hold(this, false);
    }
    // A second try at storing arrives here without any progress, unlike a first join. Setting the
    // stage lets the move() below work for both; when it is already set, nothing is emitted.
    setProgress(JoinProgress { JoinProgress::Stage::exchanging, {} });
    if (mode == InvitationRoute::joinWithLocalData) {
        joinStartDelayedFullRound(sync);
        Q_EMIT finished();
        co_return;
    }
    move(JoinProgress::Stage::exchanging, JoinProgress { JoinProgress::Stage::pulling, {} });
    co_await runSync();
}

QCoro::Task<> InvitationJoin::runSync()
{
    QPointer<InvitationJoin> self(this);
    SyncService* sync = m_services.sync;
    // Taken before the round starts, to tell its success from an older one.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    if (m_inputs.mode == InvitationRoute::replaceKey) {
        co_await sync->syncBothWays();
    } else {
        co_await sync->pull();
    }
    if (!self) {
        co_return;
    }
    const SyncService::State state = sync->state();
    // A round that never started can leave an old success in place: with a success at 10:00 and a
    // start at 10:05, the time test fails and the last branch reports that the download did not
    // begin.
    if (state.phase == SyncService::State::Phase::success && state.at >= started) {
        std::optional<JoinArrival> counts;
        try {
            counts = co_await m_services.queue().read([](Database& db) {
                JoinArrival out;
                out.courses = db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM courses")).toLongLong();
                out.students = db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM students")).toLongLong();
                return out;
            });
        } catch (const std::exception&) {
            // Failed counting does not fail the join: the stage still becomes done, with no
            // figures in m_arrived.
            counts.reset();
        }
        if (!self) {
            co_return;
        }
        // Set before the stage changes, so a listener that sees `done` can already read the
        // counts. The extra changed() below covers the case where move() does nothing.
        m_arrived = counts;
        move(JoinProgress::Stage::pulling, JoinProgress { JoinProgress::Stage::done, {} });
        Q_EMIT changed();
    } else if (state.phase == SyncService::State::Phase::failure) {
        move(JoinProgress::Stage::pulling, JoinProgress { JoinProgress::Stage::failedPull, state.message });
    } else {
        move(JoinProgress::Stage::pulling, JoinProgress { JoinProgress::Stage::failedPull, notStartedMessage() });
    }
}

QCoro::Task<> InvitationJoin::retry()
{
    if (!m_progress) {
        co_return;
    }
    // Only the download is repeated: key and settings are already written. The stage must return
    // to pulling, or the moves in runSync() would have no effect.
    if (m_progress->stage == JoinProgress::Stage::failedPull) {
        setProgress(JoinProgress { JoinProgress::Stage::pulling, {} });
    }
    co_await runSync();
}
