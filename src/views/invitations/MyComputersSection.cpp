/*
 * Lists the computers attached to the account, lets the user revoke one, and creates an invitation
 * for another. Control runs in a loop: reload() reads the device key into m_apiKey and asks the
 * model to load, and the model's changed signal runs refresh(), which redraws from the model and
 * from m_created, m_copied and m_creating. Settings and synchronisation signals start reload()
 * again. The actions that wait are coroutines, and each checks that the section still exists
 * before it touches a member after a wait.
 */
#include "views/invitations/MyComputersSection.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/invitations/InvitationRules.h"
#include "services/invitations/MyComputersModel.h"
#include "services/sync/SyncService.h"
#include "views/invitations/InvitationJoinView.h"
#include "views/style/Colours.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

// Read by reload() and refresh() and compared in the settings slot, so the three stay on the same
// key.
const QString computersEnabledKey = QStringLiteral("sync.enabled");

// Device names, links and error texts pass through here; plain text keeps any markup in them from
// being interpreted.
QLabel* computersLabel(const QString& text, QWidget* parent, double scale = 1.0)
{
    auto* out = new QLabel(text, parent);
    out->setTextFormat(Qt::PlainText);
    out->setWordWrap(true);
    if (scale != 1.0) {
        QFont font = out->font();
        font.setPointSizeF(font.pointSizeF() * scale);
        out->setFont(font);
    }
    return out;
}

// Replaces the text colour alone, on a copy of the label's palette.
void computersPaint(QLabel* target, const QColor& colour)
{
    QPalette palette = target->palette();
    palette.setColor(QPalette::WindowText, colour);
    target->setPalette(palette);
}

// The style hint steers Qt to a fixed-pitch font when no installed family has the requested name.
// The size is scaled from the base font: 1.25 on 12 points gives 15.
QFont computersMonospace(const QFont& base, double scale)
{
    QFont font = base;
    font.setFamily(QStringLiteral("computersMonospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(base.pointSizeF() * scale);
    return font;
}

// The block of a created invitation, on the accent colour at 8 %.
class computersInvitationBlock : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Draws the background only; the labels and buttons are child widgets and are painted over it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, Colours::withOpacity(palette().color(QPalette::Highlight), 0.08));
    }
};

