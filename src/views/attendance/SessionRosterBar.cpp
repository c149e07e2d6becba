#include "views/attendance/SessionRosterBar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

SessionRosterBar::SessionRosterBar(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::AlternateBase));
        setPalette(palette);
    }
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
    connect(m_listMode, &QToolButton::clicked, this, [this]() { Q_EMIT gridModeRequested(false); });
    connect(m_gridMode, &QToolButton::clicked, this, [this]() { Q_EMIT gridModeRequested(true); });
    statsRow->addWidget(modes);
}

void SessionRosterBar::setGridMode(bool grid)
{
    m_listMode->setChecked(!grid);
    m_gridMode->setChecked(grid);
}

void SessionRosterBar::setRollCallShown(bool shown)
{
    m_checkButton->setVisible(shown);
}
