/*
 * Shows the first-launch page with its three doors (invitation, backup, offline start) and, in its
 * place, the join screen. Both are pages of one stacked widget, and the actions behind the doors
 * are callbacks given from outside. The invitation and restore doors start closed and open through
 * setInvitationJoin and setRestoreAction. A link opened from outside and a click on the invitation
 * door both end in showInvitation, which builds a new join screen each time; once that screen
 * reports that its exchange has started, further requests are refused until it calls back.
 */
#include "views/shell/FirstLaunchDoorsView.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "services/invitations/InvitationOpenRequest.h"

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/FileDialogs.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int kColumnWidth = 460;
constexpr int kSymbolWidth = 30;
constexpr int kChevronWidth = 12;

// Labels lie on top of the door that holds them. Being transparent to the mouse, they let presses
// and hovering reach the button beneath; plain text keeps any markup characters as written.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setForegroundRole(QPalette::WindowText); // not the button text of a door
    return label;
}

// Changes only the WindowText role, the one plainLabel chose as foreground; the label's other
// colours stay as they were.
void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

DoorButton::DoorButton(const QString& symbol, const QString& title, const QString& detail, bool main, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_main(main)
{
    // The title and the detail are child labels and the button's own text stays empty, so
    // assistive tools need them given here.
    setAccessibleName(title);
    setAccessibleDescription(detail);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    ClickableCursor::apply(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);

    // Left without a picture until refreshSymbol at the end of the constructor, which picks the
    // colour from the door's state.
    m_symbolLabel = plainLabel(QString(), this);
    m_symbolLabel->setFixedWidth(kSymbolWidth);
    m_symbolLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(m_symbolLabel, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLabel = plainLabel(title, this);
    QFont headline = titleLabel->font();
    headline.setWeight(QFont::DemiBold);
    titleLabel->setFont(headline);
    texts->addWidget(titleLabel);
    auto* detailLabel = plainLabel(detail, this);
    detailLabel->setWordWrap(true);
    QFont callout = detailLabel->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.92);
    detailLabel->setFont(callout);
    setTextColour(detailLabel, Colours::secondary(palette()));
    // Doors stand in a column of fixed width; the detail takes as many lines as it
    // needs at the width left beside the symbol and the chevron.
    const int textWidth = kColumnWidth - 2 * 14 - kSymbolWidth - kChevronWidth - 2 * row->spacing();
    // The width left is 460 - 28 - 30 - 12 - 20 = 370 pixels. The height is asked for after the
    // smaller font is set, since the line breaks depend on it, and is kept as a minimum so that
    // the wrapped lines are not cut.
    detailLabel->setMinimumHeight(detailLabel->heightForWidth(textWidth));
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);

    auto* chevron = plainLabel(QString(), this);
    chevron->setPixmap(
        Icons::drawn(QStringLiteral("chevron.right"), Colours::withOpacity(Colours::secondary(palette()), 0.6))
            .pixmap(kChevronWidth, kChevronWidth));
    row->addWidget(chevron, 0, Qt::AlignVCenter);

    refreshSymbol();
}

// Only a main door that is enabled wears the accent colour. A closed main door gets the secondary
// colour, like the other doors.
void DoorButton::refreshSymbol()
{
    const QColor colour = m_main && isEnabled() ? palette().color(QPalette::Highlight) : Colours::secondary(palette());
    m_symbolLabel->setPixmap(Icons::drawn(m_symbol, colour).pixmap(22, 22));
}

// The size follows the row of labels, which the constructor installs as the layout; the same holds
// for the minimum below.
QSize DoorButton::sizeHint() const
{
    return layout()->sizeHint();
}

QSize DoorButton::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void DoorButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The symbol is a pixmap drawn in a fixed colour, so it must be drawn again when the door
    // opens or closes or when the theme changes.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) {
        refreshSymbol();
    }
}

void DoorButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which is masked out so that both keys work alike.
    // Combinations with Ctrl, Shift or Alt are left to the base class, and a key held down clicks
    // once only.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Draws the card alone: the labels are child widgets and paint themselves over it.
void DoorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor secondary = Colours::secondary(palette());
    const qreal border = m_main ? 1.5 : 1.0;
    // A pen stroke is centred on its path. Moving the card in by half the border, 0.75 pixel for a
    // main door and 0.5 for the others, keeps the whole stroke inside the widget.
    const QRectF card = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(card, 10, 10);
    double fill = m_main ? 0.10 : 0.06;
    // Pressing darkens the fill from 0.10 to 0.18 on a main door and from 0.06 to 0.14 on the
    // others.
    if (isDown()) {
        fill += 0.08;
    }
    painter.fillPath(path, Colours::withOpacity(m_main ? accent : secondary, fill));
    painter.setPen(QPen(m_main ? accent : Colours::withOpacity(secondary, 0.3), border));
    painter.drawPath(path);
    // The door with the keyboard focus wears an accent ring.
    if (hasFocus()) {
        QPainterPath ring;
        // With a pen of 2 pixels, a path 1.5 pixels inside the edge covers 0.5 to 2.5 pixels, so
        // the ring is not clipped.
        ring.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 9, 9);
        painter.setPen(QPen(accent, 2.0));
        painter.drawPath(ring);
    }
}

QString FirstLaunchDoorsView::laterVersionNote()
{
    return QStringLiteral("Disponible dans une prochaine version de Quillbrook.");
}