// "cet ordinateur": a capsule in the accent colour over the same colour at 15 %.
class computersThisComputerPill : public QLabel
{
public:
    // The margins are part of the label's size hint, so they leave room between the text and the
    // rounded ends that paintEvent() draws.
    explicit computersThisComputerPill(QWidget* parent)
        : QLabel(QStringLiteral("cet ordinateur"), parent)
    {
        setTextFormat(Qt::PlainText);
        QFont font = this->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        setFont(font);
        setContentsMargins(5, 2, 5, 2);
        computersPaint(this, palette().color(QPalette::Highlight));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF box(rect());
        // A radius of half the height makes each end a half circle: a pill 20 pixels high gets a
        // radius of 10.
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(path, Colours::withOpacity(palette().color(QPalette::Highlight), 0.15));
        // The painter must be closed before the base class opens its own, as a widget takes one
        // active painter at a time. The label's text is then drawn over the capsule.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// A device added on 2026-03-02 and last used on 2026-05-09 gives "ajouté le 02/03/2026 · dernière
// synchronisation le 09/05/2026". Without a last use the text ends after the first date.
QString MyComputersSection::detail(const AccountDevice& device)
{
    QString text = QStringLiteral("ajouté le ") + InvitationJoinView::dayText(device.createdAt);
    if (device.lastUsedAt) {
        text += QStringLiteral(" · dernière synchronisation le ") + InvitationJoinView::dayText(*device.lastUsedAt);
    }
    return text;
}

// No device gives an empty title. This computer is named as such and not by its device name, so
// that the user sees that the question concerns the machine in use.
QString MyComputersSection::revokeTitle(const std::optional<AccountDevice>& device)
{
    if (!device) {
        return {};
    }
    return device->isThisComputer ? QStringLiteral("Révoquer cet ordinateur ?")
                                  : QStringLiteral("Révoquer ") + device->deviceName + QStringLiteral(" ?");
}

// Only this computer gets the added warning that a new invitation will be needed; another device
// and no device share the short text.
QString MyComputersSection::revokeMessage(const std::optional<AccountDevice>& device)
{
    if (device && device->isThisComputer) {
        return QStringLiteral("Il ne pourra plus se synchroniser. Vous devrez utiliser une nouvelle invitation pour le "
                              "reconnecter.");
    }
    return QStringLiteral("Il ne pourra plus se synchroniser.");
}

// Cuts at the first "invite.php" and keeps the slash before it: "dossier/invite.php?c=X" gives
// "dossier/". A link without that name is returned whole.
QString MyComputersSection::serverOfLink(const QString& link)
{
    const qsizetype at = link.indexOf(QLatin1String("invite.php"));
    return at < 0 ? link : link.left(at);
}

// A code that cannot be normalised is shown as it came, so the user still has something to type.
QString MyComputersSection::shownCode(const QString& code)
{
    const std::optional<QString> normalised = InvitationRules::normalizedCode(code);
    return normalised ? InvitationRules::formattedCode(*normalised) : code;
}

// The empty entries become blank lines once the list is joined. Code and server go into one arg()
// call with two arguments, which replaces both in a single pass; with chained calls, a "%2" inside
// the first value would be replaced as well.
QString MyComputersSection::mailBody(const CreatedInvitation& invitation)
{
    return QStringList { QStringLiteral("Pour ajouter cet ordinateur à Quillbrook, ouvrez ce lien :"),
        invitation.link,
        QString(),
        QStringLiteral("ou tapez le code : %1 (adresse du serveur : %2)")
            .arg(shownCode(invitation.code), serverOfLink(invitation.link)),
        QString(),
        QStringLiteral("Valable jusqu'au %1, une seule fois.").arg(InvitationJoinView::dayText(invitation.expiresAt)) }
        .join(QLatin1Char('\n'));
}

// Subject and body are percent-encoded before they go into the query, so that characters of the
// invitation link do not end a value early: "&" becomes %26 and a line break %0A. Strict mode
// makes a malformed query invalidate the URL instead of being repaired, and the result is then
// empty.
std::optional<QUrl> MyComputersSection::mailAddress(const QString& recipient, const CreatedInvitation& invitation)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(recipient);
    url.setQuery(QStringLiteral("subject=")
            + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Invitation Quillbrook")))
            + QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(mailBody(invitation))),
        QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

// The model, the synchronisation service and the settings are held by reference and must outlive
// the section. An empty opener is replaced by the desktop's own, while a caller can pass another
// to receive the mail address itself.
MyComputersSection::MyComputersSection(
    MyComputersModel& model, SyncService& sync, Settings& settings, UrlOpener openUrl, QWidget* parent)
    : QGroupBox(QStringLiteral("Mes ordinateurs"), parent)
    , m_model(model)
    , m_sync(sync)
    , m_settings(settings)
    , m_openUrl(
          openUrl ? std::move(openUrl) : UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }))
    , m_failure(new FailureAlert(this))
{
    TestId::set(this, QStringLiteral("prefs.sync.computers"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);

    // The rows have a container of their own, so the list can be hidden while the rest of the
    // section stays.
    m_list = TestId::set(new QWidget(this), QStringLiteral("prefs.sync.computers.list"));
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    column->addWidget(m_list);
    m_loadError = TestId::set(computersLabel(QString(), this, 0.85), QStringLiteral("prefs.sync.computers.error"));
    computersPaint(m_loadError, Colours::named(Colours::Named::Red, palette()));
    column->addWidget(m_loadError);
    auto* spinner = new QProgressBar(this);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    m_spinner = spinner;
    column->addWidget(m_spinner);

    auto* addRow = new QHBoxLayout;
    m_add = TestId::set(new QPushButton(QStringLiteral("Ajouter un autre ordinateur…"), this),
        QStringLiteral("prefs.sync.computers.add"));
    addRow->addWidget(m_add);
    addRow->addStretch(1);
    column->addLayout(addRow);

    // Holds the last invitation created here; rebuildBlock() fills it and hides it as long as
    // there is none.
    m_block = new computersInvitationBlock(this);
    auto* block = new QVBoxLayout(m_block);
    block->setContentsMargins(10, 10, 10, 10);
    block->setSpacing(6);
    m_blockIntro = computersLabel(QString(), m_block, 0.95);
    m_blockLink = TestId::set(computersLabel(QString(), m_block), QStringLiteral("prefs.sync.computers.link"));
    m_blockLink->setFont(computersMonospace(m_blockLink->font(), 0.95));
    // The link can be selected by hand as well, with mouse or keyboard, besides the copy button.
    m_blockLink->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_blockLink->setWordWrap(true);
    m_blockCode = TestId::set(computersLabel(QString(), m_block), QStringLiteral("prefs.sync.computers.code"));
    m_blockCode->setFont(computersMonospace(m_blockCode->font(), 1.25));
    m_blockCode->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_blockExpiry = computersLabel(QString(), m_block, 0.85);
    computersPaint(m_blockExpiry, Colours::secondary(palette()));
    auto* blockButtons = new QHBoxLayout;
    m_copy
        = TestId::set(new QPushButton(QStringLiteral("Copier"), m_block), QStringLiteral("prefs.sync.computers.copy"));
    m_mail = TestId::set(
        new QPushButton(QStringLiteral("M'envoyer par e-mail"), m_block), QStringLiteral("prefs.sync.computers.mail"));
    blockButtons->addWidget(m_copy);
    blockButtons->addWidget(m_mail);
    blockButtons->addStretch(1);
    for (QWidget* part : std::initializer_list<QWidget*> { m_blockIntro, m_blockLink, m_blockCode, m_blockExpiry }) {
        block->addWidget(part);
    }
    block->addLayout(blockButtons);
    column->addWidget(m_block);

    QLabel* footer = computersLabel(
        QStringLiteral("Chaque ordinateur a sa propre clé : en révoquer un ne touche pas les autres."), this, 0.85);
    computersPaint(footer, Colours::secondary(palette()));
    column->addWidget(footer);

    // The task returned by the coroutine is dropped. A QCoro task starts at once and runs on
    // without its handle, so create() has to deal with its own errors.
    connect(m_add, &QPushButton::clicked, this, [this]() { create(); });
    connect(m_copy, &QPushButton::clicked, this, &MyComputersSection::copyLink);
    connect(m_mail, &QPushButton::clicked, this, [this]() {
        // The test covers a click without an invitation; mail() then receives its own copy of it.
        if (m_created) {
            mail(*m_created);
        }
    });
    connect(&m_model, &MyComputersModel::changed, this, &MyComputersSection::refresh);
    // Only the two settings that decide the synchronisation mode matter here; a change of another
    // key is ignored.
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == computersEnabledKey || key == SettingsKeys::syncServerURL) {
            reload();
        }
    });
    connect(&m_sync, &SyncService::dataRevisionChanged, this, [this]() { reload(); });
    connect(&m_sync, &SyncService::stateChanged, this, [this]() { reload(); });
    // Sets the first visibility and contents from what is known now, without waiting for a key to
    // be read.
    refresh();
}

