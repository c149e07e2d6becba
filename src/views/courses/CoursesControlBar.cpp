/*
 * Keeps the sorting and filtering of the courses list in Settings and offers the controls that
 * change them. A click only writes a setting; the controls then follow through Settings::changed,
 * so a change made elsewhere reaches them the same way. The search text is the exception: it lives
 * in the line edit and leaves through searchTextChanged. The sort menu is filled each time it
 * opens, and the filter popover's content is made by makeFiltersContent() on request. The bar also
 * drops the period filter when the viewed year changes.
 */
#include "views/courses/CoursesControlBar.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/courses/CourseListing.h"
#include "models/programme/BranchCatalog.h"
#include "platform/Settings.h"
#include "services/access/CurrentTeacher.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "views/lists/FilterChip.h"
#include "views/lists/FiltersButton.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/PopoverSectionLabel.h"
#include "views/widgets/TestId.h"

namespace {

// The common prefix "filter.courses." matters: the listeners below recognise these settings by it,
// so a key without it would change without the bar noticing.
const QString periodKey = QStringLiteral("filter.courses.periodId");
const QString typeKey = QStringLiteral("filter.courses.type");
const QString branchKey = QStringLiteral("filter.courses.branch");
const QString mineKey = QStringLiteral("filter.courses.myOnly");
const QString sortKeyKey = QStringLiteral("filter.courses.sortKey");
const QString sortAscKey = QStringLiteral("filter.courses.sortAsc");

QFrame* verticalDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedHeight(16);
    return line;
}

// Falls back in two steps: a branch colour that does not parse gives way to the shared fallback
// colour, and if that does not parse either, to grey.
QColor optionColour(int number)
{
    const QString hex = BranchCatalog::current().info(number).color;
    return Colours::fromHex(hex).value_or(
        Colours::fromHex(Colours::fallbackHex(), Colours::named(Colours::Named::Grey)));
}

} // namespace

