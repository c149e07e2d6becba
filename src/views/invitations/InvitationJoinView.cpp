/*
 * Shows a join by invitation as four stacked pages and keeps them in step with an InvitationJoin
 * object that holds the state. Typing and the join buttons call into that object, while the
 * leaving buttons emit signals for the host. Its changed signal runs refresh(), which picks the
 * page from the progress stage and works out texts and visibility afresh. The four pages must be
 * built before the first refresh(), which touches widgets of several of them. The first show event
 * starts the join's own work and fills the field.
 */
#include "views/invitations/InvitationJoinView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "services/invitations/InvitationRules.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int joinKMaxWidth = 460;

// Plain text keeps markup in a school name or an error message from being rendered. The scale
// multiplies the inherited point size: 1.5 on a 10-point font gives 15 points.
QLabel* joinTextLabel(const QString& text, QWidget* parent, double scale = 1.0, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    if (scale != 1.0) {
        font.setPointSizeF(font.pointSizeF() * scale);
    }
    if (bold) {
        font.setWeight(QFont::Bold);
    }
    label->setFont(font);
    return label;
}

// Works on a copy of the label's own palette, so the roles other than the text colour stay as they
// were.
void joinPaint(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* joinSecondaryLabel(const QString& text, QWidget* parent, double scale = 1.0)
{
    QLabel* label = joinTextLabel(text, parent, scale);
    joinPaint(label, Colours::secondary(label->palette()));
    return label;
}

// Starts empty and hidden; joinShowText() brings it up once there is a message.
QLabel* joinRedLabel(QWidget* parent, const QString& id = {})
{
    QLabel* label = joinTextLabel(QString(), parent, 0.95);
    joinPaint(label, Colours::named(Colours::Named::Red, label->palette()));
    if (!id.isEmpty()) {
        label->setObjectName(id);
    }
    label->hide();
    return label;
}

QLabel* joinSymbolLabel(const QString& symbol, const QColor& colour, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::drawn(symbol, colour).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// An absent text hides the label and also clears it, so no old message is left in it. A text that
// is present but empty still shows the label.
void joinShowText(QLabel* label, const std::optional<QString>& text)
{
    label->setVisible(text.has_value());
    label->setText(text.value_or(QString()));
}

// The preview card: a rounded rectangle on the accent colour at 8 %, outlined at 50 %.
class joinPreviewCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The rectangle is drawn in by half a pixel on each side so that the outline, one pixel wide,
    // stays inside the widget: at a width of 100 the path runs from 0.5 to 99.5 and its stroke
    // covers 0 to 100.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(path, Colours::withOpacity(accent, 0.08));
        painter.setPen(QPen(Colours::withOpacity(accent, 0.5), 1.0));
        painter.drawPath(path);
    }
};

// Qt acts on the default flags inside a QDialog. Where this view is not in one, Return reaches the
// button through the shortcuts set in the constructor and pressDefault().
QPushButton* joinProminent(QPushButton* button)
{
    button->setDefault(true);
    button->setAutoDefault(true);
    QFont font = button->font();
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    return button;
}

} // namespace

// Cuts and reorders the text without parsing a date, so leading zeros stay and no time zone is
// applied: "2027-01-05T23:30:00Z" gives "05/01/2027". The first ten characters must split into
// exactly three non-empty pieces; "demain" gives one piece and comes back unchanged.
QString InvitationJoinView::dayText(const QString& text)
{
    const QStringList pieces = text.left(10).split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.size() != 3) {
        return text;
    }
    return pieces.at(2) + QLatin1Char('/') + pieces.at(1) + QLatin1Char('/') + pieces.at(0);
}

// French keeps the singular for 0 as well as 1, hence the test for less than 2: 3 and 1 give "3
// cours · 1 étudiant", 3 and 0 give "3 cours · 0 étudiant". The word "cours" is the same in both
// numbers.
QString InvitationJoinView::countsText(qint64 courses, qint64 students)
{
    return QStringLiteral("%1 cours · %2 %3")
        .arg(QString::number(courses),
            QString::number(students),
            students < 2 ? QStringLiteral("étudiant") : QStringLiteral("étudiants"));
}