// The section may be destroyed while the key is being read, for instance when its window is
// closed, so the guarded pointer is taken before the first wait and tested after it.
QCoro::Task<> MyComputersSection::reload()
{
    QPointer<MyComputersSection> self(this);
    const QString key = co_await m_sync.link().readDeviceKey();
    if (!self) {
        co_return;
    }
    // Stored before refresh() is called, because refresh() works out the mode from m_apiKey and
    // would otherwise judge by the previous key.
    m_apiKey = key;
    const QString address = m_settings.stringValue(SettingsKeys::syncServerURL, QString());
    const SyncMode mode = SyncService::resolveMode(m_settings.boolValue(computersEnabledKey, false), address, key);
    refresh();
    // Nothing of the section is used after this wait, so no second test is needed; the result
    // arrives through the model's changed signal.
    co_await m_model.load(mode, address, key);
}

// Redraws everything from the current state, so it can be called after any change. The section
// shows only when the mode resolves to synchronised, the model reports joined and it is not marked
// hidden.
void MyComputersSection::refresh()
{
    const bool synchronised = SyncService::resolveMode(m_settings.boolValue(computersEnabledKey, false),
                                  m_settings.stringValue(SettingsKeys::syncServerURL, QString()),
                                  m_apiKey)
        == SyncMode::Synchronised;
    const bool shown = synchronised && m_model.joined() && !m_model.hidden();
    // The section keeps its place in the pane: hidden, it takes no room.
    setVisible(shown);
    // While hidden, the rows and the block keep their old contents; they are rebuilt by the
    // refresh that shows the section again.
    if (!shown) {
        return;
    }
    rebuildRows();
    // Exactly one of the three is shown: the list once devices are known, the error when there are
    // none and loading failed, and the spinner when there is neither. Known devices therefore stay
    // on show even if a load error is set.
    m_list->setVisible(m_model.devices().has_value());
    m_loadError->setVisible(!m_model.devices() && m_model.loadError());
    m_loadError->setText(m_model.loadError().value_or(QString()));
    m_spinner->setVisible(!m_model.devices() && !m_model.loadError());
    m_add->setText(m_creating ? QStringLiteral("Création…") : QStringLiteral("Ajouter un autre ordinateur…"));
    m_add->setEnabled(!m_creating);
    rebuildBlock();
}

