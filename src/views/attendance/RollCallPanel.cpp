/*
 * Shows one student of the roll call with the arrows, the status buttons and, when nothing can be
 * marked, the status as text. The panel keeps no position and writes no status: clicks leave as
 * moveRequested() and statusChosen(), and the result comes back through showStudent(). setScale()
 * resizes what the constructor built and finds some of it by its place in the layouts, so the
 * order of insertion there matters. The scale is kept in m_scale because showStudent() needs it
 * again for the parts whose size depends on the student.
 */
#include "views/attendance/RollCallPanel.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/common/NumberTexts.h"
#include "views/attendance/AttendanceStatusStyle.h"
#include "views/attendance/RollCallLabels.h"
#include "views/attendance/RollCallWidgets.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/TestId.h"

using namespace RollCallLabels;

RollCallPanel::RollCallPanel(QWidget* parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    // This stretch is item 0 of the layout and the identity row added next is item 1, the index
    // that setScale() and identityArea() use.
    m_layout->addStretch();

    auto* identity = new QHBoxLayout;
    identity->setSpacing(0);
    auto arrow = [this](const QString& symbol, const QString& id, const QString& help) {
        auto* button = new QToolButton(this);
        TestId::set(button, id);
        button->setAutoRaise(true);
        // Keeps a click on an arrow from moving the keyboard focus to it.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(Icons::drawn(symbol, Colours::secondary(button->palette())));
        button->setToolTip(help);
        ClickableCursor::apply(button);
        return button;
    };
    m_previous = arrow(QStringLiteral("arrowtriangle.left.fill"),
        QStringLiteral("attendance.check.previous"),
        QStringLiteral("Étudiant précédent (←)"));
    m_next = arrow(QStringLiteral("arrowtriangle.right.fill"),
        QStringLiteral("attendance.check.next"),
        QStringLiteral("Étudiant suivant (→)"));
    connect(m_previous, &QToolButton::clicked, this, [this]() { Q_EMIT moveRequested(-1); });
    connect(m_next, &QToolButton::clicked, this, [this]() { Q_EMIT moveRequested(+1); });
    m_portrait = new RollCallPortrait(this);
    // The row's items are, from 0: stretch, previous arrow, gap, portrait, gap, next arrow,
    // stretch. setScale() resizes the gaps as items 2 and 4, so an item inserted before them would
    // break it.
    identity->addStretch();
    identity->addWidget(m_previous, 0, Qt::AlignVCenter);
    identity->addSpacing(14);
    identity->addWidget(m_portrait, 0, Qt::AlignCenter);
    identity->addSpacing(14);
    identity->addWidget(m_next, 0, Qt::AlignVCenter);
    identity->addStretch();
    m_layout->addLayout(identity);

    m_name = plain(this, QStringLiteral("attendance.check.name"));
    m_name->setWordWrap(true);
    m_name->setContentsMargins(12, 12, 12, 0);
    m_layout->addWidget(m_name);
    m_counter = plain(this, QStringLiteral("attendance.check.counter"));
    setSecondary(m_counter);
    m_layout->addWidget(m_counter);

    m_buttonsRow = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttonsRow);
    buttons->setContentsMargins(0, 18, 0, 0);
    buttons->addStretch();
    for (AttendanceStatus status : AttendanceStatusStyle::order()) {
        auto* button = new StatusKeyButton(status, m_buttonsRow);
        // The status is captured by value because the loop variable is gone by the time the button
        // is clicked.
        connect(button, &StatusKeyButton::clicked, this, [this, status]() { Q_EMIT statusChosen(status); });
        buttons->addWidget(button, 0, Qt::AlignTop);
        m_buttons.append(button);
    }
    buttons->addStretch();
    m_layout->addWidget(m_buttonsRow);
    m_readOnlyRow = new QWidget(this);
    auto* readOnly = new QHBoxLayout(m_readOnlyRow);
    readOnly->setContentsMargins(0, 18, 0, 0);
    readOnly->setSpacing(6);
    m_readOnlySymbol = new QLabel(m_readOnlyRow);
    m_readOnly = plain(m_readOnlyRow);
    readOnly->addStretch();
    readOnly->addWidget(m_readOnlySymbol, 0, Qt::AlignVCenter);
    readOnly->addWidget(m_readOnly, 0, Qt::AlignVCenter);
    readOnly->addStretch();
    m_layout->addWidget(m_readOnlyRow);
    m_notTaken = plain(this, QStringLiteral("attendance.check.not-taken"));
    m_notTaken->setText(QStringLiteral("Présences non relevées"));
    m_notTaken->setContentsMargins(0, 18, 0, 0);
    setSecondary(m_notTaken);
    m_layout->addWidget(m_notTaken);
    m_errorLabel = plain(this, QStringLiteral("attendance.check.error"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(8, 10, 8, 0);
    {
        QPalette palette = m_errorLabel->palette();
        // The red is taken from the palette once, here, and stays as it is afterwards.
        palette.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, palette));
        m_errorLabel->setPalette(palette);
    }
    m_layout->addWidget(m_errorLabel);
    m_layout->addStretch();
}