// The inputs and services are moved into the join object, which is a child of this view and so is
// destroyed with it.
InvitationJoinView::InvitationJoinView(
    InvitationJoin::Inputs inputs, InvitationJoin::Services services, const QString& backTitle, QWidget* parent)
    : QWidget(parent)
    , m_join(new InvitationJoin(std::move(inputs), std::move(services), this))
{
    TestId::set(this, QStringLiteral("onboarding.invite"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(28, 28, 28, 28);
    outer->addStretch(1);
    m_pages = new QStackedWidget(this);
    m_pages->setMaximumWidth(joinKMaxWidth);
    m_pages->setMinimumWidth(360);
    // A stretch of 100 against 1 on either side gives the pages nearly all the width up to their
    // maximum. Past that, the two outer stretches share what is left equally and the column stays
    // centred.
    outer->addWidget(m_pages, 100);
    outer->addStretch(1);

    // These calls also fill the member pointers, m_back among them, that the rest of the
    // constructor and refresh() use.
    m_entry = buildEntry();
    m_working = buildWorking();
    m_failed = buildFailed();
    m_welcome = buildWelcome();
    // The pages are created without a parent; addWidget() gives them to the stack, which then owns
    // them.
    for (QWidget* page : { m_entry, m_working, m_failed, m_welcome }) {
        m_pages->addWidget(page);
    }
    // The enabled flag doubles as the record that there is no leave button: refresh() tests it
    // before showing m_back, so disabling the button here keeps later refreshes from bringing it
    // back.
    if (!backTitle.isEmpty()) {
        m_back->setText(backTitle);
    } else {
        m_back->hide();
        m_back->setEnabled(false);
    }

    // Return presses the default button of the screen on show.
    for (QKeySequence key : { QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) }) {
        auto* shortcut = new QShortcut(key, this);
        // With this context the shortcut also fires while a child of the view has the focus, such
        // as the invitation field, but not when the focus is elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &InvitationJoinView::pressDefault);
    }

    // Every change of the join goes through the one refresh(), so no other slot has to know which
    // widgets depend on what.
    connect(m_join, &InvitationJoin::changed, this, &InvitationJoinView::refresh);
    connect(m_join, &InvitationJoin::joinStarted, this, &InvitationJoinView::joinStarted);
    // m_over is set before the signal is passed on, so a host that asks mayLeave() from its
    // directly connected slot already gets true.
    connect(m_join, &InvitationJoin::finished, this, [this]() {
        m_over = true;
        Q_EMIT finished();
    });
    // The changed signal reports later changes only, so the starting state is drawn here.
    refresh();
}

// Once m_over is set the other two tests no longer count. Before that, destroying the view would
// destroy the join object too, in the middle of its work or while it still holds an unstored key.
bool InvitationJoinView::mayLeave() const
{
    return m_over || (!m_join->running() && !m_join->hasUnstoredKey());
}

// Creates every widget the entry page can need, in a fixed order from top to bottom. Nearly all
// visibility is left to refresh(), so a widget added here that is not meant to show at all times
// needs a line there as well.
QWidget* InvitationJoinView::buildEntry()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(
        joinSymbolLabel(QStringLiteral("envelope.open"), palette().color(QPalette::WindowText), 22, page));
    heading->addWidget(joinTextLabel(QStringLiteral("J'ai reçu une invitation"), page, 1.5, true), 1);
    column->addLayout(heading);
    column->addWidget(
        joinSecondaryLabel(QStringLiteral("Collez le lien reçu par e-mail, ou tapez le code d'invitation."), page));

    auto* fieldBox = new QVBoxLayout;
    fieldBox->setSpacing(4);
    fieldBox->addWidget(joinSecondaryLabel(QStringLiteral("Lien ou code d'invitation"), page, 0.85));
    m_field = TestId::set(new QLineEdit(page), QStringLiteral("onboarding.invite.field"));
    m_field->setPlaceholderText(QStringLiteral("https://…/invite.php?c=… ou K7Q2-9MXH-…"));
    m_field->setAccessibleName(QStringLiteral("Lien ou code d'invitation"));
    fieldBox->addWidget(m_field);
    column->addLayout(fieldBox);

    // The address field, its caption and its hint share one box, so refresh() can show or hide the
    // three together from needsServer().
    m_serverBox = new QWidget(page);
    auto* serverBox = new QVBoxLayout(m_serverBox);
    serverBox->setContentsMargins(0, 0, 0, 0);
    serverBox->setSpacing(4);
    serverBox->addWidget(joinSecondaryLabel(QStringLiteral("Adresse du serveur"), m_serverBox, 0.85));
    m_server = TestId::set(new QLineEdit(m_serverBox), QStringLiteral("onboarding.invite.server"));
    m_server->setPlaceholderText(QStringLiteral("https://ecole.example.org/quillbrook/"));
    m_server->setAccessibleName(QStringLiteral("Adresse du serveur"));
    serverBox->addWidget(m_server);
    serverBox->addWidget(joinSecondaryLabel(
        QStringLiteral("Elle figure sur la page d'invitation ouverte depuis l'e-mail, sous « Adresse du serveur » "
                       "(avec son dossier, sans « invite.php »). Le plus simple : collez le lien en entier ci-dessus."),
        m_serverBox,
        0.85));
    column->addWidget(m_serverBox);

    m_parseError = joinRedLabel(page);
    column->addWidget(m_parseError);

    m_notMeText
        = joinSecondaryLabel(QStringLiteral("Demandez une nouvelle invitation à votre administrateur."), page, 0.95);
    column->addWidget(m_notMeText);

    // The labels of the card start empty; refreshPreviewCard() fills them once the invitation's
    // preview is there.
    m_card = TestId::set(new joinPreviewCard(page), QStringLiteral("onboarding.invite.preview"));
    auto* card = new QVBoxLayout(m_card);
    card->setContentsMargins(14, 14, 14, 14);
    card->setSpacing(6);
    m_cardSchool = joinTextLabel(QString(), m_card, 1.25, true);
    m_cardTeacher = joinTextLabel(QString(), m_card);
    auto* hostRow = new QHBoxLayout;
    hostRow->setSpacing(6);
    hostRow->addWidget(joinSymbolLabel(QStringLiteral("lock.fill"), palette().color(QPalette::WindowText), 14, m_card));
    m_cardHost = joinTextLabel(QString(), m_card, 1.0, true);
    hostRow->addWidget(m_cardHost, 1);
    m_cardExpiry = joinSecondaryLabel(QString(), m_card);
    m_cardRoute = joinSecondaryLabel(QString(), m_card, 0.95);
    card->addWidget(m_cardSchool);
    card->addWidget(m_cardTeacher);
    card->addLayout(hostRow);
    card->addWidget(m_cardExpiry);
    card->addWidget(m_cardRoute);
    column->addWidget(m_card);

    m_loading = new QWidget(page);
    auto* loading = new QHBoxLayout(m_loading);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(8);
    auto* spinner = new QProgressBar(m_loading);
    // A range from 0 to 0 turns the bar into a busy indicator without a percentage, as the length
    // of the lookup is not known.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    loading->addWidget(spinner);
    loading->addWidget(joinSecondaryLabel(QStringLiteral("Recherche de l'invitation…"), m_loading), 1);
    column->addWidget(m_loading);

    m_previewError = joinRedLabel(page);
    column->addWidget(m_previewError);
    m_exchangeError = joinRedLabel(page);
    column->addWidget(m_exchangeError);

    // A server certificate this computer does not recognise: its fingerprint, to check
    // with the administrator, and its approval here.
    m_certificateBox = new QWidget(page);
    auto* certificate = new QVBoxLayout(m_certificateBox);
    certificate->setContentsMargins(0, 0, 0, 0);
    certificate->setSpacing(8);
    m_certificate = TestId::set(
        joinTextLabel(QString(), m_certificateBox, 0.95), QStringLiteral("onboarding.invite.certificate"));
    // Selectable, so the fingerprint can be copied and compared with what the administrator has.
    m_certificate->setTextInteractionFlags(Qt::TextSelectableByMouse);
    certificate->addWidget(m_certificate);
    m_approve = TestId::set(new QPushButton(QStringLiteral("Approuver ce certificat"), m_certificateBox),
        QStringLiteral("onboarding.invite.approve-certificate"));
    auto* approveRow = new QHBoxLayout;
    approveRow->addWidget(m_approve);
    approveRow->addStretch(1);
    certificate->addLayout(approveRow);
    m_certificateBox->hide();
    column->addWidget(m_certificateBox);

    auto* buttons = new QHBoxLayout;
    m_back = TestId::set(new QPushButton(page), QStringLiteral("onboarding.invite.back"));
    m_notMe = TestId::set(
        new QPushButton(QStringLiteral("Ce n'est pas moi"), page), QStringLiteral("onboarding.invite.notMe"));
    m_joinButton = TestId::set(
        joinProminent(new QPushButton(QStringLiteral("Rejoindre"), page)), QStringLiteral("onboarding.invite.join"));
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_notMe);
    buttons->addWidget(m_joinButton);
    column->addLayout(buttons);
    column->addStretch(1);

    // textChanged is also emitted when code sets the text, unlike textEdited, so what showEvent()
    // puts into the field reaches the join by the same way as typing.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { m_join->setText(text); });
    connect(m_server, &QLineEdit::textChanged, this, [this](const QString& text) { m_join->setServerText(text); });
    // The view does not close itself: it passes the click on, and leaving is up to the host.
    connect(m_back, &QPushButton::clicked, this, &InvitationJoinView::backRequested);
    connect(m_notMe, &QPushButton::clicked, this, [this]() { m_join->setNotMe(true); });
    connect(m_joinButton, &QPushButton::clicked, this, [this]() { m_join->join(); });
    connect(m_approve, &QPushButton::clicked, this, [this]() { m_join->approveCertificate(); });
    return page;
}

