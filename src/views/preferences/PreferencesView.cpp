/*
 * Shows the settings window: a sidebar of pane buttons beside a title row and a stack of pages.
 * The constructor adds an empty holder for each pane, then builds the panes into them. The stored
 * tab number decides what is shown: a click writes it to Settings, and showStoredPane reads it
 * back to set the page, the checked button and the titles. One number serves as stored value,
 * button id, page index and index in kPanes, so these must stay in step. Failures reported by the
 * panes end in a single alert.
 */
#include "views/preferences/PreferencesView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "services/auth/AuthenticationService.h"
#include "views/preferences/AdvancedPane.h"
#include "views/preferences/BackupsPane.h"
#include "views/preferences/DisplayPane.h"
#include "views/preferences/InstitutionPane.h"
#include "views/preferences/PreferencesForm.h"
#include "views/preferences/TransferPane.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int kTileSize = 22;

// The title is decoded as UTF-8 and may hold accents; the symbol is decoded as Latin-1, so it
// should stay plain ASCII.
struct PaneEntry
{
    PreferencesPane pane;
    const char* title; // UTF-8
    const char* symbol;
};

// The position of an entry must equal the numeric value of its pane, because title and symbol
// index the table with the enum. It is also the number kept in the settings: reordering the
// entries would make a stored 2 open something other than the backups.
constexpr PaneEntry kPanes[] = {
    { PreferencesPane::institution, "Mon institution", "building.2.fill" },
    { PreferencesPane::display, "Affichage", "paintbrush.fill" },
    { PreferencesPane::backups, "Sauvegardes", "externaldrive.fill" },
    { PreferencesPane::transfer, "Import / Export", "arrow.up.arrow.down" },
    { PreferencesPane::sync, "Synchronisation", "arrow.triangle.2.circlepath" },
    { PreferencesPane::advanced, "Avancé", "gearshape.2.fill" },
};

