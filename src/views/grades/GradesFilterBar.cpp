/*
 * Shows and edits the browser's filters without keeping a copy of them: the widgets write to the
 * settings, and the getters read the settings back each time. Whoever owns the bar must call
 * refresh() after a change, which updates the button's mark and refills the popover from the
 * stores. The mode takes another path: the picker only emits modePicked, and showMode() sets the
 * segment from outside. The one value remembered here is the year last seen, used to tell a real
 * change of year from a mere signal.
 */
#include "views/grades/GradesFilterBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "models/courses/CourseListing.h"
#include "platform/Settings.h"
#include "services/access/CurrentTeacher.h"
#include "services/courses/CoursesViewModel.h"
#include "services/grades/GradesViewModel.h"
#include "services/preferences/PreferenceKeys.h"
#include "services/programme/YearService.h"
#include "views/lists/FiltersButton.h"
#include "views/widgets/PickerTypeAhead.h"
#include "views/widgets/PopoverSectionLabel.h"
#include "views/widgets/SegmentedPicker.h"
#include "views/widgets/TestId.h"

namespace {

// An id that is present but empty counts as no personal teacher.
bool personalTeacherSet()
{
    const std::optional<QString> id = CurrentTeacher::id();
    return id && !id->isEmpty();
}

} // namespace

QString GradesFilterBar::courseFilterKey()
{
    return QStringLiteral("filter.grades.courseId");
}

QString GradesFilterBar::myCoursesOnlyKey()
{
    return QStringLiteral("filter.grades.myOnly");
}

GradesFilterBar::GradesFilterBar(
    GradesViewModel& store, CoursesViewModel& courses, YearService& years, Settings& settings, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_courses(courses)
    , m_years(years)
    , m_settings(settings)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* barRow = new QHBoxLayout(this);
    barRow->setContentsMargins(12, 5, 12, 5);
    barRow->setSpacing(6);
    m_filters = new FiltersButton(
        QStringLiteral("grades.list.filters"),
        QStringLiteral("Filtres"),
        QStringLiteral("Filtres"),
        300,
        true,
        [this]() { return makePopover(); },
        this);
    // Reset writes the settings and leaves the widgets alone; they follow at the next refresh().
    // An empty course id means no filter, as courseFilter() reads it.
    connect(m_filters, &FiltersButton::resetRequested, this, [this]() {
        m_settings.setString(courseFilterKey(), QString());
        m_settings.setBool(myCoursesOnlyKey(), false);
    });
    barRow->addWidget(m_filters);
    barRow->addStretch(1);
    m_modePicker = new SegmentedPicker(
        QStringLiteral("grades.list.mode"), { QStringLiteral("Évaluations"), QStringLiteral("Jurys") }, this);
    m_modePicker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_modePicker, &SegmentedPicker::selectionChanged, this, [this](int index) {
        Q_EMIT modePicked(index == 1 ? Mode::JurySessions : Mode::Evaluations);
    });
    barRow->addWidget(m_modePicker);

    // The starting year is recorded without clearing anything, so a course filter saved earlier
    // survives the start. onYearChanged() must work out the year by the same rule, or its first
    // signal would look like a change.
    m_watchedYear = m_years.viewingYearId() ? m_years.viewingYearId()
        : m_years.activeYear()              ? std::optional<QString>(m_years.activeYear()->id)
                                            : std::nullopt;
    connect(&m_years, &YearService::viewingYearIdChanged, this, &GradesFilterBar::onYearChanged);
    connect(&m_years, &YearService::activeYearChanged, this, &GradesFilterBar::onYearChanged);
}

