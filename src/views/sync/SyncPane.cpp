/*
 * Builds the synchronisation settings pane and keeps it in step with the stored settings and the
 * sync service. The constructor lays out the groups and connects the signals; user actions then
 * write a setting or call the service, and the answer comes back through signals that lead to
 * refresh(), which redraws the pane's state from its sources. The API key is the exception: it is
 * read asynchronously into its field, and the mode shown depends on that field's text. The
 * coroutines hold a QPointer to the pane when they touch it after a wait, since it may be
 * destroyed meanwhile.
 */
#include "views/sync/SyncPane.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "services/core/AppNotifications.h"
#include "services/invitations/InvitationJoin.h"
#include "services/sync/SyncService.h"
#include "services/sync/SyncTransport.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/TestId.h"

namespace {

// These keys serve for reading and writing, and serverURLKey is also compared with the key that
// Settings::changed reports, so a different spelling elsewhere would go unnoticed here.
const QString enabledKey = QStringLiteral("sync.enabled");
const QString serverURLKey = QStringLiteral("sync.serverURL");

// The label is created without a parent; the layout it is added to gives it one. Callers may
// recolour it afterwards with paint(), as the join failure does.
QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Colours::secondary());
    label->setPalette(palette);
    return label;
}

// Changes only the text colour of the label's own palette, so it can be called again on each
// refresh as the status turns from grey to green or red.
void paint(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The format is French whatever the system's language, to match the pane's fixed French texts, and
// the moment is converted to local time first.
QString dateText(const QDateTime& at)
{
    return QLocale(QLocale::French, QLocale::France).toString(at.toLocalTime(), QStringLiteral("d MMM yyyy HH:mm"));
}

QPixmap symbol(const QString& name)
{
    return Icons::icon(name).pixmap(16, 16);
}

} // namespace

