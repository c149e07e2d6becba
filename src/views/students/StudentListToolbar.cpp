/*
 * Builds the bar that sorts and filters the students list; choices made in it are written to the
 * settings, and the controls are then drawn from what the settings say. The sort menu ticks the
 * current order each time it opens. The filters' box starts empty: refillFilters() empties and
 * fills it when the popover is about to show, and again while it is open if a setting, the roster
 * or the year changes. A click on a chip therefore changes only a setting, and the change signal
 * redraws the chips.
 */
#include "views/students/StudentListToolbar.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/programme/ClassGroupRules.h"
#include "models/students/StudentListFilter.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/programme/OfferedGroups.h"
#include "services/programme/YearService.h"
#include "services/students/StudentsViewModel.h"
#include "views/lists/FilterChip.h"
#include "views/lists/FiltersButton.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/TestId.h"

StudentListToolbar::StudentListToolbar(StudentsViewModel& students,
    Settings& settings,
    std::function<std::optional<QString>()> currentTeacherId,
    QWidget* parent)
    : QWidget(parent)
    , m_students(students)
    , m_settings(settings)
    , m_currentTeacherId(std::move(currentTeacherId))
{
    QWidget* bar = this;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(6);
    row->addWidget(new QLabel(QStringLiteral("Tri :"), bar));
    auto* sort = new QToolButton(bar);
    TestId::set(sort, QStringLiteral("students.list.sort"));
    sort->setIcon(Icons::icon(QStringLiteral("arrow.up.arrow.down")));
    sort->setToolTip(QStringLiteral("Trier la liste"));
    sort->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(sort);
    TestId::set(menu, QStringLiteral("students.list.sort.order"));
    // An action group is exclusive by default, so ticking one order unticks the former one.
    auto* orders = new QActionGroup(menu);
    menu->addSection(QStringLiteral("Tri"));
    for (StudentSortOrder order : StudentSortOrders::all()) {
        QAction* a = menu->addAction(StudentSortOrders::label(order));
        a->setObjectName(
            TestId::id({ QStringLiteral("students.list.sort.order"), StudentSortOrders::rawValue(order) }));
        a->setCheckable(true);
        orders->addAction(a);
        // Listens to triggered, which a user's choice sends and setChecked() does not, so ticking
        // the current order as the menu opens writes nothing back.
        connect(a, &QAction::triggered, this, [this, order]() {
            m_settings.setString(StudentListSettings::sortKey(), StudentSortOrders::rawValue(order));
        });
    }
    connect(menu, &QMenu::aboutToShow, this, [this, orders]() {
        const StudentSortOrder current = StudentListSettings::read(m_settings).sort;
        // The actions were added in the order of StudentSortOrders::all(), so a place in that list
        // is also the place of the action. The order read must be in the list: a place of -1 has
        // no action.
        orders->actions().at(int(StudentSortOrders::all().indexOf(current)))->setChecked(true);
    });
    sort->setMenu(menu);
    row->addWidget(sort);
    auto* divider = new QFrame(bar);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(16);
    row->addWidget(divider);
    m_filters = new FiltersButton(
        QStringLiteral("students.list.filters"),
        QStringLiteral("Filtres"),
        QStringLiteral("Filtres"),
        320,
        true,
        [this]() { return buildFilters(); },
        bar);
    // Clears the same two settings that refreshFiltersButton() looks at; the sort order is no
    // filter and stays.
    connect(m_filters, &FiltersButton::resetRequested, this, [this]() {
        m_settings.setString(StudentListSettings::groupsKey(), QString());
        m_settings.setBool(StudentListSettings::myOnlyKey(), false);
    });
    connect(m_filters, &FiltersButton::aboutToPresent, this, &StudentListToolbar::refillFilters);
    // A closed popover needs no work, as aboutToPresent fills it afresh before it shows.
    const auto follow = [this]() {
        if (m_filters->isPresented()) {
            refillFilters();
        }
    };
    connect(&m_settings, &Settings::changed, this, [follow](const QString& key) {
        // Only the keys the box is drawn from: the chosen groups, the checkbox, and the teacher,
        // who decides whether the checkbox is there at all.
        if (key == StudentListSettings::groupsKey() || key == StudentListSettings::myOnlyKey()
            || key == QString(SettingsKeys::personalTeacherId)) {
            follow();
        }
    });
    // The roster and the year decide which groups get a chip, so a change of either redraws an
    // open box.
    connect(&m_students, &StudentsViewModel::studentsChanged, this, follow);
    connect(&m_students.years(), &YearService::viewingYearIdChanged, this, follow);
    connect(&m_students.years(), &YearService::activeYearChanged, this, follow);
    connect(&m_students.years(), &YearService::groupCountsChanged, this, follow);
    row->addWidget(m_filters);
    row->addStretch();
}

QWidget* StudentListToolbar::buildFilters()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Kept so that refillFilters() can change the contents while the box itself stays the same
    // widget.
    m_filtersBox = box;
    return box;
}

