/*
 * Lays out a note as a row of kind symbol, text and footer, and turns clicks and menu choices into
 * signals that carry no data, so the receiver reads the note from note(). The constructor builds
 * every child once from the note it is given; nothing here changes the note afterwards. Enter and
 * leave events both go through setHovering(), which drives one opacity animation on the delete
 * button. The ownership flag decides whether that button can appear and whether contextMenu()
 * yields a menu.
 */
#include "views/students/NoteCard.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/students/StudentRecordStyle.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/Dates.h"
#include "views/widgets/TestId.h"

namespace {

// Small footer text at 0.8 of the default size, so 10 pt becomes 8 pt. The format is plain text
// because the author stamp comes from outside and must not be read as markup.
QLabel* footerLabel(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    label->setFont(font);
    QPalette tinted = label->palette();
    tinted.setColor(QPalette::WindowText, colour);
    tinted.setColor(QPalette::Text, tinted.color(QPalette::WindowText));
    label->setPalette(tinted);
    return label;
}

} // namespace

NoteCard::NoteCard(const StudentNote& note, const QString& stamp, bool isMine, QWidget* parent)
    : QWidget(parent)
    , m_note(note)
    , m_isMine(isMine)
{
    TestId::set(this, { QStringLiteral("students.notes.card"), note.id });
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    const StudentRecordStyle::Mark kind = StudentRecordStyle::noteKind(note.type, palette());
    auto* symbol = TestId::set(new QLabel(this), { QStringLiteral("students.notes.kind"), note.id });
    symbol->setPixmap(Icons::drawn(kind.symbol, kind.colour).pixmap(14, 14));
    symbol->setProperty("symbol", kind.symbol);
    // A fixed column of 20 for a 14 pixel symbol leaves 3 on either side, and the note text starts
    // at the same place whatever the symbol.
    symbol->setFixedWidth(20);
    symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    symbol->setContentsMargins(0, 1, 0, 0);
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* content = TestId::set(new QLabel(this), { QStringLiteral("students.notes.content"), note.id });
    // Set before the text, so that a note containing something like <b> is shown as typed and not
    // guessed to be rich text.
    content->setTextFormat(Qt::PlainText);
    content->setText(note.content);
    content->setWordWrap(true);
    content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(content);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(6);
    const QColor tertiary = Colours::withOpacity(palette().color(QPalette::WindowText), 0.45);
    footer->addWidget(footerLabel(Dates::formattedDateTime(note.createdAt), tertiary, this));
    auto* stampLabel = footerLabel(stamp, Colours::secondary(palette()), this);
    stampLabel->setObjectName(TestId::id({ QStringLiteral("students.notes.stamp"), note.id }));
    footer->addWidget(stampLabel);
    if (note.isPrivate) {
        auto* lock = TestId::set(new QLabel(this), { QStringLiteral("students.notes.lock"), note.id });
        lock->setPixmap(Icons::drawn(QStringLiteral("lock.fill"), Colours::secondary(palette())).pixmap(10, 10));
        lock->setToolTip(QStringLiteral("Note privée — visible par vous seul·e"));
        footer->addWidget(lock);
    }
    footer->addStretch(1);
    m_trash = TestId::set(new QToolButton(this), { QStringLiteral("students.notes.trash"), note.id });
    m_trash->setIcon(Icons::drawn(QStringLiteral("trash"), Colours::named(Colours::Named::Red, palette())));
    m_trash->setAutoRaise(true);
    m_trash->setToolTip(QStringLiteral("Supprimer cette note"));
    ClickableCursor::apply(m_trash);
    // Hidden and at opacity 0, the button matches m_hovering being false. setHovering() relies on
    // this explicit hidden state to know that there is nothing to fade out.
    m_trash->hide();
    // The button fades in and out; it is hidden once faded out, so that it takes no click.
    m_trashOpacity = new QGraphicsOpacityEffect(m_trash);
    m_trashOpacity->setOpacity(0.0);
    // The button takes ownership of the effect, so the two are destroyed together.
    m_trash->setGraphicsEffect(m_trashOpacity);
    m_trashFade = new QPropertyAnimation(m_trashOpacity, "opacity", this);
    m_trashFade->setDuration(150);
    m_trashFade->setEasingCurve(QEasingCurve::InOutQuad);
    // Both fades end here, and the opacity tells them apart: 1.0 after fading in keeps the button,
    // 0.0 after fading out hides it. Stopping the animation midway does not emit finished, so an
    // interrupted fade out never hides the button.
    connect(m_trashFade, &QPropertyAnimation::finished, this, [this]() {
        if (m_trashOpacity->opacity() <= 0.0) {
            m_trash->hide();
        }
    });
    connect(m_trash, &QToolButton::clicked, this, &NoteCard::deleteRequested);
    footer->addWidget(m_trash);
    column->addLayout(footer);
    row->addLayout(column, 1);
}