// One page serves both the exchange and the download; refresh() only changes the title between
// them. The bar is a busy indicator here too, since no amount of progress is passed to this page.
QWidget* InvitationJoinView::buildWorking()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(
        joinSymbolLabel(QStringLiteral("arrow.down.circle"), palette().color(QPalette::Highlight), 44, page));
    m_workingTitle = joinTextLabel(QString(), page, 1.5, true);
    m_workingTitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_workingTitle);
    auto* bar = new QProgressBar(page);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(260);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    QLabel* kinds = joinSecondaryLabel(QStringLiteral("Étudiants · Cours · Horaires · Portraits"), page, 0.95);
    kinds->setAlignment(Qt::AlignCenter);
    column->addWidget(kinds);
    column->addStretch(1);
    return page;
}

// Shown for the failedPull stage alone. By then the exchange has succeeded, which is why the fixed
// text says that the invitation is used and the access is kept. The reason for the failure goes
// into m_failedMessage, filled by refresh().
QWidget* InvitationJoinView::buildFailed()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(joinSymbolLabel(
        QStringLiteral("exclamationmark.triangle.fill"), Colours::named(Colours::Named::Orange, palette()), 40, page));
    QLabel* title = joinTextLabel(QStringLiteral("Le téléchargement n'a pas abouti"), page, 1.5, true);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    m_failedMessage = joinSecondaryLabel(QString(), page);
    m_failedMessage->setAlignment(Qt::AlignCenter);
    column->addWidget(m_failedMessage);
    QLabel* kept
        = joinSecondaryLabel(QStringLiteral("L'invitation est utilisée et cet ordinateur a reçu son accès : il reste "
                                            "enregistré. Réessayez quand le serveur est joignable."),
            page,
            0.95);
    kept->setAlignment(Qt::AlignCenter);
    column->addWidget(kept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_later
        = TestId::set(new QPushButton(QStringLiteral("Plus tard"), page), QStringLiteral("onboarding.invite.later"));
    m_retry = TestId::set(
        joinProminent(new QPushButton(QStringLiteral("Réessayer"), page)), QStringLiteral("onboarding.invite.retry"));
    buttons->addWidget(m_later);
    buttons->addWidget(m_retry);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    // Putting the download off emits the same signal as a completed join, so the host handles both
    // in one place.
    connect(m_later, &QPushButton::clicked, this, &InvitationJoinView::finished);
    // Calls retry() and not join(), as the page tells the user that the invitation has already
    // been used.
    connect(m_retry, &QPushButton::clicked, this, [this]() { m_join->retry(); });
    return page;
}