// Builds the popover's content and fills it once. The three member pointers set here are what
// refreshPopover() works on later, so the content has to stay alive as long as refreshes come. It
// is returned without a parent: the caller takes it over.
QWidget* GradesFilterBar::makePopover()
{
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setSpacing(8);
    box->addWidget(new PopoverSectionLabel(QStringLiteral("Cours"), content));
    auto* pickerRow = new QHBoxLayout();
    m_courseFilter = TestId::set(new QComboBox(content), QStringLiteral("grades.list.filter-course"));
    PickerTypeAhead::install(m_courseFilter);
    m_courseFilter->setFixedWidth(220);
    pickerRow->addWidget(m_courseFilter);
    pickerRow->addStretch(1);
    box->addLayout(pickerRow);
    m_mineDivider = new QFrame(content);
    m_mineDivider->setFrameShape(QFrame::HLine);
    box->addWidget(m_mineDivider);
    m_mine = TestId::set(
        new QCheckBox(QStringLiteral("Mes cours uniquement"), content), QStringLiteral("grades.list.filter-mine"));
    box->addWidget(m_mine);
    // `activated` fires only for a choice made by the user, so refilling the box from code does
    // not write the setting.
    connect(m_courseFilter, &QComboBox::activated, this, [this]() {
        m_settings.setString(courseFilterKey(), m_courseFilter->currentData().toString());
    });
    connect(m_mine, &QCheckBox::toggled, this, [this](bool on) {
        // Writes only a real difference, so showing the stored value in the box does not store it
        // again.
        if (on != myCoursesOnly()) {
            m_settings.setBool(myCoursesOnlyKey(), on);
        }
    });
    refreshPopover();
    return content;
}

std::optional<QString> GradesFilterBar::courseFilter() const
{
    const QString id = m_settings.stringValue(courseFilterKey(), QString());
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

bool GradesFilterBar::myCoursesOnly() const
{
    return m_settings.boolValue(myCoursesOnlyKey(), false);
}

void GradesFilterBar::clearCourseFilter()
{
    m_settings.setString(courseFilterKey(), QString());
}

void GradesFilterBar::showMode(Mode mode)
{
    m_modePicker->setSelection(mode == Mode::JurySessions ? 1 : 0);
}

void GradesFilterBar::refresh()
{
    m_filters->setHasActiveFilters(courseFilter().has_value() || myCoursesOnly());
    refreshPopover();
}

void GradesFilterBar::refreshPopover()
{
    if (!m_courseFilter) {
        return; // the popover is built on first use
    }
    // Clearing and refilling moves the current index several times; the blocker hides these steps
    // from listeners of the box.
    const QSignalBlocker blocker(m_courseFilter);
    m_courseFilter->clear();
    // Row 0 carries an empty id, the same value that stands for no filter in the settings.
    m_courseFilter->addItem(QStringLiteral("Tous les cours"), QString());
    auto* items = qobject_cast<QStandardItemModel*>(m_courseFilter->model());
    // The preference for personal courses counts only while a personal teacher is set; otherwise
    // all courses are asked for.
    const bool personalOnly
        = m_settings.boolValue(QString::fromLatin1(PreferenceKeys::coursesPersonalOnly), false) && personalTeacherSet();
    const auto groups = m_courses.pickerGroups(m_store.courses(), personalOnly);
    QList<Course> offered;
    for (const auto& [title, list] : groups) {
        offered.append(list);
    }
    // The labels are worked out over the courses of all groups together, then looked up by course
    // id.
    const QHash<QString, QString> labels = CourseListing::pickerLabels(offered);
    for (const auto& [title, courses] : groups) {
        m_courseFilter->addItem(title);
        if (items) {
            // A group title without flags can be neither chosen nor highlighted. It also has no
            // id, unlike the courses below it.
            items->item(m_courseFilter->count() - 1)->setFlags(Qt::NoItemFlags);
        }
        for (const Course& course : courses) {
            m_courseFilter->addItem(labels.value(course.id), course.id);
            m_courseFilter->setItemData(
                m_courseFilter->count() - 1, QStringList { course.code }, PickerTypeAhead::KeysRole);
        }
    }
    // findData() gives -1 when the stored course is not among those offered; the box then shows
    // row 0.
    const int at = m_courseFilter->findData(courseFilter().value_or(QString()));
    m_courseFilter->setCurrentIndex(at < 0 ? 0 : at);
    const bool teacher = personalTeacherSet();
    m_mineDivider->setVisible(teacher);
    m_mine->setVisible(teacher);
    const QSignalBlocker mineBlocker(m_mine);
    m_mine->setChecked(myCoursesOnly());
}

// Compares the resulting year, not the signal: with no viewed year and active year A, starting to
// view A leaves the year at A and keeps the filter, while viewing B clears it.
void GradesFilterBar::onYearChanged()
{
    const std::optional<QString> year = m_years.viewingYearId() ? m_years.viewingYearId()
        : m_years.activeYear()                                  ? std::optional<QString>(m_years.activeYear()->id)
                                                                : std::nullopt;
    if (year != m_watchedYear) {
        m_watchedYear = year;
        clearCourseFilter();
    }
}
