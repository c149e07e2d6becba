/*
 * Builds a page of preference controls that write to the settings store as soon as they are used,
 * and that follow changes made elsewhere. A change signal from the store reaches onSettingChanged,
 * which either reloads the radios, check boxes and start-up list or rebuilds the group colour
 * wells. The wells are derived data: they come from the years, their group counts, the option
 * catalogue and a set of enrolled groups read asynchronously when the page is shown. While the
 * controls are being loaded from the store, m_applying keeps the check boxes from writing the same
 * values back.
 */
#include "views/preferences/DisplayPane.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "models/courses/Course.h"
#include "models/programme/BranchCatalog.h"
#include "models/programme/ClassGroupRules.h"
#include "platform/Settings.h"
#include "services/preferences/PreferenceKeys.h"
#include "services/preferences/PreferencesStore.h"
#include "services/programme/Branches.h"
#include "services/programme/YearService.h"
#include "views/preferences/PreferencesForm.h"
#include "views/style/Colours.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/TestId.h"

namespace {

// The title holds accented UTF-8 text and has to go through fromUtf8; raw is plain ASCII, the
// value written to the settings and compared again in showSettings.
struct ThemeChoice
{
    const char* title;
    const char* raw;
};

// The index in this array doubles as the button id in m_theme, so a click and a stored value can
// both be turned into an entry. Only raw is stored, so reordering the entries does not change what
// a saved setting means.
constexpr ThemeChoice kThemes[] = {
    { "Système", "system" },
    { "Clair", "light" },
    { "Sombre", "dark" },
};

// The switch has no default so that a compiler can warn when a course type is added without
// initials. A value outside the listed ones gives an empty string.
QString initials(CourseType type)
{
    switch (type) {
    case CourseType::Atelier:
        return QStringLiteral("AT");
    case CourseType::Technique:
        return QStringLiteral("TC");
    case CourseType::Theorique:
        return QStringLiteral("TH");
    }
    return QString();
}

// The outline is translucent black, so a very pale colour still has a visible edge.
QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(28, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.setBrush(colour);
    // The half-pixel inset centres the 1-pixel pen on the outermost pixels: the shape runs from
    // 0.5 to 27.5 across and 0.5 to 19.5 down in a 28 by 20 pixmap. Drawn from 0 to 28, half of
    // the outline would be cut off.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 27, 19), 4, 4);
    return QIcon(pixmap);
}

} // namespace

// The list is built at the first call and lives until the program ends, so callers may keep the
// reference. The raw values are what the start-up setting stores: renaming one leaves existing
// settings without a match in the combo box.
const QList<DisplayPane::StartupChoice>& DisplayPane::startupChoices()
{
    static const QList<StartupChoice> choices = {
        { "Tableau de bord", "dashboard" },
        { "Étudiants", "students" },
        { "Enseignants", "teachers" },
        { "Unités d'enseignement", "teachingUnits" },
        { "Cours", "courses" },
        { "Horaires", "mySchedule" },
        { "Locaux", "rooms" },
        { "Présences", "attendance" },
        { "Évaluations", "grades" },
        { "Alertes", "alerts" },
        { "Rapports", "reminders" },
    };
    return choices;
}