// The grey rounded tile drawn before each pane's title, its symbol in white.
QIcon paneTile(const QString& symbol, qreal devicePixelRatio)
{
    // The pixmap is sized in device pixels while the drawing below stays in units of 22: at a
    // ratio of 2 it is 44 by 44 pixels. The ratio has to be set before the painter opens, so that
    // the painter scales accordingly.
    QPixmap pixmap(QSize(kTileSize, kTileSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, kTileSize);
    gradient.setColorAt(0, QColor::fromRgbF(0.62f, 0.62f, 0.62f));
    gradient.setColorAt(1, QColor::fromRgbF(0.48f, 0.48f, 0.48f));
    QPainterPath tile;
    const qreal radius = 0.24 * kTileSize;
    tile.addRoundedRect(QRectF(0, 0, kTileSize, kTileSize), radius, radius);
    painter.fillPath(tile, gradient);
    const int glyph = kTileSize / 2;
    // Integer division: the glyph is 11 wide and the offset (22 - 11) / 2 = 5, which leaves 5
    // units before it and 6 after.
    const int offset = (kTileSize - glyph) / 2;
    Icons::drawn(symbol, Qt::white).paint(&painter, QRect(offset, offset, glyph, glyph));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

namespace PreferencesPanes {

const QList<PreferencesPane>& all()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<PreferencesPane> panes = [] {
        QList<PreferencesPane> list;
        for (const PaneEntry& entry : kPanes) {
            list.append(entry.pane);
        }
        return list;
    }();
    return panes;
}

std::optional<PreferencesPane> fromRawValue(qint64 raw)
{
    // The stored number may be anything, so it is checked at its full 64-bit width before it
    // indexes the table. With six entries, 0 to 5 pass, while -1 and 6 give no pane.
    if (raw < 0 || raw >= static_cast<qint64>(std::size(kPanes))) {
        return std::nullopt;
    }
    return kPanes[raw].pane;
}

// There is no range check here: the pane must be one listed in kPanes. Numbers from outside go
// through fromRawValue first.
QString title(PreferencesPane pane)
{
    return QString::fromUtf8(kPanes[static_cast<int>(pane)].title);
}

QString symbol(PreferencesPane pane)
{
    return QString::fromLatin1(kPanes[static_cast<int>(pane)].symbol);
}

} // namespace PreferencesPanes

// The panes receive the completed copy, so they find the default file panels and folder already
// filled in. `settings` has to be non-null, as it is connected to and read before the constructor
// ends.
PreferencesView::PreferencesView(const PreferencesServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services.completed())
{
    TestId::set(this, QStringLiteral("prefs.window"));
    setMinimumSize(720, 460);
    setMaximumHeight(maximumContentHeight);
    resize(820, 640);
    // Created before the panes, whose failure signals lead to it.
    m_alert = new FailureAlert(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = TestId::set(new QWidget(this), QStringLiteral("prefs.sidebar"));
    m_sidebar->setFixedWidth(sidebarWidth);
    m_sidebar->setAutoFillBackground(true);
    m_sidebar->setBackgroundRole(QPalette::AlternateBase);
    buildSidebar(m_sidebar);
    row->addWidget(m_sidebar);

    auto* detail = new QWidget(this);
    auto* detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(20, 12, 20, 16);
    detailColumn->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    m_sidebarToggle = TestId::set(new QToolButton(detail), QStringLiteral("prefs.toolbar.sidebar-toggle"));
    m_sidebarToggle->setIcon(Icons::icon(QStringLiteral("sidebar.left")));
    m_sidebarToggle->setAutoRaise(true);
    m_sidebarToggle->setToolTip(QStringLiteral("Masquer la barre latérale"));
    connect(m_sidebarToggle, &QToolButton::clicked, this, &PreferencesView::toggleSidebar);
    titleRow->addWidget(m_sidebarToggle);
    m_paneTitle = TestId::set(new QLabel(detail), QStringLiteral("prefs.title"));
    m_paneTitle->setTextFormat(Qt::PlainText);
    QFont titleFont = m_paneTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setWeight(QFont::DemiBold);
    m_paneTitle->setFont(titleFont);
    titleRow->addWidget(m_paneTitle, 1);
    detailColumn->addLayout(titleRow);

    m_panes = new QStackedWidget(detail);
    // Pages are added in table order, so that a pane's number is also its index in the stack,
    // which showStoredPane relies on.
    for (PreferencesPane pane : PreferencesPanes::all()) {
        // Each page is a scrolling holder of its pane.
        auto* holder = new QWidget;
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        m_pages.insert(static_cast<int>(pane), holder);
        m_panes->addWidget(holder);
    }
    detailColumn->addWidget(m_panes, 1);
    row->addWidget(detail, 1);

    // This needs the holders from the loop above, since ensurePane looks its page up in m_pages.
    for (PreferencesPane pane : PreferencesPanes::all()) {
        ensurePane(pane);
    }
    // The selected tab can also be changed elsewhere through the settings, and the window then
    // follows. The first display comes last because it needs the buttons, the title label and the
    // pages.
    connect(m_services.settings, &Settings::changed, this, &PreferencesView::onSettingChanged);
    showStoredPane();
}

void PreferencesView::buildSidebar(QWidget* column)
{
    auto* list = new QVBoxLayout(column);
    list->setContentsMargins(10, 12, 10, 12);
    list->setSpacing(2);
    m_paneButtons = new QButtonGroup(this);
    m_paneButtons->setExclusive(true);
    for (PreferencesPane pane : PreferencesPanes::all()) {
        const int raw = static_cast<int>(pane);
        auto* button = TestId::set(new QToolButton(column), { QStringLiteral("prefs.sidebar"), QString::number(raw) });
        button->setText(PreferencesPanes::title(pane));
        button->setIcon(paneTile(PreferencesPanes::symbol(pane), devicePixelRatioF()));
        button->setIconSize(QSize(kTileSize, kTileSize));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // With the pane number as id, the group's signal carries exactly the value to store, and
        // showStoredPane can find the button again.
        m_paneButtons->addButton(button, raw);
        list->addWidget(button);
    }
    list->addStretch(1);
    // idClicked answers clicks but not setChecked, so checking a button in showStoredPane does not
    // write the setting again.
    connect(m_paneButtons, &QButtonGroup::idClicked, this, &PreferencesView::onPanePicked);
}

// Null as long as the pane has not been built. The typed accessors below pass that null on, and
// also give null when the page holds a widget of another class.
QWidget* PreferencesView::pane(PreferencesPane pane) const
{
    return m_built.value(static_cast<int>(pane), nullptr);
}

InstitutionPane* PreferencesView::institutionPane() const
{
    return qobject_cast<InstitutionPane*>(pane(PreferencesPane::institution));
}

DisplayPane* PreferencesView::displayPane() const
{
    return qobject_cast<DisplayPane*>(pane(PreferencesPane::display));
}

BackupsPane* PreferencesView::backupsPane() const
{
    return qobject_cast<BackupsPane*>(pane(PreferencesPane::backups));
}

AdvancedPane* PreferencesView::advancedPane() const
{
    return qobject_cast<AdvancedPane*>(pane(PreferencesPane::advanced));
}

// Without the `transfer` service the page holds the factory's widget or the placeholder sentence,
// so callers must expect null here.
TransferPane* PreferencesView::transferPane() const
{
    return qobject_cast<TransferPane*>(pane(PreferencesPane::transfer));
}

// Builds a pane on the first request and returns the same widget afterwards, so repeated calls add
// no second copy to the page.
QWidget* PreferencesView::ensurePane(PreferencesPane which)
{
    const int raw = static_cast<int>(which);
    if (QWidget* built = m_built.value(raw, nullptr)) {
        return built;
    }
    QWidget* holder = m_pages.value(raw);
    QWidget* content = buildPane(which);
    // The pane itself is recorded, not the scroll area around it; otherwise the casts in the typed
    // accessors would fail.
    m_built.insert(raw, content);
    holder->layout()->addWidget(PreferencesForm::scrolling(content, holder));
    return content;
}

// Returns a pane that ensurePane places in a scroll area. A case that breaks out of the switch
// goes on to the factory and, if that gives nothing, to the placeholder sentence.
QWidget* PreferencesView::buildPane(PreferencesPane which)
{
    switch (which) {
    case PreferencesPane::institution: {
        auto* pane = new InstitutionPane(m_services);
        connect(pane, &InstitutionPane::actionFailed, this, &PreferencesView::reportFailure);
        return pane;
    }
    case PreferencesPane::display:
        return new DisplayPane(m_services);
    case PreferencesPane::backups:
        return new BackupsPane(m_services);
    case PreferencesPane::advanced: {
        auto* pane = new AdvancedPane(m_services);
        connect(pane, &AdvancedPane::passwordChangeRequested, this, &PreferencesView::openPasswordChange);
        connect(pane, &AdvancedPane::actionFailed, this, &PreferencesView::reportFailure);
        // The flag may have been set before this pane existed, so the new pane is told at once.
        if (m_passwordChanged) {
            pane->markPasswordChanged();
        }
        return pane;
    }
    case PreferencesPane::transfer:
        if (m_services.transfer) {
            auto* pane = new TransferPane(m_services, *m_services.transfer);
            connect(pane, &TransferPane::actionFailed, this, &PreferencesView::reportFailure);
            // The sections other areas add to the pane (the rooms file).
            if (m_services.paneFactory) {
                // Here the factory supplies an extra section for the existing pane, which it gets
                // as parent; null means there is nothing to add. Further down the same call, with
                // a null parent, supplies the whole pane.
                if (QWidget* more = m_services.paneFactory(which, pane)) {
                    pane->addSection(more);
                }
            }
            return pane;
        }
        break;
    case PreferencesPane::sync:
        break;
    }
    if (m_services.paneFactory) {
        if (QWidget* given = m_services.paneFactory(which, nullptr)) {
            // A name the factory chose is kept; only an unnamed widget gets the standard
            // identifier.
            if (given->objectName().isEmpty()) {
                TestId::set(given, { QStringLiteral("prefs.pane"), QString::number(static_cast<int>(which)) });
            }
            return given;
        }
    }
    // Reached when there is no factory or it returned null, for instance for the synchronisation
    // pane.
    auto* later = TestId::set(new QWidget, { QStringLiteral("prefs.pane"), QString::number(static_cast<int>(which)) });
    auto* column = new QVBoxLayout(later);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel* sentence = PreferencesForm::secondary(QStringLiteral("La fonction « ") + PreferencesPanes::title(which)
            + QStringLiteral(" » arrive dans une prochaine version de Quillbrook."),
        later);
    sentence->setObjectName(TestId::id(
        { QStringLiteral("prefs.pane"), QString::number(static_cast<int>(which)), QStringLiteral("later") }));
    sentence->setWordWrap(true);
    column->addWidget(sentence);
    column->addStretch(1);
    return later;
}

void PreferencesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The setting is read again, so a window that was hidden comes back on the pane stored now.
    showStoredPane();
    // The keyboard starts on the pane shown, so that the arrows go on from it.
    if (QAbstractButton* shown = m_paneButtons->checkedButton()) {
        shown->setFocus(Qt::ActiveWindowFocusReason);
    }
    // The remembered folder and the logo are read again each time the window appears.
    if (BackupsPane* backups = backupsPane()) {
        backups->refreshPath();
    }
    if (InstitutionPane* institution = institutionPane()) {
        institution->loadLogoImage();
    }
    if (TransferPane* transfer = transferPane()) {
        transfer->refreshPath();
    }
}

void PreferencesView::showStoredPane()
{
    // A missing setting gives 0, the institution pane. A stored 9 is out of range and falls back
    // to the same pane, without the stored value being corrected.
    const qint64 stored = m_services.settings->intValue(QString::fromLatin1(selectedTabKey), 0);
    m_shown = PreferencesPanes::fromRawValue(stored).value_or(PreferencesPane::institution);
    const int raw = static_cast<int>(m_shown);
    ensurePane(m_shown);
    m_panes->setCurrentIndex(raw);
    if (QAbstractButton* button = m_paneButtons->button(raw)) {
        // The group is exclusive, so this also unchecks the button of the pane left.
        button->setChecked(true);
    }
    const QString title = PreferencesPanes::title(m_shown);
    m_paneTitle->setText(title);
    setWindowTitle(title);
}

void PreferencesView::onPanePicked(int raw)
{
    // The choice is stored first, because showStoredPane reads it back from the settings. The
    // direct call does not depend on a change signal; if one arrives too, the second pass sets the
    // same state.
    m_services.settings->setInt(QString::fromLatin1(selectedTabKey), raw);
    showStoredPane();
}

void PreferencesView::onSettingChanged(const QString& key)
{
    if (key == QLatin1String(selectedTabKey)) {
        showStoredPane();
    }
}

bool PreferencesView::sidebarShown() const
{
    // isHidden tells whether the sidebar itself was hidden. isVisible would also be false while
    // the window is not yet on screen.
    return !m_sidebar->isHidden();
}

void PreferencesView::toggleSidebar()
{
    // Read before the switch: a hidden sidebar is about to be shown, and the tooltip then names
    // the opposite action for the next click.
    const bool show = m_sidebar->isHidden();
    m_sidebar->setVisible(show);
    m_sidebarToggle->setToolTip(
        show ? QStringLiteral("Masquer la barre latérale") : QStringLiteral("Afficher la barre latérale"));
}

void PreferencesView::reportFailure(const QString& message)
{
    m_alert->setMessage(message);
}

void PreferencesView::markPasswordChanged()
{
    // Kept in the view as well, so that an advanced pane built later starts out marked; one that
    // already exists is updated directly.
    m_passwordChanged = true;
    if (AdvancedPane* advanced = advancedPane()) {
        advanced->markPasswordChanged();
    }
}

// The view only passes the request on to whoever is connected; markPasswordChanged is the way to
// tell it that the password has changed.
void PreferencesView::openPasswordChange()
{
    Q_EMIT passwordChangeRequested();
}
