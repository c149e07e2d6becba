/*
 * Lays out a session's identity and its action buttons, and rearranges them when the width no
 * longer holds both side by side. The constructor builds the wide arrangement; setSession then
 * fills the tile, title and chips, and setActionsShown picks the visible buttons. A resize or a
 * change of visible buttons leads to followWidth, which compares the width with what the wide form
 * needs and calls placeParts when the answer flips. Clicks on the session's actions leave as
 * signals, while the settings button posts an application notification.
 */
#include "views/attendance/SessionDetailHeader.h"

#include <algorithm>
#include <optional>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "services/core/AppNotifications.h"
#include "views/attendance/SessionLabels.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/Dates.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/LocalOnlyBadge.h"
#include "views/widgets/TestId.h"

using SessionLabels::plain;
using SessionLabels::setTextColour;

namespace {

// The wide side also enters the threshold in followWidth, so a change here moves the width at
// which the layout flips.
constexpr int wideTile = 64;
constexpr int narrowTile = 40;

// The coloured square of the header with the session's symbol in white.
class SessionTile : public QWidget
{
public:
    explicit SessionTile(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(wideTile, wideTile);
    }

    void setLook(const QColor& colour, const QString& symbol)
    {
        m_colour = colour;
        m_symbol = symbol;
        // The look is plain data to Qt, so a repaint has to be asked for.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // The symbol keeps its share of the tile at both sizes: a side of 64 gives 64 * 13 / 32 =
        // 26 with a 19 pixel margin, a side of 40 gives 16 with a margin of 12.
        const int side = width() * 13 / 32;
        const QRect icon((width() - side) / 2, (height() - side) / 2, side, side);
        Icons::drawn(m_symbol, Qt::white).paint(&p, icon);
    }

private:
    QColor m_colour;
    QString m_symbol = QStringLiteral("calendar");
};

// The width of the widest shown item of a column of actions, whatever its direction.
int columnWidth(const QLayout& layout)
{
    int widest = 0;
    for (int i = 0; i < layout.count(); ++i) {
        // A hidden button's item reports itself empty, so actions that are not shown take no part
        // in the width.
        if (QLayoutItem* item = layout.itemAt(i); item && !item->isEmpty()) {
            widest = std::max(widest, item->sizeHint().width());
        }
    }
    return widest;
}

// A chip of the header: a wrapped line in a narrow column, one line otherwise.
QLabel* chipLabel(QWidget* parent, const QString& testId)
{
    auto* label = new FlowLabel(parent);
    TestId::set(label, testId);
    return label;
}

} // namespace