void StudentListToolbar::refillFilters()
{
    QWidget* box = m_filtersBox;
    if (!box) {
        return;
    }
    // Relies on buildFilters() having given the box a QVBoxLayout; the cast checks nothing.
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    // A chip or the checkbox being clicked is among them: each goes once its signal ends.
    while (QLayoutItem* item = column->takeAt(0)) {
        // takeAt() removes only the layout's item; the widget would stay a visible child of the
        // box. It is hidden before it loses its parent, since it must leave the box now but can be
        // deleted only later. The item itself now belongs to this loop, which deletes it.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    auto* label = new QLabel(QStringLiteral("Promotion"), box);
    QFont bold = label->font();
    bold.setWeight(QFont::DemiBold);
    label->setFont(bold);
    column->addWidget(label);

    const QSet<ClassGroup> chosen = [this]() {
        const QList<ClassGroup> list
            = StudentListFilter::parseGroups(m_settings.stringValue(StudentListSettings::groupsKey(), QString()));
        return QSet<ClassGroup>(list.begin(), list.end());
    }();
    // Starts from the chosen groups, so that one without any student in the roster is still handed
    // on as present and not lost from view while it filters the list.
    QSet<ClassGroup> present = chosen;
    for (const Student& s : m_students.students()) {
        if (s.classGroup) {
            present.insert(*s.classGroup);
        }
    }
    const QList<QList<ClassGroup>> rows
        = rowsByLevel(OfferedGroups::inYear(m_students.years(), m_students.viewedYearId(), present));
    bool first = true;
    // With no group to offer, one empty line stands in for the rows, so that the loop runs once
    // and the "Toutes" chip is still made.
    for (const QList<ClassGroup>& groups : rows.isEmpty() ? QList<QList<ClassGroup>> { {} } : rows) {
        auto* line = new QWidget(box);
        auto* flow = new FlowLayout(6, 6, line);
        if (first) {
            // No chosen group means no filter on groups, so this chip is lit exactly when the set
            // is empty, and a click on it writes an empty value.
            auto* all = new FilterChip(chosen.isEmpty(),
                QStringLiteral("Toutes"),
                palette().color(QPalette::Highlight),
                QStringLiteral("students.list.filters.group.all"),
                line);
            connect(all, &FilterChip::clicked, this, [this]() {
                m_settings.setString(StudentListSettings::groupsKey(), QString());
            });
            flow->addWidget(all);
            first = false;
        }
        for (const ClassGroup& g : groups) {
            auto* chip = new FilterChip(chosen.contains(g),
                g.shortName(),
                Colours::badgeColor(g.rawValue()),
                TestId::id({ QStringLiteral("students.list.filters.group"), g.rawValue() }),
                line);
            connect(chip, &FilterChip::clicked, this, [this, g]() {
                // Reads the setting at the time of the click instead of capturing the set drawn
                // above, so the change applies to the current choice.
                const QList<ClassGroup> list = StudentListFilter::parseGroups(
                    m_settings.stringValue(StudentListSettings::groupsKey(), QString()));
                QSet<ClassGroup> set(list.begin(), list.end());
                // With Shift a click adds or removes one group; without it the group becomes the
                // only choice, or the choice is cleared if it was that already. From {A, B}, a
                // click on A gives {A}, a second click gives none, that is all groups; from {A},
                // Shift and a click on B give {A, B}.
                if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) {
                    if (set.contains(g)) {
                        set.remove(g);
                    } else {
                        set.insert(g);
                    }
                } else if (set.size() == 1 && set.contains(g)) {
                    set.clear();
                } else {
                    set = { g };
                }
                m_settings.setString(StudentListSettings::groupsKey(), StudentListFilter::encodeGroups(set));
            });
            flow->addWidget(chip);
        }
        column->addWidget(line);
    }
    auto* note = new QLabel(QStringLiteral("Maj + clic pour sélectionner plusieurs promotions"), box);
    QFont small = note->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    note->setFont(small);
    column->addWidget(note);
    // Without a current teacher there are no "own" students to show, so neither the line nor the
    // checkbox is made.
    const auto teacher = m_currentTeacherId();
    if (teacher && !teacher->isEmpty()) {
        auto* line = new QFrame(box);
        line->setFrameShape(QFrame::HLine);
        column->addWidget(line);
        auto* mine = new QCheckBox(QStringLiteral("Mes étudiants uniquement"), box);
        TestId::set(mine, QStringLiteral("students.list.filters.my-only"));
        mine->setToolTip(QStringLiteral("Mes étudiants uniquement"));
        // Set before the signal is connected, so that drawing the box does not write the setting
        // back.
        mine->setChecked(m_settings.boolValue(StudentListSettings::myOnlyKey(), false));
        connect(mine, &QCheckBox::toggled, this, [this](bool on) {
            m_settings.setBool(StudentListSettings::myOnlyKey(), on);
        });
        column->addWidget(mine);
    }
    // The new contents may take more or fewer lines than the old, so a popover already open has to
    // be fitted again.
    if (m_filters->isPresented()) {
        m_filters->fitPopover();
    }
}

void StudentListToolbar::refreshFiltersButton()
{
    // Tests the parsed groups and not the raw text, so a value that yields no group counts as no
    // filter.
    const bool active
        = !StudentListFilter::parseGroups(m_settings.stringValue(StudentListSettings::groupsKey(), QString())).isEmpty()
        || m_settings.boolValue(StudentListSettings::myOnlyKey(), false);
    m_filters->setHasActiveFilters(active);
}