// The greeting and the counts stay empty until refresh() reaches the done stage. The button emits
// finished, leaving it to the host to open the application.
QWidget* InvitationJoinView::buildWelcome()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(joinSymbolLabel(
        QStringLiteral("checkmark.circle.fill"), Colours::named(Colours::Named::Green, palette()), 48, page));
    m_greeting = joinTextLabel(QString(), page, 2.0, true);
    m_greeting->setAlignment(Qt::AlignCenter);
    column->addWidget(m_greeting);
    m_counts = TestId::set(joinTextLabel(QString(), page, 1.25), QStringLiteral("onboarding.invite.counts"));
    m_counts->setAlignment(Qt::AlignCenter);
    column->addWidget(m_counts);
    QLabel* hint
        = joinSecondaryLabel(QStringLiteral("Synchronisez quand vous voulez avec le bouton en haut à droite."), page);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    m_open = TestId::set(joinProminent(new QPushButton(QStringLiteral("Ouvrir Quillbrook"), page)),
        QStringLiteral("onboarding.invite.open"));
    column->addWidget(m_open, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(m_open, &QPushButton::clicked, this, &InvitationJoinView::finished);
    return page;
}

// Qt sends a show event each time the widget is shown again, so m_appeared limits the start of the
// join to the first one. Without it, coming back to the view would call appear() again and take
// the focus to the field.
void InvitationJoinView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared) {
        return;
    }
    m_appeared = true;
    m_join->appear();
    // The join may already hold a text after appear(). The field is written only when it differs,
    // which leaves the cursor and the undo history alone otherwise.
    if (m_field->text() != m_join->text()) {
        m_field->setText(m_join->text());
    }
    m_field->setFocus();
}

