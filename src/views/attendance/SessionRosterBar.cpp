/*
 * Lays out the roll-call button at the left and two checkable mode buttons at the right, and turns
 * clicks on them into signals. The mode has no field of its own: it lives in the checked states of
 * the two buttons. A click emits the mode asked for, while setGridMode changes the checked states
 * without emitting gridModeRequested. Toggles, setGridMode and palette changes all end in
 * showModes, which restyles both buttons from the strip's palette and their checked states.
 */
#include "views/attendance/SessionRosterBar.h"

#include <utility>

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

SessionRosterBar::SessionRosterBar(QWidget* parent)
    : QWidget(parent)
{
    auto* statsRow = new QHBoxLayout(this);
    statsRow->setContentsMargins(20, 10, 20, 10);
    statsRow->setSpacing(16);
    m_checkButton = new QPushButton(
        Icons::icon(QStringLiteral("person.fill.checkmark")), QStringLiteral("Contrôle interactif"), this);
    TestId::set(m_checkButton, QStringLiteral("attendance.session.check"));
    m_checkButton->setToolTip(
        QStringLiteral("Contrôler les présences étudiant par étudiant, au clavier ou à la souris"));
    connect(m_checkButton, &QPushButton::clicked, this, &SessionRosterBar::rollCallRequested);
    statsRow->addWidget(m_checkButton);
    statsRow->addStretch();
    auto* modes = new QWidget(this);
    TestId::set(modes, QStringLiteral("attendance.session.view-mode"));
    modes->setToolTip(QStringLiteral("Afficher les étudiants en liste ou en grille de portraits"));
    auto* modesRow = new QHBoxLayout(modes);
    modesRow->setContentsMargins(0, 0, 0, 0);
    modesRow->setSpacing(0);
    // A button group is exclusive by default, so checking one half unchecks the other. A click on
    // the half already checked leaves it checked but still emits clicked, so the same mode can be
    // requested twice in a row.
    auto* modeGroup = new QButtonGroup(modes);
    auto mode = [&](const QString& symbol, const QString& name, const QString& id) {
        auto* button = new QToolButton(modes);
        TestId::set(button, id);
        button->setIcon(Icons::icon(symbol));
        button->setToolTip(name);
        button->setCheckable(true);
        modeGroup->addButton(button);
        modesRow->addWidget(button);
        return button;
    };
    m_listMode = mode(
        QStringLiteral("list.bullet"), QStringLiteral("Liste"), QStringLiteral("attendance.session.view-mode.list"));
    m_gridMode = mode(QStringLiteral("square.grid.2x2"),
        QStringLiteral("Grille"),
        QStringLiteral("attendance.session.view-mode.grid"));
    // clicked comes from the user and not from setChecked, so setGridMode cannot send a request
    // back to whoever called it. toggled, connected below, fires in both cases and suits the
    // restyling.
    connect(m_listMode, &QToolButton::clicked, this, [this]() { Q_EMIT gridModeRequested(false); });
    connect(m_gridMode, &QToolButton::clicked, this, [this]() { Q_EMIT gridModeRequested(true); });
    for (QToolButton* button : { m_listMode, m_gridMode }) {
        connect(button, &QToolButton::toggled, this, &SessionRosterBar::showModes);
    }
    statsRow->addWidget(modes);
    // Neither half is checked yet, so both get the unchosen look until setGridMode or a click
    // picks one.
    showModes();
}

// The exclusive group refuses to uncheck its checked button directly. With the list checked,
// setGridMode(true) leaves the first call without effect, and the second checks the grid, which
// makes the group uncheck the list.
void SessionRosterBar::setGridMode(bool grid)
{
    m_listMode->setChecked(!grid);
    m_gridMode->setChecked(grid);
    showModes();
}

// The strip on the alternate ground of the theme in use, also after a change of theme.
void SessionRosterBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::AlternateBase));
}

void SessionRosterBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // showModes sets palettes on the two buttons and not on the strip, so it does not trigger this
    // branch again.
    if (event->type() == QEvent::PaletteChange) {
        showModes();
    }
}

// The chosen half in the accent colour with its symbol in the accent's text colour:
// the style alone draws a checked button darker than the other, which reads as the
// opposite choice on a dark theme.
void SessionRosterBar::showModes()
{
    // The colours come from the strip and not from the buttons, whose own palettes may still hold
    // the accent from an earlier call.
    const QPalette around = palette();
    const std::pair<QToolButton*, const char*> modes[]
        = { { m_listMode, "list.bullet" }, { m_gridMode, "square.grid.2x2" } };
    for (const auto& [button, symbol] : modes) {
        const bool chosen = button->isChecked();
        QPalette colours = around;
        if (chosen) {
            colours.setColor(QPalette::Button, around.color(QPalette::Highlight));
            colours.setColor(QPalette::ButtonText, around.color(QPalette::HighlightedText));
        }
        // An empty palette drops the button's own colours, so the unchosen half inherits those
        // around it again.
        button->setPalette(chosen ? colours : QPalette());
        // The accent as it is, not the style's lighter shade of it, so that the chosen half
        // and its symbol keep their contrast.
        button->setStyleSheet(chosen ? QStringLiteral("QToolButton { background: %1; border: 1px solid %1; "
                                                      "border-radius: 4px; padding: 3px; }")
                                           .arg(around.color(QPalette::Highlight).name())
                                     : QString());
        // The symbol is drawn in one fixed colour, so it has to be made anew whenever the choice
        // or the palette changes. This replaces the icon given in the constructor.
        button->setIcon(Icons::drawn(
            QString::fromLatin1(symbol), around.color(chosen ? QPalette::HighlightedText : QPalette::ButtonText)));
    }
}

// The stretch after the button keeps the mode choice at the right edge while the button is hidden.
void SessionRosterBar::setRollCallShown(bool shown)
{
    m_checkButton->setVisible(shown);
}