SessionDetailHeader::SessionDetailHeader(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 6, 20, 16);
    outer->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    outer->addLayout(header);
    m_row = header;
    // Stays empty in the wide form; placeParts moves the actions here in the narrow one.
    m_below = new QHBoxLayout;
    m_below->setSpacing(8);
    outer->addLayout(m_below);
    auto* identity = new QHBoxLayout;
    identity->setSpacing(16);
    m_identity = identity;
    m_tile = new SessionTile(this);
    identity->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_titleLabel = plain(this, QStringLiteral("attendance.session.title"));
    QFont titleFont = m_titleLabel->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setWeight(QFont::DemiBold);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setWordWrap(true);
    texts->addWidget(m_titleLabel);
    // The chips go on as many lines as the column's width asks.
    auto* chipsBox = new QWidget(this);
    auto* chips = new FlowLayout(8, 4, chipsBox);
    chips->setContentsMargins(0, 0, 0, 0);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    QFont captionMedium = caption;
    captionMedium.setWeight(QFont::Medium);
    m_courseChip = chipLabel(chipsBox, QStringLiteral("attendance.session.course"));
    m_courseChip->setFont(captionMedium);
    m_courseChip->setStyleSheet(QStringLiteral("background: palette(alternate-base); border: 0.5px solid palette(mid); "
                                               "border-radius: 8px; padding: 3px 8px;"));
    m_dateLabel = chipLabel(chipsBox, QStringLiteral("attendance.session.date"));
    m_dateLabel->setFont(caption);
    setTextColour(m_dateLabel, Colours::secondary(palette()));
    m_examChip = plain(chipsBox, QStringLiteral("attendance.session.exam"));
    m_examChip->setText(QStringLiteral("Examen"));
    m_examChip->setFont(captionMedium);
    // The style sheet needs the colour in parts to give the background its own alpha: 38 out of
    // 255, about 15 %, behind text in the full orange.
    const QColor orange = Colours::named(Colours::Named::Orange, palette());
    m_examChip->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2, %3, %4, 38); border-radius: 8px; "
                                             "padding: 3px 8px;")
                                  .arg(orange.name())
                                  .arg(orange.red())
                                  .arg(orange.green())
                                  .arg(orange.blue()));
    m_localBadge = new LocalOnlyBadge(PillSize::Regular, chipsBox);
    TestId::set(m_localBadge, QStringLiteral("attendance.session.local-only"));
    for (QLabel* chip : { m_courseChip, m_dateLabel, m_examChip, m_localBadge }) {
        chips->addWidget(chip);
    }
    texts->addWidget(chipsBox);
    identity->addLayout(texts, 1);
    header->addLayout(identity, 1);

    auto* actionsBox = new QWidget(this);
    m_actionsBox = actionsBox;
    auto* actions = new QVBoxLayout(actionsBox);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    // Shared recipe for the four session buttons. It captures the constructor's locals by
    // reference, so it must not be kept beyond the constructor. Which buttons show is settled
    // later by setActionsShown.
    auto action = [&](const QString& title,
                      const QString& symbol,
                      const QString& id,
                      const QString& help,
                      std::optional<Colours::Named> hover) {
        auto* button = new HoverRevealButton(title, symbol, actionsBox);
        TestId::set(button, id);
        button->setToolTip(help);
        if (hover) {
            setTextColour(button, Colours::named(*hover, palette()));
        }
        actions->addWidget(button, 0, Qt::AlignRight);
        return button;
    };
    m_edit = action(QStringLiteral("Modifier"),
        QStringLiteral("pencil"),
        QStringLiteral("attendance.session.edit"),
        QStringLiteral("Modifier la séance"),
        std::nullopt);
    connect(m_edit, &QAbstractButton::clicked, this, &SessionDetailHeader::editRequested);
    m_delete = action(QStringLiteral("Supprimer"),
        QStringLiteral("trash"),
        QStringLiteral("attendance.session.delete"),
        QStringLiteral("Supprimer la séance"),
        Colours::Named::Red);
    connect(m_delete, &QAbstractButton::clicked, this, &SessionDetailHeader::deleteRequested);
    m_confirm = action(QStringLiteral("Confirmer"),
        QStringLiteral("checkmark.circle"),
        QStringLiteral("attendance.session.confirm"),
        QStringLiteral("Confirmer la liste de présence"),
        Colours::Named::Green);
    connect(m_confirm, &QAbstractButton::clicked, this, &SessionDetailHeader::confirmRequested);
    m_unlock = action(QStringLiteral("Déverrouiller"),
        QStringLiteral("lock.fill"),
        QStringLiteral("attendance.session.unlock"),
        QStringLiteral("Liste confirmée, en lecture seule — la déverrouiller pour modifier les présences"),
        std::nullopt);
    connect(m_unlock, &QAbstractButton::clicked, this, &SessionDetailHeader::unlockRequested);
    auto* prefs = new QToolButton(actionsBox);
    TestId::set(prefs, QStringLiteral("attendance.session.prefs"));
    prefs->setAutoRaise(true);
    prefs->setIcon(Icons::drawn(QStringLiteral("gearshape"), Colours::secondary(palette())));
    prefs->setToolTip(QStringLiteral("Préférences"));
    ClickableCursor::apply(prefs);
    // Goes through the application's notifications rather than a signal, so the owner of the
    // header has nothing to connect for it.
    connect(prefs, &QToolButton::clicked, this, []() { AppNotifications::shared().post("quillbrookOpenSettings"); });
    actions->addWidget(prefs, 0, Qt::AlignRight);
    // The first placement is the wide one and has to agree with m_narrow starting as false,
    // because followWidth moves the parts only when that flag changes.
    header->addWidget(actionsBox, 0, Qt::AlignTop);
}