void RollCallPanel::setScale(double scale)
{
    m_scale = scale;
    const double s = m_scale;
    // Only the part of the scale above 1 counts here, so spacing grows faster than text in a large
    // window and simply shrinks in proportion in a small one. At 1.5 the space between buttons is
    // 16 × 1.5 + 28 × 0.5 = 38; at 0.8 it is 12.8, rounded to 13.
    const double d = std::max(s - 1.0, 0.0);
    m_portrait->setScale(s);
    for (StatusKeyButton* button : m_buttons) {
        button->setScale(s);
    }
    if (auto* row = qobject_cast<QHBoxLayout*>(m_buttonsRow->layout())) {
        row->setSpacing(int(std::lround(16 * s + 28 * d)));
        row->setContentsMargins(0, int(std::lround(18 * s + 26 * d)), 0, 0);
    }
    // The same top margin as the button row's, 40 at a scale of 1.5, so whichever of the three
    // status rows is visible starts at the same distance below the counter.
    const int statusTop = int(std::lround(18 * s + 26 * d));
    m_readOnlyRow->layout()->setContentsMargins(0, statusTop, 0, 0);
    m_notTaken->setContentsMargins(0, statusTop, 0, 0);
    m_layout->setContentsMargins(int(16 * s), int(16 * s), int(16 * s), int(16 * s));
    setPixelFont(m_name, 22 * s, QFont::DemiBold);
    m_name->setContentsMargins(int(12 * s), int(12 * s), int(12 * s), 0);
    setPixelFont(m_counter, 11 * s);
    m_counter->setContentsMargins(0, int(4 * s), 0, 0);
    setPixelFont(m_readOnly, 15 * s, QFont::DemiBold);
    setPixelFont(m_notTaken, 15 * s, QFont::DemiBold);
    setPixelFont(m_errorLabel, 12 * s);
    const QSize arrowSize(int(24 * s), int(36 * s));
    for (QToolButton* arrow : { m_previous, m_next }) {
        arrow->setFixedSize(arrowSize);
        arrow->setIconSize(QSize(int(13 * s), int(13 * s)));
    }
    if (auto* identity = qobject_cast<QHBoxLayout*>(m_layout->itemAt(1)->layout())) {
        const int gap = int(std::lround(14 * s + 10 * d));
        identity->itemAt(2)->spacerItem()->changeSize(gap, 0);
        identity->itemAt(4)->spacerItem()->changeSize(gap, 0);
        // A spacer's changeSize() has no effect on the layout until it is invalidated.
        identity->invalidate();
    }
}

// Applies pending layout changes at once instead of at the next pass of the event loop, so that
// geometry can be read right after a change. The button row goes first, as the outer layout
// depends on its size.
void RollCallPanel::activateLayouts()
{
    m_buttonsRow->layout()->activate();
    m_layout->activate();
}

// Spans the portrait row, the name and the counter over the panel's full width. It reads the
// geometry of the last layout pass, so after a change of text or scale activateLayouts() has to
// run first.
QRect RollCallPanel::identityArea() const
{
    QRect area = m_layout->itemAt(1)->geometry();
    area = area.united(m_name->geometry()).united(m_counter->geometry());
    return QRect(0, area.top(), width(), area.height());
}

void RollCallPanel::showStudent(const Student& student, const Shown& shown)
{
    m_portrait->setStudent(student.initials(), student.photoPath);
    m_portrait->setFlash(shown.flash);
    m_name->setText(student.displayName());
    // The index counts from 0 and the display from 1: index 4 of 20 reads "5 sur 20".
    m_counter->setText(
        NumberTexts::integer(shown.index + 1) + QStringLiteral(" sur ") + NumberTexts::integer(shown.count));
    // Only the previous arrow is ever disabled. The next one stays active on the last student,
    // where RollCallFlow::move() leads to the summary.
    m_previous->setEnabled(shown.index > 0);
    const bool marking = shown.marking;
    const AttendanceStatus current = shown.current;
    // Exactly one of the three rows is visible: the buttons when marking, otherwise the status
    // text if there is any status, otherwise the notice that attendance was not taken.
    m_buttonsRow->setVisible(marking);
    m_readOnlyRow->setVisible(!marking && shown.anyStatus);
    m_notTaken->setVisible(!marking && !shown.anyStatus);
    for (StatusKeyButton* button : m_buttons) {
        const AttendanceStatus status = button->status();
        // The label depends on the student as well as the status, so the text, the width and the
        // tooltip are renewed for every student shown.
        const QString text = label(status, student);
        button->setText(text);
        button->setScale(m_scale); // its width follows the label
        button->setCurrent(status == current);
        button->setToolTip(PlainToolTip::from(text + QStringLiteral(" — touche ")
            + QString(AttendanceStatusStyle::key(status).toUpper())
            + (status == current ? QStringLiteral(" (statut actuel)") : QString())));
        // The identifier carries the student and the status, so it changes with the student shown;
        // the read-only label uses the same one without the status suffix.
        TestId::set(button,
            TestId::id({ QStringLiteral("attendance.check.status"), student.id }) + QLatin1Char(':')
                + enumText(status));
    }
    TestId::set(m_readOnly, { QStringLiteral("attendance.check.status"), student.id });
    m_readOnly->setText(label(current, student));
    {
        QPalette palette = m_readOnly->palette();
        const QColor colour = AttendanceStatusStyle::colour(current, palette);
        palette.setColor(QPalette::WindowText, colour);
        m_readOnly->setPalette(palette);
        // The symbol is drawn here and not in setScale(), so it takes on a new scale at the next
        // showStudent().
        const int side = int(std::lround(15 * m_scale));
        // Passing the device pixel ratio keeps the symbol sharp on high-density screens.
        m_readOnlySymbol->setPixmap(Icons::drawn(AttendanceStatusStyle::symbol(current), colour)
                                        .pixmap(QSize(side, side), devicePixelRatioF()));
        m_readOnlyRow->setAccessibleName(m_readOnly->text());
    }
    m_errorLabel->setText(shown.error);
    // A hidden label takes no room in the layout, so without an error the space below the status
    // closes up.
    m_errorLabel->setVisible(!shown.error.isEmpty());
}