// Two modes have a sentence of their own; any other falls to the default, which announces a full
// download.
QString InvitationJoinView::routeSentence() const
{
    switch (m_join->inputs().mode) {
    case InvitationRoute::replaceKey:
        return QStringLiteral("Cet ordinateur retrouve son accès au serveur ; ses données restent en place.");
    case InvitationRoute::joinWithLocalData:
        return QStringLiteral(
            "Rien de ce qui est sur cet ordinateur n'est envoyé avant que vous ayez confirmé le rattachement.");
    default:
        return QStringLiteral("Vos cours, vos étudiants et votre horaire seront téléchargés sur cet ordinateur.");
    }
}

// Reads the preview, the link and the link's server base without testing them. The caller must
// have checked that all three are there, as refresh() does through showCard.
void InvitationJoinView::refreshPreviewCard()
{
    const InvitationPreview& preview = *m_join->preview();
    m_cardSchool->setText(preview.schoolName);
    // An administrator's invitation names no teacher: no "pour" line then.
    const QString teacher
        = (preview.teacherFirstName.trimmed() + QLatin1Char(' ') + preview.teacherLastName.trimmed()).trimmed();
    // Trimming once more after the names are joined removes the space left by a missing one: an
    // empty first name and "Martin" give "Martin", and two empty names give an empty text, which
    // hides the line.
    m_cardTeacher->setText(QStringLiteral("pour ") + teacher);
    m_cardTeacher->setVisible(!teacher.isEmpty());
    m_cardHost->setText(QStringLiteral("sur ") + m_join->link()->serverBase->host());
    m_cardExpiry->setText(QStringLiteral("valable jusqu'au ") + dayText(preview.expiry));
    m_cardRoute->setText(routeSentence());
}