// Starts a fade towards the new state from wherever the last one had got to. On a note that is not
// the user's own, the state is recorded but the button stays hidden.
void NoteCard::setHovering(bool hovering)
{
    m_hovering = hovering;
    const bool shown = m_hovering && m_isMine;
    // Stopped first, so that the old fade no longer changes the opacity that is read below as the
    // new starting point.
    m_trashFade->stop();
    if (shown) {
        // Shown before the fade begins, as a hidden button would not be painted at any opacity.
        m_trash->show();
    }
    // Already hidden and to stay so: a fade from 0 to 0 would be pointless.
    if (!shown && m_trash->isHidden()) {
        return;
    }
    // If the pointer leaves when the button is at 0.4, it fades from 0.4 to 0 and does not jump to
    // full opacity first.
    m_trashFade->setStartValue(m_trashOpacity->opacity());
    m_trashFade->setEndValue(shown ? 1.0 : 0.0);
    m_trashFade->start();
}

void NoteCard::enterEvent(QEnterEvent*)
{
    setHovering(true);
}

void NoteCard::leaveEvent(QEvent*)
{
    setHovering(false);
}

// Builds a fresh menu on each call, so its wording follows m_note.isPrivate. The actions are
// connected with the card as receiver, so those connections end if the card is destroyed before
// the menu.
std::unique_ptr<QMenu> NoteCard::contextMenu()
{
    if (!m_isMine) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(); // owned by the caller alone
    QAction* edit = menu->addAction(QStringLiteral("Modifier…"));
    edit->setObjectName(TestId::id({ QStringLiteral("students.notes.edit"), m_note.id }));
    connect(edit, &QAction::triggered, this, &NoteCard::editRequested);
    QAction* privacy = menu->addAction(
        m_note.isPrivate ? QStringLiteral("Partager avec les collègues") : QStringLiteral("Rendre privée"));
    // The id names what the action would do: a private note gets make-shared, a shared one
    // make-private. Both emit the same toggle signal.
    privacy->setObjectName(TestId::id({ m_note.isPrivate ? QStringLiteral("students.notes.make-shared")
                                                         : QStringLiteral("students.notes.make-private"),
        m_note.id }));
    connect(privacy, &QAction::triggered, this, &NoteCard::togglePrivateRequested);
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Supprimer"));
    remove->setObjectName(TestId::id({ QStringLiteral("students.notes.delete"), m_note.id }));
    connect(remove, &QAction::triggered, this, &NoteCard::deleteRequested);
    return menu;
}

// exec() blocks until the menu closes, and the pointer then destroys it. A null menu means that
// nothing opens.
void NoteCard::contextMenuEvent(QContextMenuEvent* event)
{
    if (std::unique_ptr<QMenu> menu = contextMenu()) {
        menu->exec(event->globalPos());
    }
}

// Paints only the rounded background; the child widgets draw themselves over it.
void NoteCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, palette().color(QPalette::Base));
}