// The widgets must all exist before the closing refresh(), which touches nearly every one of them.
// At that point the key field is still empty, so the pane starts as offline even when
// synchronisation is enabled; the key arrives with the first showEvent().
SyncPane::SyncPane(SyncService& sync, Settings& settings, AppNotifications& notifications, QWidget* parent)
    : QWidget(parent)
    , m_sync(sync)
    , m_settings(settings)
    , m_notifications(notifications)
{
    TestId::set(this, QStringLiteral("prefs.sync"));
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);

    // État
    auto* state = new QGroupBox(QStringLiteral("État"));
    auto* stateLayout = new QVBoxLayout(state);
    m_enabled = TestId::set(
        new QCheckBox(QStringLiteral("Synchroniser avec le serveur")), QStringLiteral("prefs.sync.enabled"));
    stateLayout->addWidget(m_enabled);
    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(6);
    m_modeIcon = new QLabel;
    m_mode = TestId::set(new QLabel, QStringLiteral("prefs.sync.mode"));
    m_mode->setTextFormat(Qt::PlainText);
    QFont semibold = m_mode->font();
    semibold.setWeight(QFont::DemiBold);
    m_mode->setFont(semibold);
    m_run = TestId::set(new QPushButton(Icons::icon(QStringLiteral("arrow.triangle.2.circlepath")),
                            QStringLiteral("Synchroniser maintenant")),
        QStringLiteral("prefs.sync.run"));
    m_run->setToolTip(
        QStringLiteral("Envoie les modifications faites sur cet ordinateur, puis reçoit celles du serveur"));
    modeRow->addWidget(m_modeIcon);
    modeRow->addWidget(m_mode);
    modeRow->addStretch(1);
    modeRow->addWidget(m_run);
    m_stop = TestId::set(new QPushButton(QStringLiteral("Arrêter")), QStringLiteral("prefs.sync.stop"));
    m_stop->setToolTip(QStringLiteral("Arrête la synchronisation en cours ; ce qui n'a pas été envoyé le sera à la "
                                      "prochaine"));
    modeRow->addWidget(m_stop);
    stateLayout->addLayout(modeRow);
    m_statusRow = new QWidget;
    auto* statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    m_statusIcon = new QLabel;
    m_status = TestId::set(new QLabel, QStringLiteral("prefs.sync.status"));
    // By default QLabel detects rich text by itself; plain text makes a failure message that
    // contains tags appear literally instead of being rendered.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    statusLayout->addWidget(m_statusIcon);
    statusLayout->addWidget(m_status, 1);
    stateLayout->addWidget(m_statusRow);
    m_holdRow = new QWidget;
    auto* holdLayout = new QHBoxLayout(m_holdRow);
    holdLayout->setContentsMargins(0, 0, 0, 0);
    holdLayout->setSpacing(8);
    m_hold = TestId::set(new QLabel, QStringLiteral("prefs.sync.hold"));
    m_hold->setTextFormat(Qt::PlainText);
    m_hold->setWordWrap(true);
    paint(m_hold, Colours::named(Colours::Named::Orange));
    m_holdUpdate
        = TestId::set(new QPushButton(QStringLiteral("Mettre à jour")), QStringLiteral("prefs.sync.hold.update"));
    auto* holdIcon = new QLabel;
    // Uses the project's own drawing rather than the theme icon, because only the drawing takes a
    // colour and so matches the orange of the text.
    holdIcon->setPixmap(
        Icons::drawn(QStringLiteral("exclamationmark.triangle.fill"), Colours::named(Colours::Named::Orange))
            .pixmap(16, 16));
    holdLayout->addWidget(holdIcon, 0, Qt::AlignTop);
    holdLayout->addWidget(m_hold, 1);
    holdLayout->addWidget(m_holdUpdate);
    stateLayout->addWidget(m_holdRow);
    m_explanation = caption(QString());
    stateLayout->addWidget(m_explanation);
    m_joinFailure = TestId::set(caption(QString()), QStringLiteral("prefs.sync.join-failure"));
    paint(m_joinFailure, Colours::named(Colours::Named::Red));
    stateLayout->addWidget(m_joinFailure);
    layout->addWidget(state);

    // Serveur
    auto* server = new QGroupBox(QStringLiteral("Serveur"));
    auto* serverLayout = new QVBoxLayout(server);
    serverLayout->setSpacing(6);
    serverLayout->addWidget(caption(QStringLiteral("URL du serveur")));
    m_address = TestId::set(new QLineEdit, QStringLiteral("prefs.sync.server-url"));
    m_address->setPlaceholderText(QStringLiteral("https://ecole.example.org/quillbrook/api/sync.php"));
    m_address->setAccessibleName(QStringLiteral("URL du serveur"));
    m_address->setText(m_settings.stringValue(serverURLKey, QString()));
    serverLayout->addWidget(m_address);
    serverLayout->addWidget(
        caption(QStringLiteral("Adresse complète du service de synchronisation, fournie par l'administrateur.")));
    layout->addWidget(server);

    // Authentification
    auto* auth = new QGroupBox(QStringLiteral("Authentification"));
    auto* authLayout = new QVBoxLayout(auth);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(new QLabel(QStringLiteral("Clé API")));
    m_key = TestId::set(new QLineEdit, QStringLiteral("prefs.sync.api-key"));
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setAccessibleName(QStringLiteral("Clé API"));
    keyRow->addWidget(m_key, 1);
    m_showKey = TestId::set(new QToolButton, QStringLiteral("prefs.sync.show-key"));
    m_showKey->setAutoRaise(true);
    m_showKey->setIcon(Icons::icon(QStringLiteral("eye")));
    m_showKey->setToolTip(QStringLiteral("Afficher la clé API"));
    ClickableCursor::apply(m_showKey);
    keyRow->addWidget(m_showKey);
    authLayout->addLayout(keyRow);
    authLayout->addWidget(
        caption(QStringLiteral("Votre clé API vous est remise par l'administrateur. Ne la partagez jamais.")));
    layout->addWidget(auth);

    // Invitation
    auto* invitation = new QGroupBox;
    auto* invitationLayout = new QVBoxLayout(invitation);
    auto* invitationRow = new QHBoxLayout;
    auto* useInvitation = TestId::set(
        new QPushButton(QStringLiteral("Utiliser une invitation…")), QStringLiteral("prefs.sync.useInvitation"));
    invitationRow->addWidget(useInvitation);
    connect(useInvitation, &QPushButton::clicked, this, &SyncPane::invitationRequested);
    invitationRow->addStretch(1);
    invitationLayout->addLayout(invitationRow);
    invitationLayout->addWidget(caption(QStringLiteral(
        "Un lien ou un code reçu de votre administrateur remplace la clé de cet ordinateur ou le relie au serveur.")));
    layout->addWidget(invitation);

    // Connexion
    auto* connection = new QGroupBox(QStringLiteral("Connexion"));
    // Kept so that insertSection() can find this group's place in the column later.
    m_connection = connection;
    auto* connectionLayout = new QVBoxLayout(connection);
    m_selfSigned = TestId::set(new QCheckBox(QStringLiteral("Accepter les certificats auto-signés")),
        QStringLiteral("prefs.sync.self-signed"));
    connectionLayout->addWidget(m_selfSigned);
    connectionLayout->addWidget(caption(QStringLiteral(
        "À activer uniquement si votre serveur utilise un certificat TLS auto-signé ou non reconnu par une autorité "
        "officielle. Ne pas activer sur des réseaux non fiables.")));
    m_certificateRow = new QWidget;
    auto* certificateLayout = new QVBoxLayout(m_certificateRow);
    certificateLayout->setContentsMargins(0, 0, 0, 0);
    m_certificate = TestId::set(new QLabel, QStringLiteral("prefs.sync.certificate"));
    m_certificate->setTextFormat(Qt::PlainText);
    m_certificate->setWordWrap(true);
    m_certificate->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_approve = TestId::set(
        new QPushButton(QStringLiteral("Approuver ce certificat")), QStringLiteral("prefs.sync.approve-certificate"));
    auto* approveRow = new QHBoxLayout;
    approveRow->addWidget(m_approve);
    approveRow->addStretch(1);
    certificateLayout->addWidget(m_certificate);
    certificateLayout->addLayout(approveRow);
    connectionLayout->addWidget(m_certificateRow);
    layout->addWidget(connection);
    layout->addStretch(1);

    // Listens to clicked, which setChecked() does not emit, so refresh() can set the box without
    // being taken for the user. Switching off is written at once; switching on goes through
    // requestEnableSync(), and the box is put back to off until that has answered.
    connect(m_enabled, &QCheckBox::clicked, this, [this](bool on) {
        if (m_refreshing) {
            return;
        }
        if (!on) {
            m_settings.setBool(enabledKey, false);
            refresh();
            return;
        }
        m_enabled->setChecked(false); // shown on once the check has switched it on
        requestEnableSync();
    });
    connect(m_run, &QPushButton::clicked, this, [this]() { runRound(); });
    // The service is the receiver here, so the click reaches it directly; the pane changes only
    // when the service signals its new state.
    connect(m_stop, &QPushButton::clicked, &m_sync, &SyncService::stopRound);
    connect(m_holdUpdate, &QPushButton::clicked, this, [this]() { m_notifications.post("quillbrookCheckForUpdates"); });
    // textEdited fires for the user's typing but not for setText(), so an address or key that the
    // pane fills in itself is not written back.
    connect(m_address, &QLineEdit::textEdited, this, &SyncPane::addressEdited);
    connect(m_key, &QLineEdit::textEdited, this, [this](const QString& text) { storeKey(text); });
    // The echo mode is itself the state of the toggle: when the field is in Password mode the
    // click reveals the key, otherwise it hides it. The font, icon and tooltip follow that same
    // decision.
    connect(m_showKey, &QToolButton::clicked, this, [this]() {
        const bool show = m_key->echoMode() == QLineEdit::Password;
        m_key->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
        QFont font = m_key->font();
        font.setFamily(show ? QStringLiteral("monospace") : QString());
        font.setStyleHint(show ? QFont::Monospace : QFont::AnyStyle);
        m_key->setFont(font);
        m_showKey->setIcon(Icons::icon(show ? QStringLiteral("eye.slash") : QStringLiteral("eye")));
        m_showKey->setToolTip(show ? QStringLiteral("Masquer la clé API") : QStringLiteral("Afficher la clé API"));
    });
    // Unlike clicked, toggled also fires when refresh() calls setChecked(). The flag keeps that
    // from writing the setting back while it is only being displayed.
    connect(m_selfSigned, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing) {
            m_settings.setBool(SyncTransport::selfSignedKey(), on);
        }
    });
    connect(m_approve, &QPushButton::clicked, this, [this]() {
        // The refused certificate is read at the moment of the click, and nothing is approved when
        // there is none any more.
        if (const auto refused = m_sync.transport().lastRefused()) {
            m_sync.transport().approveRefused(*refused);
            refresh();
        }
    });
    // A changed address is dealt with before the redraw, so that refresh() already sees the switch
    // as serverURLChanged() left it. Other keys only cause the redraw.
    connect(&m_settings, &Settings::changed, this, [this](const QString& changedKey) {
        if (changedKey == serverURLKey) {
            serverURLChanged();
        }
        refresh();
    });
    // Different signals share one slot because refresh() reads the whole state again and needs no
    // argument from them.
    connect(&m_sync, &SyncService::stateChanged, this, &SyncPane::refresh);
    connect(&m_sync, &SyncService::holdChanged, this, &SyncPane::refresh);
    connect(&m_sync, &SyncService::syncingChanged, this, &SyncPane::refresh);
    // A key replaced by an invitation shows in the key field.
    connect(&m_sync, &SyncService::callerPendingChanged, this, [this]() { loadKey(); });
    connect(&m_sync.transport(), &SyncTransport::certificateRefused, this, &SyncPane::refresh);
    // With several windows open, only a pane in the active one asks for the join, so that the
    // request is not raised once per window.
    connect(&m_sync, &SyncService::joinRevisionChanged, this, [this]() {
        if (window() && window()->isActiveWindow()) {
            Q_EMIT joinRequested();
        }
    });
    refresh();
}

