#include "views/preferences/PreferencesView.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "services/auth/AuthenticationService.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int kSidebarWidth = 230;
constexpr int kTileSize = 22;

struct PaneEntry
{
    PreferencesPane pane;
    const char* title; // UTF-8
    const char* symbol;
};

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
    const int offset = (kTileSize - glyph) / 2;
    Icons::drawn(symbol, Qt::white).paint(&painter, QRect(offset, offset, glyph, glyph));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

namespace PreferencesPanes {

const QList<PreferencesPane>& all()
{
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
    if (raw < 0 || raw >= static_cast<qint64>(std::size(kPanes))) {
        return std::nullopt;
    }
    return kPanes[raw].pane;
}

QString title(PreferencesPane pane)
{
    return QString::fromUtf8(kPanes[static_cast<int>(pane)].title);
}

QString symbol(PreferencesPane pane)
{
    return QString::fromLatin1(kPanes[static_cast<int>(pane)].symbol);
}

} // namespace PreferencesPanes

const QList<PreferencesView::AutoLockChoice>& PreferencesView::autoLockChoices()
{
    static const QList<AutoLockChoice> choices = {
        { "1 minute", 60 },
        { "5 minutes", 300 },
        { "15 minutes", 900 },
        { "30 minutes", 1800 },
        { "1 heure", 3600 },
        { "Jamais", 0 },
    };
    return choices;
}

PreferencesView::PreferencesView(QWidget* parent)
    : PreferencesView(Settings::shared(), AuthenticationService::shared(), parent)
{
}

PreferencesView::PreferencesView(Settings& settings, AuthenticationService& auth, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_auth(auth)
{
    TestId::set(this, QStringLiteral("prefs.window"));
    setMinimumSize(720, 460);
    resize(820, 640);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = TestId::set(new QWidget(this), QStringLiteral("prefs.sidebar"));
    sidebar->setFixedWidth(kSidebarWidth);
    sidebar->setAutoFillBackground(true);
    sidebar->setBackgroundRole(QPalette::AlternateBase);
    buildSidebar(sidebar);
    row->addWidget(sidebar);

    auto* detail = new QWidget(this);
    auto* detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(20, 16, 20, 16);
    detailColumn->setSpacing(12);
    m_paneTitle = TestId::set(new QLabel(detail), QStringLiteral("prefs.title"));
    m_paneTitle->setTextFormat(Qt::PlainText);
    QFont titleFont = m_paneTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setWeight(QFont::DemiBold);
    m_paneTitle->setFont(titleFont);
    detailColumn->addWidget(m_paneTitle);

    m_panes = new QStackedWidget(detail);
    for (PreferencesPane pane : PreferencesPanes::all()) {
        QWidget* page = pane == PreferencesPane::advanced ? buildAdvancedPane() : new QWidget;
        if (pane != PreferencesPane::advanced) {
            TestId::set(page, { QStringLiteral("prefs.pane"), QString::number(static_cast<int>(pane)) });
        }
        m_panes->addWidget(page);
    }
    detailColumn->addWidget(m_panes, 1);
    row->addWidget(detail, 1);

    connect(&m_settings, &Settings::changed, this, &PreferencesView::onSettingChanged);
    showStoredPane();
    showStoredAutoLock();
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
        m_paneButtons->addButton(button, raw);
        list->addWidget(button);
    }
    list->addStretch(1);
    connect(m_paneButtons, &QButtonGroup::idClicked, this, &PreferencesView::onPanePicked);
}