void SessionDetailHeader::setSession(
    const AttendanceSession& session, const QString& courseName, bool future, bool localOnly)
{
    // The order of the tests sets the priority: future, then confirmed, then exam. A confirmed
    // exam is therefore green, and still recognisable by its symbol, which depends on isExam
    // alone.
    QColor tile;
    if (future) {
        tile = Colours::withOpacity(Colours::secondary(palette()), 0.25);
    } else if (session.isConfirmed) {
        tile = Colours::named(Colours::Named::Green, palette());
    } else if (session.isExam) {
        tile = Colours::named(Colours::Named::Orange, palette());
    } else {
        tile = Colours::withOpacity(Colours::named(Colours::Named::Orange, palette()), 0.6);
    }
    // The member is a plain QWidget because the tile class is local to this source; the cast holds
    // as long as the constructor is the one place that assigns it.
    static_cast<SessionTile*>(m_tile)->setLook(
        tile, session.isExam ? QStringLiteral("pencil.and.list.clipboard") : QStringLiteral("calendar"));
    // Without a label the short date serves as title; the chip below still gives the long form.
    m_titleLabel->setText(
        session.label.isEmpty() ? Dates::formattedDate(session.date, Dates::Style::Short) : session.label);
    m_courseChip->setText(courseName);
    m_dateLabel->setText(Dates::formattedDate(session.date, Dates::Style::Long));
    m_examChip->setVisible(session.isExam);
    m_localBadge->setVisible(localOnly);
}

void SessionDetailHeader::setActionsShown(bool edit, bool remove, bool confirm, bool unlock)
{
    m_edit->setVisible(edit);
    m_delete->setVisible(remove);
    m_confirm->setVisible(confirm);
    m_unlock->setVisible(unlock);
    // Showing or hiding a button can change the width of the actions' column, and so the
    // threshold, without any resize event.
    followWidth();
}

void SessionDetailHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followWidth();
}

// Beside the texts, the actions leave them room for a title of a usual length; below
// it, they go under the texts in a row and the tile shrinks.
void SessionDetailHeader::followWidth()
{
    constexpr int textRoom = 200;
    const QMargins margins = layout()->contentsMargins();
    // Adds up the wide form, even while the narrow one is shown. With actions 110 wide: 20 + 64 +
    // 16 + 200 + 16 + 110 + 20 = 446, so a width of 445 is narrow and 446 is wide. Measuring the
    // shrunken tile or spacing instead would give each form its own threshold, and the header
    // could flip back and forth near it.
    const int wide = margins.left() + wideTile + 16 + textRoom + m_row->spacing() + columnWidth(*m_actionsBox->layout())
        + margins.right();
    const bool narrow = width() < wide;
    // Acts on a flip alone: placeParts adds a stretch to the lower row each time it goes narrow,
    // and repeated calls would pile them up.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        placeParts();
    }
}

void SessionDetailHeader::placeParts()
{
    const int side = m_narrow ? narrowTile : wideTile;
    m_tile->setFixedSize(side, side);
    m_identity->setSpacing(m_narrow ? 10 : 16);
    // The constructor gave the box a QVBoxLayout, which is a QBoxLayout; turning its direction
    // keeps the buttons and their order.
    auto* actions = static_cast<QBoxLayout*>(m_actionsBox->layout());
    actions->setDirection(m_narrow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (m_narrow) {
        // The box leaves its old layout before joining the other; the stretch then holds the
        // buttons to the left.
        m_row->removeWidget(m_actionsBox);
        m_below->addWidget(m_actionsBox);
        m_below->addStretch(1);
    } else {
        // Empties the lower row of both the box's item and the stretch. Deleting a layout item
        // does not delete its widget, so the box is still there to go back into the upper row.
        while (QLayoutItem* item = m_below->takeAt(0)) {
            delete item;
        }
        m_row->addWidget(m_actionsBox, 0, Qt::AlignTop);
    }
}