// Runs at each showing, so a key stored while the pane was hidden is picked up. The load may still
// be waiting when shown() is emitted; listeners can't count on the key being in the field.
void SyncPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadKey();
    Q_EMIT shown();
}

// The cast relies on the constructor having installed a QVBoxLayout. Sections land just above the
// connection group and keep the order of the calls: that group starts at index 4, so the first
// section takes 4 and pushes it to 5, and the second takes 5.
void SyncPane::insertSection(QWidget* section)
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(m_connection), section);
}

QCoro::Task<> SyncPane::loadKey()
{
    QPointer<SyncPane> self(this);
    const QString key = co_await m_sync.link().readDeviceKey();
    // A field the user has typed in is left alone, so a slow read can't overwrite a half-entered
    // key. setText() clears the modified mark, which lets a later load replace a loaded key.
    if (self && !m_key->isModified()) {
        m_key->setText(key);
        refresh();
    }
}

// Runs for every edit of the key field. The key is taken by value because the coroutine outlives
// the signal's argument. The new key is stored before the caller is forgotten.
QCoro::Task<> SyncPane::storeKey(QString key)
{
    QPointer<SyncPane> self(this);
    co_await m_sync.link().storeDeviceKey(key);
    if (!self) {
        co_return;
    }
    refresh();
    co_await m_sync.forgetCaller();
}