// Can run any number of times, as it keeps no record of what it showed before. The entry page is
// brought up to date even while another page is on show, so it is right when the stack returns to
// it.
void InvitationJoinView::refresh()
{
    const std::optional<JoinProgress>& progress = m_join->progress();
    // No progress means that no join has been started or that it went back to the entry, where its
    // error can be read.
    if (!progress) {
        m_pages->setCurrentWidget(m_entry);
    } else {
        switch (progress->stage) {
        case JoinProgress::Stage::exchanging:
        case JoinProgress::Stage::pulling:
            m_workingTitle->setText(progress->stage == JoinProgress::Stage::exchanging
                    ? QStringLiteral("Échange de l'invitation…")
                    : QStringLiteral("Téléchargement de vos données…"));
            m_pages->setCurrentWidget(m_working);
            break;
        // The focus moves to the retry button, as the field that had it is now on a hidden page.
        case JoinProgress::Stage::failedPull:
            m_failedMessage->setText(progress->message);
            m_pages->setCurrentWidget(m_failed);
            m_retry->setFocus();
            break;
        case JoinProgress::Stage::done: {
            QString first;
            // The name from the acceptance goes before the one from the preview, which serves only
            // when there is no acceptance.
            if (m_join->acceptance()) {
                first = m_join->acceptance()->teacher.firstName;
            } else if (m_join->preview()) {
                first = m_join->preview()->teacherFirstName;
            }
            m_greeting->setText(QStringLiteral("Bienvenue, ") + first);
            const std::optional<JoinArrival>& arrived = m_join->arrived();
            // Without arrival figures the line is hidden, so that no false count of zero is shown.
            m_counts->setVisible(arrived.has_value());
            m_counts->setText(arrived ? countsText(arrived->courses, arrived->students) : QString());
            m_pages->setCurrentWidget(m_welcome);
            m_open->setFocus();
            break;
        }
        }
    }

    m_serverBox->setVisible(m_join->needsServer());
    joinShowText(m_parseError, m_join->parseError());
    const bool notMe = m_join->notMe();
    m_notMeText->setVisible(notMe);
    // The order of the tests matters: the link must be known to exist before its server base is
    // looked at. The result is also the precondition of refreshPreviewCard().
    const bool showCard = !notMe && m_join->preview() && m_join->link() && m_join->link()->serverBase;
    m_card->setVisible(showCard);
    if (showCard) {
        refreshPreviewCard();
    }
    // The card wins over the loading row: while a preview is on show, a lookup that is running
    // does not bring the row up.
    m_loading->setVisible(!notMe && !showCard && m_join->loadingPreview());
    // A refused certificate is shown with its fingerprint instead of the message.
    const auto& refused = m_join->refusedCertificate();
    // The card, the loading row and this error exclude one another, and "not me" hides all three.
    joinShowText(m_previewError,
        !notMe && !showCard && !m_join->loadingPreview() && !refused ? m_join->previewError()
                                                                     : std::optional<QString>());
    // Unlike the preview error, this one stays visible after "not me"; only a refused certificate
    // takes its place.
    joinShowText(m_exchangeError, refused ? std::optional<QString>() : m_join->exchangeError());
    const bool showCertificate = refused && !notMe && !m_join->loadingPreview();
    m_certificateBox->setVisible(showCertificate);
    // showCertificate is true only when refused holds a value, so the dereference is covered by
    // the same condition.
    m_certificate->setText(showCertificate ? SyncTransport::refusedText(*refused) : QString());
    // There are two ways to the join button: a preview that was not declined, or a key still
    // waiting to be stored. In the second case the button stays even without a preview, and "not
    // me" is withdrawn because the join is past that choice.
    const bool canJoin = (m_join->preview().has_value() && !notMe) || m_join->hasUnstoredKey();
    m_notMe->setVisible(canJoin && !m_join->hasUnstoredKey());
    m_joinButton->setVisible(canJoin);
    // A key the secret store refused is kept by this screen until it is stored.
    m_back->setVisible(m_back->isEnabled() && !m_join->hasUnstoredKey());
}

// Picks the button from the page on show; the working page has none, so Return does nothing there.
void InvitationJoinView::pressDefault()
{
    QWidget* page = m_pages->currentWidget();
    QPushButton* button = page == m_entry ? m_joinButton
        : page == m_failed                ? m_retry
        : page == m_welcome               ? m_open
                                          : nullptr;
    // click() ignores a disabled button but works on a hidden one, so the visibility test is what
    // keeps Return from joining before refresh() has offered the button.
    if (button && button->isVisible() && button->isEnabled()) {
        button->click();
    }
}