CoursesControlBar::CoursesControlBar(CoursesViewModel& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(6);

    auto* periods
        = TestId::set(new QPushButton(Icons::icon(QStringLiteral("calendar")), QStringLiteral("Périodes…"), this),
            QStringLiteral("courses.list.periods"));
    periods->setToolTip(QStringLiteral("Gérer les périodes de l'année en cours"));
    connect(periods, &QPushButton::clicked, this, &CoursesControlBar::periodsRequested);
    row->addWidget(periods);
    row->addWidget(verticalDivider(this));

    m_sort = TestId::set(new QToolButton(this), QStringLiteral("courses.list.sort"));
    m_sort->setIcon(Icons::icon(QStringLiteral("arrow.up.arrow.down")));
    m_sort->setToolTip(QStringLiteral("Trier la liste"));
    m_sort->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_sort);
    m_sort->setMenu(menu);
    // Filling the menu as it opens makes the check mark and the direction match the settings of
    // that moment. clear() first removes the entries of the previous opening, which would
    // otherwise pile up.
    connect(menu, &QMenu::aboutToShow, this, [this, menu]() {
        menu->clear();
        Settings& settings = m_store.settings();
        menu->addSection(QStringLiteral("Trier par"));
        auto* group = new QActionGroup(menu);
        // A missing or unknown stored key sorts by name, so one entry is ticked even before the
        // user has chosen.
        const CourseListing::SortKey current
            = CourseListing::sortKeyFromRaw(settings.stringValue(sortKeyKey, QString()))
                  .value_or(CourseListing::SortKey::Name);
        for (CourseListing::SortKey key : CourseListing::allSortKeys()) {
            QAction* action = menu->addAction(CourseListing::label(key));
            action->setObjectName(TestId::id({ QStringLiteral("courses.list.sort-key"), CourseListing::rawText(key) }));
            action->setCheckable(true);
            action->setChecked(key == current);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [this, key]() {
                m_store.settings().setString(sortKeyKey, CourseListing::rawText(key));
            });
        }
        menu->addSeparator();
        const bool ascending = settings.boolValue(sortAscKey, true);
        // The entry shows the direction in force and a click flips it: with no stored value it
        // reads "Croissant", and choosing it stores false. The value captured when the menu opened
        // is the one that is negated.
        QAction* direction
            = menu->addAction(Icons::icon(ascending ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down")),
                ascending ? QStringLiteral("Croissant") : QStringLiteral("Décroissant"));
        direction->setObjectName(QStringLiteral("courses.list.sort-direction"));
        connect(direction, &QAction::triggered, this, [this, ascending]() {
            m_store.settings().setBool(sortAscKey, !ascending);
        });
    });
    row->addWidget(m_sort);
    row->addWidget(verticalDivider(this));

    // The popover's content comes from the callback, and the reset goes through the same static
    // method that other callers can use.
    m_filters = new FiltersButton(
        QStringLiteral("courses.list.filters"),
        QStringLiteral("Filtres"),
        QStringLiteral("Filtres"),
        360,
        true,
        [this]() { return makeFiltersContent(); },
        this);
    connect(m_filters, &FiltersButton::resetRequested, this, [this]() { resetFilters(m_store.settings()); });
    row->addWidget(m_filters);
    row->addStretch(1);

    m_search = TestId::set(new QLineEdit(this), QStringLiteral("courses.list.search"));
    m_search->setPlaceholderText(QStringLiteral("Rechercher"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(240);
    connect(m_search, &QLineEdit::textChanged, this, &CoursesControlBar::searchTextChanged);
    row->addWidget(m_search);

    // Watching the settings rather than the controls keeps the active mark right whichever code
    // wrote the filter.
    connect(&m_store.settings(), &Settings::changed, this, [this](const QString& key) {
        if (key.startsWith(QLatin1String("filter.courses."))) {
            refresh();
        }
    });
    // The branches take part in hasActiveFilters(), so the mark can change although no setting
    // did.
    connect(&m_store.options(), &ActiveOptions::branchesChanged, this, &CoursesControlBar::refresh);
    // A period of another year means nothing once the viewed year changes.
    const auto clearPeriod = [this]() { m_store.settings().setString(periodKey, QString()); };
    connect(&m_store.years(), &YearService::viewingYearIdChanged, this, clearPeriod);
    // The active year matters here only while no viewed year is set. With one set, the list stays
    // on that year and its period filter remains meaningful.
    connect(&m_store.years(), &YearService::activeYearChanged, this, [this, clearPeriod]() {
        if (!m_store.years().viewingYearId()) {
            clearPeriod();
        }
    });
    refresh();
}

QString CoursesControlBar::searchText() const
{
    return m_search->text();
}

void CoursesControlBar::setSearchText(const QString& text)
{
    m_search->setText(text);
}

void CoursesControlBar::hideSearch()
{
    m_search->hide();
}

// Decides from the stored values alone whether the list is narrowed. The sort key, the direction
// and the search text do not count.
bool CoursesControlBar::hasActiveFilters(const Settings& settings, const ActiveOptions& options)
{
    if (!settings.stringValue(periodKey, QString()).isEmpty()) {
        return true;
    }
    // Text that names no known course type counts as no filter.
    if (enumFromText<CourseType>(settings.stringValue(typeKey, QString()))) {
        return true;
    }
    const qint64 branch = settings.intValue(branchKey, 0);
    // A stored branch counts only if it is among the current ones: with 3 stored and branches 1
    // and 2 the filter is inactive. While the branch list is empty, a positive number is taken as
    // active.
    if (branch > 0 && (options.branches().isEmpty() || options.branches().contains(Branch { int(branch) }))) {
        return true;
    }
    return settings.boolValue(mineKey, false);
}

// Writes the neutral value of each filter, the ones hasActiveFilters() reads as "no filter". The
// sorting is left as it is.
void CoursesControlBar::resetFilters(Settings& settings)
{
    settings.setString(periodKey, QString());
    settings.setString(typeKey, QString());
    settings.setInt(branchKey, 0);
    settings.setBool(mineKey, false);
}

void CoursesControlBar::refresh()
{
    m_filters->setHasActiveFilters(hasActiveFilters(m_store.settings(), m_store.options()));
}

// Builds the popover's content without a parent, so the caller takes it over. Connections made
// here use `content` as context, or a child of it as sender, so they end with it.
QWidget* CoursesControlBar::makeFiltersContent()
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    Settings& settings = m_store.settings();

    column->addWidget(new PopoverSectionLabel(QStringLiteral("Période"), content));
    auto* period = TestId::set(new QComboBox(content), QStringLiteral("courses.list.filters.period"));
    period->setFixedWidth(220);
    period->addItem(QStringLiteral("Toutes"), QString());
    if (!m_store.periods().isEmpty()) {
        // "Toutes" sits at index 0 and the separator takes index 1, so the first period is at
        // index 2. Without periods there is no separator.
        period->insertSeparator(1);
        for (const AcademicPeriod& p : m_store.periods()) {
            period->addItem(p.name, p.id);
        }
    }
    // findData() returns -1 for a period that is not in the list; max() turns that into 0, which
    // shows "Toutes".
    period->setCurrentIndex(std::max(0, period->findData(settings.stringValue(periodKey, QString()))));
    // activated fires only on a user's choice, so setting the index above writes nothing back.
    connect(period, &QComboBox::activated, content, [this, period]() {
        m_store.settings().setString(periodKey, period->currentData().toString());
    });
    column->addWidget(period, 0, Qt::AlignLeft);

    // Pairs each chip with a test that reads the settings when called. The chips start unselected,
    // and sync() below applies the tests to all of them.
    QList<std::pair<FilterChip*, std::function<bool()>>> chips;
    const auto addChipRow = [&](const QString& title) {
        column->addWidget(new PopoverSectionLabel(title, content));
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        column->addLayout(line);
        return line;
    };
    const QColor accent = content->palette().highlight().color();

    QHBoxLayout* types = addChipRow(QStringLiteral("Type"));
    // Compares optionals: an empty or unknown stored type gives none, which equals std::nullopt
    // and so selects "Tous".
    const auto typeSelected = [this](const std::optional<CourseType>& type) {
        return enumFromText<CourseType>(m_store.settings().stringValue(typeKey, QString())) == type;
    };
    auto* allTypes = new FilterChip(
        false, QStringLiteral("Tous"), accent, QStringLiteral("courses.list.filters.type.all"), content);
    types->addWidget(allTypes);
    chips.append({ allTypes, [typeSelected]() { return typeSelected(std::nullopt); } });
    connect(allTypes, &FilterChip::clicked, content, [this]() { m_store.settings().setString(typeKey, QString()); });
    const QList<std::tuple<CourseType, QString, Colours::Named>> typeChips {
        { CourseType::Atelier, QStringLiteral("Atelier"), Colours::Named::Indigo },
        { CourseType::Technique, QStringLiteral("Technique"), Colours::Named::Blue },
        { CourseType::Theorique, QStringLiteral("Théorique"), Colours::Named::Teal },
    };
    for (const auto& [type, text, colour] : typeChips) {
        const QString raw = enumText(type);
        auto* chip = new FilterChip(false,
            text,
            Colours::named(colour),
            TestId::id({ QStringLiteral("courses"),
                QStringLiteral("list"),
                QStringLiteral("filters"),
                QStringLiteral("type"),
                TestId::slug(raw) }),
            content);
        types->addWidget(chip);
        // A lambda cannot capture a structured binding before C++20, so the test captures this
        // plain copy.
        const CourseType t = type;
        chips.append({ chip, [typeSelected, t]() { return typeSelected(t); } });
        connect(chip, &FilterChip::clicked, content, [this, raw]() { m_store.settings().setString(typeKey, raw); });
    }
    types->addStretch(1);

    QHBoxLayout* optionsRow = addChipRow(QStringLiteral("Option"));
    auto* allOptions = new FilterChip(
        false, QStringLiteral("Toutes"), accent, QStringLiteral("courses.list.filters.option.all"), content);
    optionsRow->addWidget(allOptions);
    // Zero or less means no option filter, matching hasActiveFilters(), which only considers
    // numbers above zero.
    chips.append({ allOptions, [this]() { return m_store.settings().intValue(branchKey, 0) <= 0; } });
    connect(allOptions, &FilterChip::clicked, content, [this]() { m_store.settings().setInt(branchKey, 0); });
    for (const Branch& branch : m_store.options().filterChoices()) {
        const int number = branch.number;
        auto* chip = new FilterChip(false,
            BranchCatalog::current().info(number).code,
            optionColour(number),
            TestId::id({ QStringLiteral("courses"),
                QStringLiteral("list"),
                QStringLiteral("filters"),
                QStringLiteral("option"),
                QString::number(number) }),
            content);
        optionsRow->addWidget(chip);
        chips.append({ chip, [this, number]() { return m_store.settings().intValue(branchKey, 0) == number; } });
        connect(
            chip, &FilterChip::clicked, content, [this, number]() { m_store.settings().setInt(branchKey, number); });
    }
    optionsRow->addStretch(1);

    // "Mes cours uniquement" needs to know who the teacher is, so the box is left out when there
    // is no current teacher id.
    const std::optional<QString> teacher = CurrentTeacher::id();
    if (teacher && !teacher->isEmpty()) {
        auto* line = new QFrame(content);
        line->setFrameShape(QFrame::HLine);
        column->addWidget(line);
        auto* mine = TestId::set(new QCheckBox(QStringLiteral("Mes cours uniquement"), content),
            QStringLiteral("courses.list.filters.mine"));
        mine->setChecked(settings.boolValue(mineKey, false));
        connect(mine, &QCheckBox::toggled, content, [this](bool on) { m_store.settings().setBool(mineKey, on); });
        column->addWidget(mine);
    }

    // The list is captured by value because sync() runs again after this method has returned. Each
    // run sets every chip, so selecting one also deselects the others of its row.
    const auto sync = [chips]() {
        for (const auto& [chip, selected] : chips) {
            chip->setSelected(selected());
        }
    };
    // The first run gives the new chips their state; later ones follow the settings.
    sync();
    connect(&settings, &Settings::changed, content, [sync](const QString& key) {
        if (key.startsWith(QLatin1String("filter.courses."))) {
            sync();
        }
    });
    return content;
}