// The clicked handler doesn't wait for this task; progress and result reach the pane through the
// service's signals.
QCoro::Task<> SyncPane::runRound()
{
    co_await m_sync.syncBothWays();
}

void SyncPane::addressEdited(const QString& text)
{
    m_settings.setString(serverURLKey, text); // the change itself does the rest
}

// Whoever changed the address (a keystroke here, another window, a restore), the
// switch goes off and the caller is forgotten; an invitation join's own write is left.
void SyncPane::serverURLChanged()
{
    // A pane that isn't visible leaves both the switch and the caller as they are.
    if (!isVisible()) {
        return;
    }
    // When the address is recognised as one written by a join, the method stops here, before the
    // switch is turned off and the caller forgotten.
    if (InvitationJoin::consumeWritten(m_settings.stringValue(serverURLKey, QString()))) {
        return;
    }
    // Written only when it is on, so typing further characters of an address doesn't store the
    // same value again.
    if (m_settings.boolValue(enabledKey, false)) {
        m_settings.setBool(enabledKey, false);
    }
    m_sync.forgetCaller();
}

// Judges by the text in the key field, not by the stored key, so the answer can change once
// loadKey() has filled the field or while the user types.
bool SyncPane::synchronised() const
{
    return SyncService::resolveMode(
               m_settings.boolValue(enabledKey, false), m_settings.stringValue(serverURLKey, QString()), m_key->text())
        == SyncMode::Synchronised;
}