// Throws all rows away and builds them again from the model, so no row has to be matched with its
// device. Nothing kept in a row's widgets, such as the focus, survives this.
void MyComputersSection::rebuildRows()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // takeAt() only takes the item out of the layout. The item is deleted at once, but the
            // widget waits for the event loop, so that a rebuild set off by a row's own button
            // does not destroy that button during its signal.
            widget->deleteLater();
        }
        delete item;
    }
    if (!m_model.devices()) {
        return;
    }
    for (const AccountDevice& device : *m_model.devices()) {
        auto* row = TestId::set(new QWidget(m_list), QStringLiteral("prefs.sync.computers.row.") + device.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* nameLine = new QHBoxLayout;
        nameLine->setSpacing(6);
        QLabel* name = computersLabel(device.deviceName, row);
        // One line only, so the pill for this computer sits beside the name.
        name->setWordWrap(false);
        QFont semibold = name->font();
        semibold.setWeight(QFont::DemiBold);
        name->setFont(semibold);
        nameLine->addWidget(name);
        if (device.isThisComputer) {
            nameLine->addWidget(new computersThisComputerPill(row));
        }
        nameLine->addStretch(1);
        texts->addLayout(nameLine);
        QLabel* dates = computersLabel(detail(device), row, 0.85);
        computersPaint(dates, Colours::secondary(palette()));
        texts->addWidget(dates);
        line->addLayout(texts, 1);
        auto* revokeButton = TestId::set(new QPushButton(QStringLiteral("Révoquer"), row),
            QStringLiteral("prefs.sync.computers.revoke.") + device.id);
        line->addWidget(revokeButton, 0, Qt::AlignTop);
        // The device is captured by value, so the button keeps valid data after the model replaces
        // its list.
        connect(revokeButton, &QPushButton::clicked, this, [this, device]() { askRevoke(device); });
        m_rows->addWidget(row);
    }
}

// Shows the block for m_created, whose link also supplies the server address named in the
// introduction.
void MyComputersSection::rebuildBlock()
{
    m_block->setVisible(m_created.has_value());
    if (!m_created) {
        return;
    }
    const QString server = serverOfLink(m_created->link);
    m_blockIntro->setText(QStringLiteral("Sur l'autre ordinateur, collez ce lien dans « J'ai reçu une invitation » (le "
                                         "plus simple), ou tapez le code avec l'adresse du serveur : %1.")
                              .arg(server));
    m_blockLink->setText(m_created->link);
    m_blockCode->setText(shownCode(m_created->code));
    m_blockExpiry->setText(
        QStringLiteral("Valable jusqu'au %1, une seule fois.").arg(InvitationJoinView::dayText(m_created->expiresAt)));
    m_copy->setText(m_copied ? QStringLiteral("Copié") : QStringLiteral("Copier"));
}