QWidget* PreferencesView::buildAdvancedPane()
{
    auto* page = TestId::set(new QWidget, QStringLiteral("prefs.pane.5"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);

    auto* security = new QGroupBox(QStringLiteral("Sécurité"), page);
    auto* form = new QFormLayout(security);
    m_autoLock = TestId::set(new QComboBox(security), QStringLiteral("prefs.advanced.auto-lock"));
    for (const AutoLockChoice& choice : autoLockChoices()) {
        m_autoLock->addItem(QString::fromUtf8(choice.label), choice.seconds);
    }
    auto* autoLockLabel = new QLabel(QStringLiteral("Verrouillage automatique"), security);
    autoLockLabel->setBuddy(m_autoLock);
    form->addRow(autoLockLabel, m_autoLock);
    connect(m_autoLock, &QComboBox::currentIndexChanged, this, &PreferencesView::onAutoLockPicked);

    auto* caption = new QLabel(
        QStringLiteral("Durée d'inactivité avant que l'application se verrouille automatiquement."), security);
    caption->setWordWrap(true);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    QPalette secondary = caption->palette();
    secondary.setColor(QPalette::WindowText, Colours::secondary(secondary));
    caption->setPalette(secondary);
    form->addRow(caption);

    auto* passwordRow = new QHBoxLayout;
    auto* change = TestId::set(
        new QPushButton(QStringLiteral("Changer le mot de passe…"), security), QStringLiteral("prefs.advanced.change-password"));
    connect(change, &QPushButton::clicked, this, &PreferencesView::openPasswordChange);
    passwordRow->addWidget(change);
    // The green confirmation, shown once a change has been saved.
    m_passwordChangedMark = TestId::set(new QWidget(security), QStringLiteral("prefs.advanced.password-changed"));
    auto* markRow = new QHBoxLayout(m_passwordChangedMark);
    markRow->setContentsMargins(0, 0, 0, 0);
    markRow->setSpacing(4);
    const QColor green = Colours::named(Colours::Named::Green, palette());
    auto* markIcon = new QLabel(m_passwordChangedMark);
    markIcon->setPixmap(Icons::drawn(QStringLiteral("checkmark.circle.fill"), green).pixmap(14, 14));
    markRow->addWidget(markIcon);
    auto* markText = new QLabel(QStringLiteral("Mot de passe modifié"), m_passwordChangedMark);
    QPalette greenText = markText->palette();
    greenText.setColor(QPalette::WindowText, green);
    markText->setPalette(greenText);
    markRow->addWidget(markText);
    m_passwordChangedMark->setVisible(false);
    passwordRow->addWidget(m_passwordChangedMark);
    passwordRow->addStretch(1);
    form->addRow(passwordRow);

    column->addWidget(security);
    column->addStretch(1);
    return page;
}

void PreferencesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showStoredPane();
    showStoredAutoLock();
}

void PreferencesView::showStoredPane()
{
    const qint64 stored = m_settings.intValue(QString::fromLatin1(selectedTabKey), 0);
    m_shown = PreferencesPanes::fromRawValue(stored).value_or(PreferencesPane::institution);
    const int raw = static_cast<int>(m_shown);
    m_panes->setCurrentIndex(raw);
    if (QAbstractButton* button = m_paneButtons->button(raw)) {
        button->setChecked(true);
    }
    const QString title = PreferencesPanes::title(m_shown);
    m_paneTitle->setText(title);
    setWindowTitle(title);
}

void PreferencesView::onPanePicked(int raw)
{
    // The stored number changes only when the user picks a pane; showStoredPane
    // follows through the settings' change signal.
    m_settings.setInt(QString::fromLatin1(selectedTabKey), raw);
    showStoredPane();
}

void PreferencesView::showStoredAutoLock()
{
    const qint64 stored = m_settings.intValue(QString::fromLatin1(autoLockKey), defaultAutoLockSeconds);
    const int index = m_autoLock->findData(static_cast<int>(stored));
    m_applying = true;
    m_autoLock->setCurrentIndex(index);
    m_applying = false;
}

void PreferencesView::onAutoLockPicked(int index)
{
    if (m_applying || index < 0) {
        return;
    }
    const int seconds = m_autoLock->itemData(index).toInt();
    m_settings.setInt(QString::fromLatin1(autoLockKey), seconds);
    m_auth.setInactivityTimeout(seconds);
    if (m_auth.authState() == AuthState::unlocked) {
        m_auth.startInactivityTimer();
    }
}

void PreferencesView::onSettingChanged(const QString& key)
{
    if (key == QLatin1String(selectedTabKey)) {
        showStoredPane();
    } else if (key == QLatin1String(autoLockKey)) {
        showStoredAutoLock();
    }
}

void PreferencesView::markPasswordChanged()
{
    m_passwordChanged = true;
    m_passwordChangedMark->setVisible(true);
}

void PreferencesView::openPasswordChange()
{
    Q_EMIT passwordChangeRequested();
}