// An empty optional removes the message; the text stays in the member so that later refreshes keep
// showing it.
void SyncPane::setJoinCheckFailure(const std::optional<QString>& message)
{
    m_joinCheckFailure = message;
    refresh();
}

// Clears the previous failure before the check, so an old message doesn't stand beside a new
// attempt. This method never writes the enabled setting itself; it only shows what is stored once
// the check is over.
QCoro::Task<> SyncPane::requestEnableSync()
{
    QPointer<SyncPane> self(this);
    setJoinCheckFailure(std::nullopt);
    const SyncEnableCheck check = co_await m_sync.enableSync();
    if (!self) {
        co_return;
    }
    // The box shows the stored state whatever the check found, also when it found the
    // setting already on (no change to hear of).
    refresh();
    // A failure is shown in the pane, while a needed join is handed on as a signal. Other outcomes
    // need nothing beyond the refresh above.
    if (check.outcome == SyncEnableCheck::Outcome::failed) {
        setJoinCheckFailure(check.failure);
    } else if (check.outcome == SyncEnableCheck::Outcome::joinNeeded) {
        Q_EMIT joinRequested();
    }
}

// Safe to call repeatedly, as it derives the display from the settings, the service and the key
// field rather than from what was shown before. While m_refreshing is set, the check box handlers
// ignore changes made here.
void SyncPane::refresh()
{
    m_refreshing = true;
    const bool enabled = m_settings.boolValue(enabledKey, false);
    // Text made only of spaces counts as missing, for the address as well as the key.
    const bool blank
        = m_settings.stringValue(serverURLKey, QString()).trimmed().isEmpty() || m_key->text().trimmed().isEmpty();
    m_enabled->setChecked(enabled);
    // An enabled switch stays usable even with a blank field, so it can still be turned off. Off
    // with an empty key it is greyed; on with an empty key it can be clicked.
    m_enabled->setEnabled(enabled || !blank);
    m_selfSigned->setChecked(m_settings.boolValue(SyncTransport::selfSignedKey(), false));
    const QString stored = m_settings.stringValue(serverURLKey, QString());
    // A field with the focus is not overwritten, since the user may be typing in it, and an
    // unchanged one is skipped because setText() would move the cursor to the end.
    if (m_address->text() != stored && !m_address->hasFocus()) {
        m_address->setText(stored);
    }

    const bool on = synchronised();
    m_modeIcon->setPixmap(symbol(on ? QStringLiteral("checkmark.icloud") : QStringLiteral("icloud.slash")));
    m_mode->setText(on ? QStringLiteral("Synchronisé") : QStringLiteral("Hors ligne"));
    m_run->setVisible(on);
    const SyncService::State& state = m_sync.state();
    // Only the two transfer phases block a new round from the button. The stop button follows
    // isSyncing() instead, so the two need not change at the same moment.
    const bool running
        = state.phase == SyncService::State::Phase::pushing || state.phase == SyncService::State::Phase::pulling;
    m_run->setEnabled(!running);
    m_stop->setVisible(on && m_sync.isSyncing());
    m_statusRow->setVisible(on);
    // The idle, pushing and pulling phases keep this colour; success and failure replace it.
    QColor colour = Colours::secondary();
    switch (state.phase) {
    case SyncService::State::Phase::success:
        m_statusIcon->setPixmap(symbol(QStringLiteral("checkmark.circle.fill")));
        m_status->setText(QStringLiteral("Synchronisé le ") + dateText(state.at));
        colour = Colours::named(Colours::Named::Green);
        break;
    case SyncService::State::Phase::failure:
        m_statusIcon->setPixmap(symbol(QStringLiteral("exclamationmark.triangle.fill")));
        m_status->setText(state.message);
        colour = Colours::named(Colours::Named::Red);
        break;
    case SyncService::State::Phase::idle:
        // The idle phase carries no date of its own here, so the last one known to the service is
        // shown, or a text saying there has been none.
        if (const auto last = m_sync.lastSyncDate()) {
            m_statusIcon->setPixmap(symbol(QStringLiteral("checkmark.circle")));
            m_status->setText(QStringLiteral("Dernière synchronisation : ") + dateText(*last));
        } else {
            m_statusIcon->setPixmap(symbol(QStringLiteral("clock")));
            m_status->setText(QStringLiteral("Jamais synchronisé"));
        }
        break;
    case SyncService::State::Phase::pushing:
        m_statusIcon->setPixmap(symbol(QStringLiteral("arrow.triangle.2.circlepath")));
        m_status->setText(QStringLiteral("Envoi en cours…"));
        break;
    case SyncService::State::Phase::pulling:
        m_statusIcon->setPixmap(symbol(QStringLiteral("arrow.triangle.2.circlepath")));
        m_status->setText(QStringLiteral("Réception en cours…"));
        break;
    }
    paint(m_status, colour);
    const auto& hold = m_sync.hold();
    m_holdRow->setVisible(on && hold.has_value());
    // Without a hold the old text stays in the label, which does no harm because its row is
    // hidden.
    if (hold) {
        m_hold->setText(hold->message());
        // The update button is offered only when the application is too old; for other kinds of
        // hold the message stands alone.
        m_holdUpdate->setVisible(hold->kind == SyncHold::Kind::appTooOld);
    }
    m_explanation->setText(on
            ? QStringLiteral("Vos modifications sont envoyées au serveur et celles des autres vous parviennent.")
            : QStringLiteral("Rien ne quitte cet ordinateur. Renseignez l'URL et la clé, puis activez la "
                             "synchronisation ; elles sont conservées si vous la désactivez."));
    m_joinFailure->setVisible(m_joinCheckFailure.has_value());
    m_joinFailure->setText(m_joinCheckFailure.value_or(QString()));

    const auto& refused = m_sync.transport().lastRefused();
    // Both conditions are needed: with a refused certificate but the self-signed setting off, the
    // row and its approve button stay hidden.
    m_certificateRow->setVisible(refused.has_value() && m_settings.boolValue(SyncTransport::selfSignedKey(), false));
    if (refused) {
        m_certificate->setText(SyncTransport::refusedText(*refused));
    }
    // Must be reached on every path: a return added above would leave the flag set and make the
    // check boxes ignore the user.
    m_refreshing = false;
}
