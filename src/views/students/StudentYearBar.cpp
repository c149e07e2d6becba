/*
 * Builds the year bar once from its inputs and turns it from a row into a column when it gets too
 * narrow. Nothing here changes the contents afterwards: a chosen year or a click on the activation
 * button only leaves as a signal, and the tick stays where the inputs put it. A new state
 * therefore needs a new bar.
 */
#include "views/students/StudentYearBar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

#include "views/students/StudentRecordStyle.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

QString StudentYearBar::itemText(const AcademicYear& year)
{
    return year.isActive ? year.label + QStringLiteral(" (active)") : year.label;
}

StudentYearBar::StudentYearBar(const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_row = row;
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    m_menuButton = TestId::set(new QToolButton(this), QStringLiteral("students.detail.year"));
    m_menuButton->setText(inputs.label);
    m_menuButton->setIcon(Icons::icon(QStringLiteral("calendar")));
    m_menuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setToolTip(QStringLiteral("Filtrer les onglets Présences et Cotations par année"));
    m_menuButton->setProperty("chevron", inputs.years.size() >= 2);
    // With no year or a single one there is nothing to choose between, so the menu arrow is taken
    // away; the menu itself is still attached.
    if (inputs.years.size() < 2) {
        m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    }
    auto* menu = new QMenu(m_menuButton);
    for (const AcademicYear& year : inputs.years) {
        QAction* item = menu->addAction(itemText(year));
        item->setObjectName(TestId::id({ QStringLiteral("students.detail.year-item"), year.id }));
        // An empty shownYearId equals no id, so no item is ticked then.
        if (inputs.shownYearId == year.id) {
            item->setIcon(Icons::icon(QStringLiteral("checkmark")));
            item->setCheckable(true);
            item->setChecked(true);
        }
        // The id is copied for the lambda, since `year` refers to the caller's inputs, which need
        // not live as long as the menu.
        const QString id = year.id;
        connect(item, &QAction::triggered, this, [this, id]() { Q_EMIT yearChosen(id); });
    }
    m_menuButton->setMenu(menu);
    row->addWidget(m_menuButton, 0, Qt::AlignLeft);
    row->addStretch(1);
    if (inputs.offerPath) {
        auto* activate = TestId::set(new QToolButton(this), QStringLiteral("students.detail.pae-activate"));
        activate->setText(QStringLiteral("Activer un PAE"));
        activate->setIcon(Icons::icon(QStringLiteral("arrow.triangle.branch")));
        activate->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        activate->setToolTip(QStringLiteral("Activer un parcours annuel (PAE) pour ") + inputs.label
            + QStringLiteral(", puis choisir ses cours"));
        connect(activate, &QToolButton::clicked, this, &StudentYearBar::activatePathRequested);
        row->addWidget(activate, 0, Qt::AlignLeft);
    }
    if (inputs.picked) {
        const QColor orange = Colours::named(Colours::Named::Orange, palette());
        QWidget* badge = StudentRecordStyle::pill(QStringLiteral("Vue historique"), orange, 0.10, this);
        badge->setObjectName(QStringLiteral("students.detail.historical-badge"));
        row->addWidget(badge, 0, Qt::AlignLeft);
    }
}

// Adds up the width that one line needs and compares it with the bar's. With margins of 12 + 12,
// widgets of 150, 120 and 100 and two gaps of 8, the line needs 410: a bar of 409 stacks them, one
// of 410 keeps them side by side. The sum does not depend on the current direction, so a given
// width leads to the same answer from either.
void StudentYearBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QMargins margins = m_row->contentsMargins();
    int line = margins.left() + margins.right();
    int shown = 0;
    for (int i = 0; i < m_row->count(); ++i) {
        QWidget* widget = m_row->itemAt(i)->widget();
        // The stretch has no widget and is passed over. isHidden tells only whether the widget
        // itself was hidden, so the sum is also right before the bar is on screen.
        if (widget && !widget->isHidden()) {
            line += widget->sizeHint().width();
            ++shown;
        }
    }
    line += std::max(0, shown - 1) * m_row->spacing();
    const QBoxLayout::Direction direction = line > width() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_row->direction() != direction) {
        m_row->setDirection(direction);
    }
}