// Asks first and revokes only on the destructive button; cancelling or closing the box changes
// nothing.
void MyComputersSection::askRevoke(const AccountDevice& device)
{
    MessageBoxes::Request request;
    request.title = revokeTitle(device);
    request.message = revokeMessage(device);
    request.icon = QMessageBox::Warning;
    request.buttons = {
        { QStringLiteral("Annuler"), QMessageBox::RejectRole, QStringLiteral("prefs.sync.computers.revoke-cancel") },
        { QStringLiteral("Révoquer"),
            QMessageBox::DestructiveRole,
            QStringLiteral("prefs.sync.computers.revoke-confirm") }
    };
    const QPointer<MyComputersSection> self(this);
    MessageBoxes::open(this, request, [self, device](QMessageBox::ButtonRole role) {
        // The answer comes later, when the section may be gone, hence the guarded pointer in the
        // callback.
        if (self && role == QMessageBox::DestructiveRole) {
            self->revoke(device);
        }
    });
}

// The device is taken by value so that it lives in the coroutine's frame: the callback that passes
// it returns at the first wait.
QCoro::Task<> MyComputersSection::revoke(AccountDevice device)
{
    QPointer<MyComputersSection> self(this);
    std::optional<QString> failure;
    try {
        co_await m_model.revoke(device.id, m_apiKey);
    } catch (const std::exception& error) {
        // The message is only kept here. It is reported after the test of self, because m_failure
        // belongs to the section and goes with it.
        failure = QStringLiteral("Ordinateur non révoqué : ") + AppError::messageOf(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        m_failure->report(*failure);
        co_return;
    }
    // Reads the key and the list again, so the revoked computer's row follows what the server now
    // says.
    co_await reload();
}

// m_creating blocks a second request while one is running, and refresh() shows it by disabling the
// button and changing its caption. It is cleared on success and failure alike, or the button would
// stay disabled.
QCoro::Task<> MyComputersSection::create()
{
    QPointer<MyComputersSection> self(this);
    if (m_creating) {
        co_return;
    }
    m_creating = true;
    refresh();
    std::optional<CreatedInvitation> made;
    QString failure;
    try {
        made = co_await m_model.create(m_apiKey);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!self) {
        co_return;
    }
    // After a failure the earlier invitation and its copied mark are left as they were. A new one
    // resets the mark, since its link has not been copied yet.
    if (made) {
        m_created = made;
        m_copied = false;
    }
    m_creating = false;
    refresh();
    if (!made) {
        m_failure->report(QStringLiteral("Invitation non créée : ") + failure);
    }
}

// The clipboard takes ownership of the mime data, so it is not deleted here. The "Copié" caption
// then stays until another invitation is created.
void MyComputersSection::copyLink()
{
    if (!m_created) {
        return;
    }
    auto* data = new QMimeData;
    data->setText(m_created->link);
    QApplication::clipboard()->setMimeData(data);
    m_copied = true;
    refresh();
}

// Works on its own copy of the invitation, as m_created may be replaced while the teacher's
// address is awaited.
QCoro::Task<> MyComputersSection::mail(CreatedInvitation invitation)
{
    QPointer<MyComputersSection> self(this);
    const QString recipient = co_await m_model.teacherEmail();
    if (!self) {
        co_return;
    }
    const std::optional<QUrl> address = mailAddress(recipient, invitation);
    if (!address) {
        co_return;
    }
    // A false result means that the opener could not hand the address over, and the user is told
    // so.
    if (!m_openUrl(*address)) {
        m_failure->report(QStringLiteral("E-mail non ouvert : ")
            + InvitationClientError::network(QStringLiteral("Aucun programme de messagerie n'a répondu.")).message());
    }
}