QString DisplayPane::courseIconCaption()
{
    QStringList entries;
    // The caption is generated from the enum table and initials(), so the legend cannot drift from
    // the initials defined above. The atelier type, for instance, gives "AT (" followed by its
    // label and ")".
    for (const auto& [type, raw] : EnumTexts<CourseType>::all()) {
        Q_UNUSED(raw);
        entries.append(initials(type) + QStringLiteral(" (") + label(type) + QLatin1Char(')'));
    }
    return QStringLiteral("Remplace le code du cours par les initiales du type dans l'icône :\n")
        + entries.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// The widgets are all created first, then the outside signals are connected, and only then are the
// values and colour wells filled in: showSettings and rebuildColourCells use m_theme, m_startup
// and m_colourFlow without testing them for null.
DisplayPane::DisplayPane(const PreferencesServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    TestId::set(this, QStringLiteral("prefs.pane.1"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);

    QGroupBox* theme = PreferencesForm::section(QStringLiteral("Thème"), this);
    auto* themeRow = new QHBoxLayout;
    auto* themeChoices = TestId::set(new QWidget(theme), QStringLiteral("prefs.display.theme"));
    auto* radios = new QHBoxLayout(themeChoices);
    radios->setContentsMargins(0, 0, 0, 0);
    m_theme = new QButtonGroup(this);
    int index = 0;
    for (const ThemeChoice& choice : kThemes) {
        auto* radio = TestId::set(new QRadioButton(QString::fromUtf8(choice.title), themeChoices),
            { QStringLiteral("prefs.display.theme"), QString::fromLatin1(choice.raw) });
        // The ids run 0, 1, 2 in the order of kThemes; the click handler below uses them directly
        // as array indexes.
        m_theme->addButton(radio, index++);
        radios->addWidget(radio);
    }
    themeRow->addWidget(new QLabel(QStringLiteral("Thème de l'interface"), theme));
    themeRow->addWidget(themeChoices);
    themeRow->addStretch(1);
    PreferencesForm::column(theme)->addLayout(themeRow);
    // idClicked comes from user clicks and not from setChecked, so this handler needs no
    // m_applying test, unlike the check boxes.
    connect(m_theme, &QButtonGroup::idClicked, this, [this](int id) {
        m_services.settings->setString(
            QString::fromLatin1(PreferenceKeys::colorScheme), QString::fromLatin1(kThemes[id].raw));
        // The radios are redrawn from the stored value instead of trusting the click, so they show
        // what the settings really hold.
        showSettings();
    });
    addToggle(PreferencesForm::column(theme),
        PreferenceKeys::monochromeIcons,
        QStringLiteral("Icônes et boutons sans couleur"),
        QStringLiteral("prefs.display.monochrome-icons"));
    PreferencesForm::column(theme)->addWidget(
        PreferencesForm::caption(QStringLiteral("Ce réglage n'affecte pas les états et les avertissements."), theme));
    page->addWidget(theme);

    QGroupBox* courses = PreferencesForm::section(QStringLiteral("Cours"), this);
    addToggle(PreferencesForm::column(courses),
        PreferenceKeys::courseIconShowsType,
        QStringLiteral("Afficher le type au lieu du code dans l'icône de cours"),
        QStringLiteral("prefs.display.icon-shows-type"));
    PreferencesForm::column(courses)->addWidget(PreferencesForm::caption(courseIconCaption(), courses));
    addToggle(PreferencesForm::column(courses),
        PreferenceKeys::showTeacherInCourseList,
        QStringLiteral("Afficher le(les) enseignant(s) dans la liste des cours"),
        QStringLiteral("prefs.display.show-teacher"));
    PreferencesForm::column(courses)->addWidget(PreferencesForm::caption(
        QStringLiteral("Affiche le nom du(des) enseignant(s) titulaire(s) sous le titre du cours."), courses));
    page->addWidget(courses);

    QGroupBox* names = PreferencesForm::section(QStringLiteral("Noms"), this);
    addToggle(PreferencesForm::column(names),
        PreferenceKeys::lastNameFirst,
        QStringLiteral("Afficher le nom de famille en premier"),
        QStringLiteral("prefs.display.last-name-first"));
    addToggle(PreferencesForm::column(names),
        PreferenceKeys::lastNameUppercase,
        QStringLiteral("Nom de famille en majuscules"),
        QStringLiteral("prefs.display.last-name-uppercase"));
    page->addWidget(names);

    QGroupBox* pickers = PreferencesForm::section(QStringLiteral("Sélecteurs de cours"), this);
    addToggle(PreferencesForm::column(pickers),
        PreferenceKeys::coursesPersonalOnly,
        QStringLiteral("Afficher uniquement mes cours dans les sélecteurs"),
        QStringLiteral("prefs.display.courses-personal-only"));
    PreferencesForm::column(pickers)->addWidget(PreferencesForm::caption(
        QStringLiteral("Limite les sélecteurs de cours (présences, évaluations) aux cours associés à votre profil "
                       "enseignant. Nécessite d'avoir défini votre profil dans Mon institution."),
        pickers));
    page->addWidget(pickers);

    QGroupBox* navigation = PreferencesForm::section(QStringLiteral("Navigation"), this);
    auto* navigationForm = new QFormLayout;
    m_startup = TestId::set(new QComboBox(navigation), QStringLiteral("prefs.display.startup-view"));
    for (const StartupChoice& choice : startupChoices()) {
        m_startup->addItem(QString::fromUtf8(choice.title), QString::fromLatin1(choice.raw));
    }
    navigationForm->addRow(QStringLiteral("Vue à afficher au démarrage de l'application"), m_startup);
    PreferencesForm::column(navigation)->addLayout(navigationForm);
    // The activated signal is sent for a choice by the user, not for setCurrentIndex, so loading
    // the stored value in showSettings does not write it again.
    connect(m_startup, &QComboBox::activated, this, [this](int choice) {
        m_services.settings->setString(
            QString::fromLatin1(PreferenceKeys::startupView), m_startup->itemData(choice).toString());
    });
    page->addWidget(navigation);

    QGroupBox* colours = PreferencesForm::section(QStringLiteral("Couleurs des groupes d'étudiants"), this);
    m_colourBox = TestId::set(new QWidget(colours), QStringLiteral("prefs.display.group-colors"));
    m_colourFlow = new FlowLayout(20, 8, m_colourBox);
    m_colourFlow->setContentsMargins(0, 4, 0, 4);
    PreferencesForm::column(colours)->addWidget(m_colourBox);
    page->addWidget(colours);
    page->addStretch(1);

    connect(m_services.settings, &Settings::changed, this, &DisplayPane::onSettingChanged);
    // The groups on offer depend on three sources besides the settings. A new year, a changed
    // group count or an edited option can each add or remove wells, so each one triggers a full
    // rebuild.
    connect(m_services.years, &YearService::yearsChanged, this, &DisplayPane::rebuildColourCells);
    connect(m_services.years, &YearService::groupCountsChanged, this, &DisplayPane::rebuildColourCells);
    connect(m_services.branches, &Branches::revisionChanged, this, &DisplayPane::rebuildColourCells);
    showSettings();
    rebuildColourCells();
}

// Registering the box in m_toggles is what connects it to the rest: showSettings loads every entry
// of that map and onSettingChanged recognises its keys. A new on/off setting therefore needs just
// one call here. The key must be Latin-1, since it is converted back that way when read.
QCheckBox* DisplayPane::addToggle(QLayout* column, const char* key, const QString& label, const QString& id)
{
    auto* toggle = TestId::set(new QCheckBox(label, this), id);
    const QString name = QString::fromLatin1(key);
    m_toggles.insert(name, toggle);
    connect(toggle, &QCheckBox::toggled, this, [this, name](bool on) {
        // setChecked emits toggled whenever the state changes, so without this test a reload by
        // showSettings would write to the settings the values it had just read.
        if (!m_applying) {
            m_services.settings->setBool(name, on);
        }
    });
    column->addWidget(toggle);
    return toggle;
}

// Loads the theme, the check boxes and the start-up view together, whichever of them changed.
// Setting a control to the value it already has changes nothing, so repeated calls do no harm.
void DisplayPane::showSettings()
{
    m_applying = true;
    const QString scheme = m_services.settings->stringValue(QString::fromLatin1(PreferenceKeys::colorScheme))
                               .value_or(QStringLiteral("system"));
    int chosen = -1; // a stored value matching no choice marks none
    for (int i = 0; i < int(std::size(kThemes)); ++i) {
        if (scheme == QLatin1String(kThemes[i].raw)) {
            chosen = i;
        }
    }
    PreferencesForm::checkChoice(m_theme, chosen);
    for (auto it = m_toggles.cbegin(); it != m_toggles.cend(); ++it) {
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid for the whole boolValue call. It must not be stored in a variable first
        // without keeping the array too.
        it.value()->setChecked(PreferenceKeys::boolValue(*m_services.settings, it.key().toLatin1().constData()));
    }
    const QString startup = m_services.settings->stringValue(QString::fromLatin1(PreferenceKeys::startupView))
                                .value_or(QStringLiteral("dashboard"));
    // findData gives -1 for a stored value that matches no entry, which leaves the combo box with
    // nothing selected instead of showing a wrong view.
    m_startup->setCurrentIndex(m_startup->findData(startup));
    m_applying = false;
}

// Group colours have one key per group, so they are recognised by prefix; the other settings are
// matched by their full key. Keys this page does not show fall through without any work.
void DisplayPane::onSettingChanged(const QString& key)
{
    if (key.startsWith(QLatin1String(PreferenceKeys::groupColourPrefix))) {
        rebuildColourCells();
    } else if (key == QLatin1String(PreferenceKeys::colorScheme) || key == QLatin1String(PreferenceKeys::startupView)
        || m_toggles.contains(key)) {
        showSettings();
    }
}

QList<ClassGroup> DisplayPane::colorGroups() const
{
    QList<LevelCounts> counts;
    const QList<BranchInfo> options = BranchCatalog::current().sorted();
    // Counts are collected for every pair of year and option: 3 years and 2 options give 6
    // entries. ClassGroupRules then turns them and the enrolled groups into the list to show.
    for (const AcademicYear& year : m_services.years->years()) {
        for (const BranchInfo& option : options) {
            counts.append(m_services.years->groupCounts(year.id, option.number));
        }
    }
    return ClassGroupRules::colorGroups(counts, m_enrolledGroups);
}

void DisplayPane::rebuildColourCells()
{
    const QList<ClassGroup> groups = colorGroups();
    // takeAt hands over the layout item but not the widget it refers to, so both are deleted by
    // hand. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_colourFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_shownGroups = groups;
    for (const ClassGroup& group : groups) {
        auto* cell = new QWidget(m_colourBox);
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        const QString name = group.shortName();
        auto* well
            = TestId::set(new QPushButton(cell), { QStringLiteral("prefs.display.group-color"), group.rawValue() });
        const QColor colour = Colours::badgeColor(group.rawValue(), *m_services.settings, palette());
        well->setIcon(swatch(colour));
        well->setIconSize(QSize(28, 20));
        well->setFlat(true);
        FlatButtonFocus::apply(well);
        well->setAccessibleName(QStringLiteral("Couleur ") + name);
        well->setToolTip(QStringLiteral("Couleur du groupe ") + name);
        well->setProperty("colour", colour);
        // The group is captured by value, because the local list it comes from is gone by the time
        // the well is clicked.
        connect(well, &QPushButton::clicked, this, [this, group]() { pickColour(group); });
        stack->addWidget(well, 0, Qt::AlignHCenter);
        QLabel* label = PreferencesForm::caption(name, cell);
        label->setWordWrap(false);
        label->setAlignment(Qt::AlignHCenter);
        stack->addWidget(label, 0, Qt::AlignHCenter);
        m_colourFlow->addWidget(cell);
    }
}

void DisplayPane::pickColour(const ClassGroup& group)
{
    // The dialog belongs to the pane and not to the clicked well, so a rebuild of the wells while
    // it is open does not destroy it.
    auto* dialog = new QColorDialog(Colours::badgeColor(group.rawValue(), *m_services.settings, palette()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Couleur du groupe ") + group.shortName());
    // colorSelected is sent when the user confirms a colour; cancelling leaves the setting
    // untouched.
    connect(dialog, &QColorDialog::colorSelected, this, [this, group](const QColor& colour) {
        setGroupColour(group, colour);
    });
    // open() returns at once, unlike exec(), so the well's click handler has finished before a
    // chosen colour can lead to the wells being deleted.
    dialog->open();
}

// Only the setting is written here. The wells are redrawn by onSettingChanged when the store
// reports a key with the group colour prefix.
void DisplayPane::setGroupColour(const ClassGroup& group, const QColor& colour)
{
    m_services.settings->setString(PreferenceKeys::groupColourKey(group.rawValue()), Colours::hexString(colour));
}

void DisplayPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The returned task is not awaited: the pane appears at once with the groups already known,
    // and the wells are rebuilt when the read ends.
    loadEnrolledGroups();
}

QCoro::Task<> DisplayPane::loadEnrolledGroups()
{
    // The ticket is taken before the wait, so that a result which is no longer current can be
    // recognised afterwards.
    const LoadGuard::Ticket ticket = m_loads.begin(this);
    QSet<ClassGroup> found;
    try {
        found = co_await m_services.store->enrolledGroups();
    } catch (const std::exception&) {
        // A failed read counts as no enrolled groups: the wells that come from the years and group
        // counts are still shown.
        found.clear();
    }
    // This test has to come before any member is used after the wait; an outdated result is
    // dropped without touching the pane.
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_enrolledGroups = found;
    rebuildColourCells();
}