FirstLaunchDoorsView::FirstLaunchDoorsView(
    std::function<void()> onJoined, std::function<void()> onOffline, QWidget* parent)
    : QWidget(parent)
    , m_onJoined(std::move(onJoined))
    , m_onOffline(std::move(onOffline))
{
    TestId::set(this, QStringLiteral("onboarding.doors"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Holds the doors page and the invitation page. The second stays an empty frame until
    // showInvitation puts a join screen in it.
    m_steps = new QStackedWidget(this);
    outer->addWidget(m_steps);

    auto* scroll = new PageScrollArea(this, PageScrollArea::TabStop::contentOnly);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_doorsPage = scroll;
    m_steps->addWidget(scroll);
    m_invitationPage = new QWidget(this);
    auto* invitationLayout = new QVBoxLayout(m_invitationPage);
    invitationLayout->setContentsMargins(0, 0, 0, 0);
    m_steps->addWidget(m_invitationPage);

    auto* content = new QWidget;
    // In a window lower than this the content keeps its height and the page scrolls; in a taller
    // one the two stretches centre the column.
    content->setMinimumHeight(560);
    auto* centring = new QVBoxLayout(content);
    centring->setContentsMargins(32, 32, 32, 32);
    centring->addStretch(1);

    auto* column = new QWidget(content);
    column->setFixedWidth(kColumnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto* symbol = plainLabel(QString(), column);
    symbol->setPixmap(
        Icons::drawn(QStringLiteral("graduationcap.fill"), palette().color(QPalette::Highlight)).pixmap(56, 56));
    symbol->setAlignment(Qt::AlignCenter);
    stack->addWidget(symbol);

    auto* title = TestId::set(
        plainLabel(QStringLiteral("Bienvenue dans Quillbrook"), column), QStringLiteral("onboarding.doors.title"));
    QFont large = title->font();
    large.setPointSizeF(large.pointSizeF() * 2.0);
    large.setWeight(QFont::Bold);
    title->setFont(large);
    title->setAlignment(Qt::AlignCenter);
    stack->addWidget(title);

    auto* question = plainLabel(QStringLiteral("Comment voulez-vous commencer sur cet ordinateur ?"), column);
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    setTextColour(question, Colours::secondary(palette()));
    stack->addWidget(question);
    // The layout already puts its own 10 pixels here, so 18 are added to make 28 between the
    // question and the doors.
    stack->addSpacing(28 - stack->spacing());

    auto* doors = new QVBoxLayout;
    doors->setSpacing(12);
    auto* invitation = TestId::set(new DoorButton(QStringLiteral("envelope.open.fill"),
                                       QStringLiteral("J'ai reçu une invitation"),
                                       QStringLiteral("Rejoindre mon école : vos cours, vos étudiants et votre horaire "
                                                      "arrivent sur cet ordinateur."),
                                       true,
                                       column),
        QStringLiteral("onboarding.doors.invitation"));
    auto* restore
        = TestId::set(new DoorButton(QStringLiteral("clock.arrow.circlepath"),
                          QStringLiteral("Restaurer une sauvegarde"),
                          QStringLiteral("Un fichier .qbbackup. Pour équiper un deuxième ordinateur, préférez "
                                         "une invitation : demandez-la à votre administrateur."),
                          false,
                          column),
            QStringLiteral("onboarding.doors.restore"));
    auto* offline
        = TestId::set(new DoorButton(QStringLiteral("square.dashed"),
                          QStringLiteral("Commencer sans serveur"),
                          QStringLiteral("Hors ligne : une application vide, à remplir vous-même. Vous pourrez "
                                         "rejoindre un serveur plus tard."),
                          false,
                          column),
            QStringLiteral("onboarding.doors.offline"));
    // Each of these two doors opens once the shell gives it its action.
    for (DoorButton* later : { invitation, restore }) {
        // setInvitationJoin and setRestoreAction undo this, each for its own door, and clear the
        // tooltip with it.
        later->setEnabled(false);
        later->setToolTip(laterVersionNote());
    }
    m_restoreDoor = restore;
    m_invitationDoor = invitation;
    // Without a link, the join screen starts blank; takeOpenedLink is the path that brings one.
    connect(invitation, &DoorButton::clicked, this, [this]() { showInvitation(std::nullopt); });
    connect(restore, &DoorButton::clicked, this, [this]() {
        // Tests the same two conditions that enable the door, so a click while a restore is being
        // prepared starts nothing.
        if (m_onRestore && !m_restorePreparing) {
            m_onRestore();
        }
    });
    // The first open door takes the keyboard on arrival.
    setFocusProxy(offline);
    connect(offline, &DoorButton::clicked, this, [this]() {
        if (m_onOffline) {
            m_onOffline();
        }
    });
    doors->addWidget(invitation);
    doors->addWidget(restore);
    doors->addWidget(offline);
    stack->addLayout(doors);

    centring->addWidget(column, 0, Qt::AlignHCenter);
    centring->addStretch(1);
    scroll->setWidget(content);
}

// An empty function closes the door again and brings its note back. While a restore is being
// prepared, the action is stored but the door stays closed until setRestorePreparing(false).
void FirstLaunchDoorsView::setRestoreAction(std::function<void()> choose)
{
    m_onRestore = std::move(choose);
    m_restoreDoor->setEnabled(bool(m_onRestore) && !m_restorePreparing);
    m_restoreDoor->setToolTip(m_onRestore ? QString() : laterVersionNote());
}

// Closes the door for a time without forgetting its action. Both setters work out the same
// condition, so they may be called in either order.
void FirstLaunchDoorsView::setRestorePreparing(bool preparing)
{
    m_restorePreparing = preparing;
    m_restoreDoor->setEnabled(bool(m_onRestore) && !m_restorePreparing);
}

// Only builds the dialog and returns it; showing it and reading the chosen file are left to the
// caller. The filter for all files stands beside the one for backups, so a file with another
// extension can still be picked.
QFileDialog* FirstLaunchDoorsView::restorePanel(QWidget* parent, const QString& folder)
{
    FileDialogs::Options options;
    options.title
        = QStringLiteral("Choisissez une sauvegarde Quillbrook (.qbbackup, ou ancienne sauvegarde .zip ou .db)");
    options.filters = { FileDialogs::Filters::backups(), FileDialogs::Filters::allFiles() };
    options.folder = folder;
    options.acceptLabel = QStringLiteral("Restaurer");
    return FileDialogs::create(parent, FileDialogs::Kind::OpenFile, options);
}

// The factory is stored before the link is looked at, since takeOpenedLink does nothing without
// one. An empty factory leaves the door closed.
void FirstLaunchDoorsView::setInvitationJoin(InvitationOpenRequest* requests, JoinFactory factory)
{
    m_requests = requests;
    m_joinFactory = std::move(factory);
    const bool open = bool(m_joinFactory);
    m_invitationDoor->setEnabled(open);
    m_invitationDoor->setToolTip(open ? QString() : laterVersionNote());
    // The invitation door comes first in the column, so once open it takes over from the offline
    // door as the one that receives the focus.
    if (open) {
        setFocusProxy(m_invitationDoor);
    }
    if (m_requests) {
        connect(m_requests, &InvitationOpenRequest::linkChanged, this, &FirstLaunchDoorsView::takeOpenedLink);
        // A link may have been set before the connection was made, and its signal missed; this
        // call picks it up.
        takeOpenedLink();
    }
}

void FirstLaunchDoorsView::takeOpenedLink()
{
    // The early returns leave the link in the request object, so it is not lost when it cannot be
    // shown yet.
    if (!m_requests || !m_joinFactory) {
        return;
    }
    const std::optional<InvitationLink> link = m_requests->link();
    // Once the exchange has begun, a newer link waits for the running join to end.
    if (!link || m_joinStarted) {
        return;
    }
    // The link is taken out before the screen opens, so that it is used once. If this sets off
    // linkChanged, the nested call finds no link and returns; the local copy stays valid.
    m_requests->setLink(std::nullopt);
    showInvitation(link);
}

// Replaces any join screen already there, so a newer link wins as long as no exchange has started.
// After that the call does nothing, since replacing the screen would drop the running join.
void FirstLaunchDoorsView::showInvitation(const std::optional<InvitationLink>& initial)
{
    if (!m_joinFactory || m_joinStarted) {
        return;
    }
    m_initialLink = initial;
    // Goes up by one for each join screen built, even when the link is the same or there is none.
    ++m_linkGeneration;
    if (m_joinView) {
        // Hidden at once so that the old screen does not share the page with the new one. Its
        // deletion waits for the event loop, because this code may be running inside a call made
        // by that screen.
        m_joinView->hide();
        m_joinView->deleteLater();
    }
    // The join screen keeps these callbacks and may call them late. The QPointer becomes null when
    // this view is destroyed, so each callback checks it before touching a member.
    const QPointer<FirstLaunchDoorsView> self(this);
    JoinCallbacks callbacks;
    callbacks.back = [self]() {
        if (self) {
            // "Retour" shows only while no exchange runs: a failed one ended, and the
            // doors open a new join screen again.
            self->m_joinStarted = false;
            self->showDoors();
        }
    };
    callbacks.started = [self]() {
        if (self) {
            // From here on, showInvitation and takeOpenedLink refuse to replace the screen.
            self->m_joinStarted = true;
        }
    };
    // Leaves m_joinStarted set, so no other link replaces the screen while the shell reacts to the
    // join.
    callbacks.finished = [self]() {
        if (self && self->m_onJoined) {
            self->m_onJoined();
        }
    };
    // The invitation page is given as parent, and adding the view to its layout makes the page its
    // owner in any case.
    m_joinView = m_joinFactory(m_initialLink, callbacks, m_invitationPage);
    m_invitationPage->layout()->addWidget(m_joinView);
    m_step = Step::invitation;
    m_steps->setCurrentWidget(m_invitationPage);
    // A widget added to a parent already on screen stays hidden until it is shown, so the call is
    // needed. It comes after the page change, so that the screen appears on the page in front.
    m_joinView->show();
    // The join screen puts the focus where typing starts (its link field) as it shows:
    // only a screen that chose nothing takes the focus itself.
    if (!m_joinView->focusWidget()) {
        m_joinView->setFocus();
    }
}

// Only changes the page: the join screen stays in its frame, out of sight, until showInvitation
// replaces it.
void FirstLaunchDoorsView::showDoors()
{
    m_step = Step::doors;
    m_steps->setCurrentWidget(m_doorsPage);
    // The focus returns to the door that leads to the screen just left, so the keyboard can open
    // it again directly.
    m_invitationDoor->setFocus();
}
