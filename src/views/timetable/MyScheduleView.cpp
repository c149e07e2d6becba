#include "views/timetable/MyScheduleView.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/programme/BranchCatalog.h"
#include "models/programme/StudyLevel.h"
#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/teachers/TeachersViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/timetable/ScheduleScreenRules.h"
#include "views/timetable/ScheduleSlotDeletion.h"
#include "views/timetable/ScheduleSlotFormView.h"
#include "views/timetable/ScheduleTexts.h"
#include "views/timetable/WeekGridView.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FloatingActionButton.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/SegmentedPicker.h"
#include "views/widgets/ShareProviderRegistration.h"
#include "views/widgets/TestId.h"

namespace {

QString scheduleSecondaryStyle()
{
    return QStringLiteral("color: %1;").arg(Colours::secondary().name());
}

QLabel* scheduleNotice(const QString& id, QWidget* parent)
{
    auto* label = TestId::set(new QLabel(parent), id);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(scheduleSecondaryStyle() + QStringLiteral(" font-size: 11px;"));
    label->hide();
    return label;
}

QString scheduleTeacherName(const Teacher& teacher, const Settings* settings)
{
    return settings ? Teacher::formatDisplayName(teacher.firstName, teacher.lastName, std::nullopt, *settings)
                    : Teacher::formatDisplayName(teacher.firstName, teacher.lastName);
}

// A widget over the grid that lets every click through to it.
QLabel* scheduleOverlay(const QString& id, QWidget* parent)
{
    auto* label = scheduleNotice(id, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(scheduleSecondaryStyle());
    return label;
}

} // namespace

MyScheduleView::MyScheduleView(
    const TimetableContext& context, std::function<void(const QString& courseId)> onOpenCourse, QWidget* parent)
    : SectionColumns(parent)
    , m_context(context)
    , m_onOpenCourse(std::move(onOpenCourse))
{
    if (!m_onOpenCourse) {
        m_onOpenCourse = [this](const QString& courseId) { Q_EMIT openRequested(RecordKind::course, courseId); };
    }
    TestId::set(this, QStringLiteral("schedule.my-schedule"));
    m_deletion = new ScheduleSlotDeletion(m_context, this);
    // While shown, the screen's timetables are what the share panel offers.
    m_share = new ShareProviderRegistration(this, QStringLiteral("horaires"));
    build();
    if (m_context.schedule) {
        connect(m_context.schedule, &ScheduleViewModel::gridSlotsChanged, this, &MyScheduleView::render);
        connect(m_context.schedule, &ScheduleViewModel::periodSlotsChanged, this, &MyScheduleView::render);
        connect(m_context.schedule, &ScheduleViewModel::revisionChanged, this, &MyScheduleView::sync);
    }
    if (m_context.courses) {
        connect(m_context.courses, &CoursesViewModel::periodsChanged, this, &MyScheduleView::sync);
        connect(m_context.courses, &CoursesViewModel::coursesChanged, this, &MyScheduleView::sync);
        connect(m_context.courses, &CoursesViewModel::teamsChanged, this, &MyScheduleView::sync);
    }
    if (m_context.teachers) {
        connect(m_context.teachers, &TeachersViewModel::teachersChanged, this, &MyScheduleView::sync);
    }
    if (m_context.years) {
        connect(m_context.years, &YearService::viewingYearIdChanged, this, &MyScheduleView::sync);
        connect(m_context.years, &YearService::activeYearChanged, this, &MyScheduleView::sync);
        connect(m_context.years, &YearService::groupCountsChanged, this, &MyScheduleView::sync);
    }
    if (m_context.options) {
        connect(m_context.options, &ActiveOptions::branchesChanged, this, &MyScheduleView::sync);
    }
    if (m_context.settings) {
        connect(m_context.settings, &Settings::changed, this, &MyScheduleView::sync);
    }
    if (m_context.access) {
        connect(m_context.access, &EditAccess::contextChanged, this, &MyScheduleView::sync);
        connect(m_context.access, &EditAccess::snapshotChanged, this, &MyScheduleView::sync);
    }
    sync();
}

// --- derived values

QString MyScheduleView::personalTeacherId() const
{
    return m_context.personalTeacherId ? m_context.personalTeacherId().value_or(QString()) : QString();
}

QList<AcademicPeriod> MyScheduleView::periods() const
{
    return m_context.courses ? ScheduleScreenRules::sortedPeriods(m_context.courses->periods())
                             : QList<AcademicPeriod> {};
}

QList<Teacher> MyScheduleView::compared() const
{
    return m_context.teachers
        ? ScheduleScreenRules::comparedTeachers(m_compareIds, m_context.teachers->teachers(), personalTeacherId())
        : QList<Teacher> {};
}

bool MyScheduleView::canAddSlot() const
{
    if (!m_context.courses || personalTeacherId().isEmpty()) {
        return false;
    }
    const QSet<QString> mine = m_context.courses->personalTeacherCourseIds();
    for (const Course& course : m_context.courses->courses()) {
        if (mine.contains(course.id) && m_context.canEditSlots(course.id)) {
            return true;
        }
    }
    return false;
}

QSet<int> MyScheduleView::shownOptions() const
{
    return m_context.options ? m_context.options->filter().active() : QSet<int> {};
}

QList<GroupTimetable::Group> MyScheduleView::groupList() const
{
    if (!m_context.schedule) {
        return {};
    }
    const auto yearId = m_context.yearId();
    YearService* years = m_context.years;
    return ScheduleScreenRules::groupList(
        m_context.schedule->periodSlots(), shownOptions(), [years, yearId](int option, int level) {
            const auto studyLevel = StudyLevels::fromRaw(QStringLiteral("BAC") + QString::number(level));
            if (!years || !studyLevel) {
                return 1;
            }
            return years->groupCount(yearId, option, *studyLevel);
        });
}

std::optional<GroupTimetable::Group> MyScheduleView::currentGroup() const
{
    return ScheduleScreenRules::currentGroup(groupList(), m_selectedGroup);
}

QList<PeriodSlot> MyScheduleView::currentGroupSlots() const
{
    const auto group = currentGroup();
    if (!group || !m_context.schedule) {
        return {};
    }
    return ScheduleScreenRules::slotsIn(m_context.schedule->periodSlots(), *group);
}

int MyScheduleView::shownCount() const
{
    if (m_mode == Mode::Teachers) {
        return m_context.schedule ? int(m_context.schedule->gridSlots().size()) : 0;
    }
    return int(currentGroupSlots().size());
}

QString MyScheduleView::title() const
{
    return m_mode == Mode::Teachers ? QStringLiteral("Mon horaire") : QStringLiteral("Horaires des groupes");
}

QString MyScheduleView::yearKey() const
{
    return m_context.yearId().value_or(QString());
}

QString MyScheduleView::optionsKey() const
{
    QList<int> numbers = shownOptions().values();
    std::sort(numbers.begin(), numbers.end());
    QStringList texts;
    for (int number : numbers) {
        texts.append(QString::number(number));
    }
    return texts.join(QLatin1Char(','));
}

// --- state changes

void MyScheduleView::setMode(Mode mode)
{
    if (m_mode != mode) {
        m_mode = mode;
        sync();
    }
}

void MyScheduleView::setPeriodId(const QString& periodId)
{
    if (m_periodId != periodId) {
        m_periodId = periodId;
        sync();
    }
}

void MyScheduleView::addCompared(const QString& teacherId)
{
    m_compareIds.append(teacherId);
    sync();
}

void MyScheduleView::removeCompared(const QString& teacherId)
{
    m_compareIds.removeAll(teacherId);
    sync();
}

void MyScheduleView::selectGroup(const GroupTimetable::Group& group)
{
    m_selectedGroup = group;
    render();
}

void MyScheduleView::requestAdd()
{
    if (m_mode == Mode::Teachers && canAddSlot()) {
        openCreate(std::nullopt, std::nullopt, 60);
    }
}

void MyScheduleView::openCreate(std::optional<int> day, std::optional<int> start, int duration)
{
    SlotPrefill prefill;
    prefill.periodId = m_periodId;
    prefill.dayOfWeek = day;
    prefill.startMinutes = start;
    prefill.durationMinutes = duration;
    ScheduleSlotFormView::open(m_context, ScheduleSlotFormView::Create { std::nullopt, prefill }, this);
}

// --- loading jobs, each restarted when its key changes

void MyScheduleView::sync()
{
    const QString yearKey = this->yearKey();
    if (!m_keysStarted || yearKey != m_yearKey) {
        m_yearKey = yearKey;
        if (m_context.courses) {
            ++m_running;
            loadPeriods(this, m_context.courses, ++m_periodTicket);
        }
    }
    const QString optionsKey = this->optionsKey();
    if (!m_keysStarted || optionsKey != m_optionsKey) {
        m_optionsKey = optionsKey;
        if (m_context.teachers) {
            ++m_running;
            loadTeachers(this, m_context.teachers);
        }
    }
    const QString personal = personalTeacherId();
    const QStringList shown = ScheduleScreenRules::shownTeacherIds(personal, compared());
    const int revision = m_context.schedule ? m_context.schedule->revision() : 0;
    const QString gridKey = shown.join(QLatin1Char(',')) + QLatin1Char('|') + m_periodId.value_or(QString())
        + QLatin1Char('|') + QString::number(revision) + QLatin1Char('|') + optionsKey;
    if (!m_keysStarted || gridKey != m_gridKey) {
        m_gridKey = gridKey;
        if (m_context.schedule && !personal.isEmpty() && m_periodId) {
            ++m_running;
            loadGrid(this, m_context.schedule, shown, personal, *m_periodId, shownOptions());
        }
    }
    const QString groupsKey = QString::number(int(m_mode)) + QLatin1Char('|') + m_periodId.value_or(QString())
        + QLatin1Char('|') + QString::number(revision);
    if (!m_keysStarted || groupsKey != m_groupsKey) {
        m_groupsKey = groupsKey;
        if (m_context.schedule && m_mode == Mode::Groups && m_periodId) {
            ++m_running;
            loadGroups(this, m_context.schedule, *m_periodId);
        }
    }
    m_keysStarted = true;
    render();
}

void MyScheduleView::finishLoad()
{
    if (--m_running == 0) {
        Q_EMIT settled();
    }
}

QCoro::Task<> MyScheduleView::loadPeriods(QPointer<MyScheduleView> view, CoursesViewModel* courses, quint64 ticket)
{
    co_await courses->loadPeriods();
    if (!view) {
        co_return;
    }
    if (ticket == view->m_periodTicket) {
        // The period that holds today, chosen again at every change of year.
        view->m_periodId = ScheduleScreenRules::defaultPeriodId(view->periods(), DateTexts::today());
    }
    view->finishLoad();
    view->sync();
}

QCoro::Task<> MyScheduleView::loadTeachers(QPointer<MyScheduleView> view, TeachersViewModel* teachers)
{
    co_await teachers->loadTeachers();
    if (view) {
        view->finishLoad();
        view->sync();
    }
}

QCoro::Task<> MyScheduleView::loadGrid(QPointer<MyScheduleView> view,
    ScheduleViewModel* store,
    QStringList teacherIds,
    QString personalId,
    QString periodId,
    QSet<int> options)
{
    co_await store->loadSchedule(teacherIds, personalId, periodId, OptionFilter(options));
    if (view) {
        view->finishLoad();
    }
}

QCoro::Task<> MyScheduleView::loadGroups(QPointer<MyScheduleView> view, ScheduleViewModel* store, QString periodId)
{
    co_await store->loadPeriodSlots(periodId);
    if (view) {
        view->finishLoad();
    }
}

// --- widgets

void MyScheduleView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(20, 12, 20, 4);
    m_modePicker = new SegmentedPicker(
        QStringLiteral("schedule.toolbar.mode"), { QStringLiteral("Enseignants"), QStringLiteral("Groupes") }, this);
    m_modePicker->setToolTip(QStringLiteral("Mon horaire et mes collègues, ou l'horaire de chaque groupe"));
    m_modePicker->setAccessibleName(QStringLiteral("Affichage"));
    m_modePicker->setSelection(0);
    m_modePicker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_modePicker, &SegmentedPicker::selectionChanged, this, [this](int index) {
        setMode(index == 1 ? Mode::Groups : Mode::Teachers);
    });
    m_title = TestId::set(new QLabel(this), QStringLiteral("schedule.title"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    top->addWidget(m_modePicker);
    top->addSpacing(16);
    top->addWidget(m_title);
    top->addStretch(1);
    column->addLayout(top);

    auto* pagesHolder = new QWidget(this);
    m_pages = new QStackedLayout(pagesHolder);
    column->addWidget(pagesHolder, 1);
    m_pages->addWidget(new EmptyState(QStringLiteral("person.crop.circle.badge.questionmark"),
        QStringLiteral("Qui êtes-vous ?"),
        QStringLiteral("Choisissez qui vous êtes dans Préférences › Mon institution pour voir votre horaire."),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        pagesHolder));
    m_pages->addWidget(new EmptyState(QStringLiteral("calendar.badge.exclamationmark"),
        QStringLiteral("Aucune période définie pour cette année"),
        QStringLiteral("Ajoutez Q1 / Q2 dans Cours › Périodes…"),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        pagesHolder));

    m_content = new QWidget(pagesHolder);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(20, 12, 20, 20);
    content->setSpacing(12);
    m_header = new QHBoxLayout;
    m_header->setSpacing(10);
    m_groupPicker = new QWidget(m_content);
    auto* groupLine = new QHBoxLayout(m_groupPicker);
    groupLine->setContentsMargins(0, 0, 0, 0);
    auto* groupLabel = new QLabel(QStringLiteral("Groupe :"), m_groupPicker);
    m_groupCombo = TestId::set(new QComboBox(m_groupPicker), QStringLiteral("schedule.toolbar.group"));
    m_groupCombo->setToolTip(QStringLiteral("Groupe affiché"));
    m_groupCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ClickableCursor::apply(m_groupCombo);
    groupLabel->setBuddy(m_groupCombo);
    groupLine->addWidget(groupLabel);
    groupLine->addWidget(m_groupCombo);
    connect(m_groupCombo, &QComboBox::activated, this, [this](int index) {
        const auto groups = groupList();
        if (index >= 0 && index < groups.size()) {
            selectGroup(groups.at(index));
        }
    });
    m_compareMenu = TestId::set(new QToolButton(m_content), QStringLiteral("schedule.compare.menu"));
    m_compareMenu->setText(QStringLiteral("Comparer avec…"));
    m_compareMenu->setIcon(Icons::icon(QStringLiteral("person.2")));
    m_compareMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_compareMenu->setPopupMode(QToolButton::InstantPopup);
    m_compareMenu->setAutoRaise(true);
    m_compareMenu->setToolTip(QStringLiteral("Superposer l'horaire d'un·e collègue au vôtre"));
    m_compareMenu->setMenu(new QMenu(m_compareMenu));
    ClickableCursor::apply(m_compareMenu);
    m_chips = new QHBoxLayout;
    m_chips->setSpacing(6);
    m_count = TestId::set(new QLabel(m_content), QStringLiteral("schedule.my-schedule.count"));
    m_count->setStyleSheet(scheduleSecondaryStyle());
    content->addLayout(m_header);

    auto* modeHolder = new QWidget(m_content);
    m_modePages = new QStackedLayout(modeHolder);
    content->addWidget(modeHolder, 1);

    // Teachers mode: the grid, its empty message, the weekend scheduleNotice.
    auto* teachers = new QWidget(modeHolder);
    auto* teachersColumn = new QVBoxLayout(teachers);
    teachersColumn->setContentsMargins(0, 0, 0, 0);
    teachersColumn->setSpacing(12);
    WeekGridView::Callbacks callbacks;
    callbacks.onOpen = [this](const GridSlot& slot) {
        ScheduleSlotFormView::open(m_context, ScheduleSlotFormView::Edit { slot.slot }, this);
    };
    callbacks.onOpenCourse = [this](const GridSlot& slot) {
        if (m_onOpenCourse) {
            m_onOpenCourse(slot.slot.courseId);
        }
    };
    callbacks.onDelete = [this](const GridSlot& slot) { m_deletion->request(slot.slot); };
    callbacks.onCreate = [this](int day, int start, int duration) { openCreate(day, start, duration); };
    m_teacherGrid = new WeekGridView(*m_context.access, m_context.courses, callbacks, 48, 44, teachers);
    TestId::set(m_teacherGrid, QStringLiteral("schedule.my-schedule.grid"));
    teachersColumn->addWidget(m_teacherGrid, 1);
    m_teacherEmpty = scheduleOverlay(QStringLiteral("schedule.my-schedule.empty"), m_teacherGrid);
    m_teacherWeekend = scheduleNotice(QStringLiteral("schedule.my-schedule.weekend"), teachers);
    teachersColumn->addWidget(m_teacherWeekend);
    m_modePages->addWidget(teachers);

    // Groups mode: clashes, the read-only grid, the weekend and ungrouped notices.
    m_groupsBody = new QWidget(modeHolder);
    auto* groupsColumn = new QVBoxLayout(m_groupsBody);
    groupsColumn->setContentsMargins(0, 0, 0, 0);
    groupsColumn->setSpacing(12);
    m_groupsEmpty = TestId::set(new QLabel(QStringLiteral("Aucun créneau pour cette période."), m_groupsBody),
        QStringLiteral("schedule.groups.empty"));
    m_groupsEmpty->setAlignment(Qt::AlignCenter);
    m_groupsEmpty->setStyleSheet(scheduleSecondaryStyle());
    m_groupsEmpty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    groupsColumn->addWidget(m_groupsEmpty, 1);
    m_clashes = TestId::set(new QLabel(m_groupsBody), QStringLiteral("schedule.groups.clashes"));
    m_clashes->setTextFormat(Qt::PlainText);
    m_clashes->setWordWrap(true);
    m_clashes->setStyleSheet(scheduleSecondaryStyle());
    m_clashes->setToolTip(
        QStringLiteral("Ces cours du même groupe se déroulent en même temps — c'est permis, à vous de "
                       "juger s'il faut adapter l'horaire."));
    groupsColumn->addWidget(m_clashes);
    WeekGridView::Callbacks groupCallbacks;
    groupCallbacks.onOpenCourse = callbacks.onOpenCourse;
    m_groupGrid = new WeekGridView(*m_context.access, m_context.courses, groupCallbacks, 48, 44, m_groupsBody);
    TestId::set(m_groupGrid, QStringLiteral("schedule.groups.grid"));
    m_groupGrid->setReadOnly(true);
    m_groupGrid->setCanCreate(true);
    groupsColumn->addWidget(m_groupGrid, 1);
    m_groupWeekend = scheduleNotice(QStringLiteral("schedule.groups.weekend"), m_groupsBody);
    groupsColumn->addWidget(m_groupWeekend);
    m_orphans = scheduleNotice(QStringLiteral("schedule.groups.orphans"), m_groupsBody);
    groupsColumn->addWidget(m_orphans);
    m_modePages->addWidget(m_groupsBody);
    m_pages->addWidget(m_content);
    m_content->installEventFilter(this);
    m_teacherGrid->installEventFilter(this);
    // The create key reaches the window's focus widget wherever it is.
    qApp->installEventFilter(this);

    if (m_context.settings) {
        m_add = new FloatingActionButton(QStringLiteral("schedule.my-schedule.add"),
            Colours::named(Colours::Named::Cyan),
            QStringLiteral("Ajouter un créneau"),
            QStringLiteral("plus"),
            16,
            *m_context.settings,
            m_content);
        connect(m_add, &QAbstractButton::clicked, this, &MyScheduleView::requestAdd);
    }
}

void MyScheduleView::renderHeader()
{
    // The period segments change only with the list of periods.
    const auto periods = this->periods();
    QStringList ids;
    QStringList labels;
    for (const AcademicPeriod& period : periods) {
        ids.append(period.id);
        labels.append(ScheduleScreenRules::periodSegment(period));
    }
    if (!m_periodPicker || ids != m_periodIds) {
        delete m_periodPicker;
        m_periodIds = ids;
        m_periodPicker = new SegmentedPicker(QStringLiteral("schedule.my-schedule.period"), labels, m_content);
        m_periodPicker->setToolTip(QStringLiteral("Période affichée"));
        m_periodPicker->setAccessibleName(QStringLiteral("Période"));
        m_periodPicker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(m_periodPicker, &SegmentedPicker::selectionChanged, this, [this](int index) {
            if (index >= 0 && index < m_periodIds.size()) {
                setPeriodId(m_periodIds.at(index));
            }
        });
    }
    const auto at = m_periodId ? m_periodIds.indexOf(*m_periodId) : -1;
    m_periodPicker->setSelection(at < 0 ? std::nullopt : std::optional<int>(int(at)));

    while (m_header->count() > 0) {
        m_header->takeAt(0);
    }
    m_header->addWidget(m_periodPicker);
    const bool groups = m_mode == Mode::Groups;
    const auto groupList = this->groupList();
    m_groupPicker->setVisible(groups && !groupList.isEmpty());
    if (groups) {
        m_header->addWidget(m_groupPicker);
        m_groupCombo->clear();
        const auto current = currentGroup();
        for (const auto& group : groupList) {
            m_groupCombo->addItem(ScheduleScreenRules::groupLabel(
                group, [](int option) { return BranchCatalog::current().info(option).code; }));
        }
        if (current) {
            m_groupCombo->setCurrentIndex(int(groupList.indexOf(*current)));
        }
    }
    // Chips of the compared colleagues, then the compare menu's candidates.
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_compareMenu->setVisible(!groups);
    if (!groups) {
        m_header->addWidget(m_compareMenu);
        QMenu* menu = m_compareMenu->menu();
        menu->clear();
        const auto candidates = m_context.teachers
            ? ScheduleScreenRules::compareCandidates(m_compareIds, m_context.teachers->teachers(), personalTeacherId())
            : QList<Teacher> {};
        for (const Teacher& teacher : candidates) {
            QAction* action = menu->addAction(scheduleTeacherName(teacher, m_context.settings));
            action->setObjectName(TestId::id({ QStringLiteral("schedule.compare"), teacher.id }));
            const QString id = teacher.id;
            connect(action, &QAction::triggered, this, [this, id]() { addCompared(id); });
        }
        m_compareMenu->setEnabled(!candidates.isEmpty());
        for (const Teacher& teacher : compared()) {
            const QString name = scheduleTeacherName(teacher, m_context.settings);
            auto* chip = TestId::set(new QWidget(m_content), { QStringLiteral("schedule.compare-chip"), teacher.id });
            chip->setAutoFillBackground(true);
            QPalette chipPalette = chip->palette();
            chipPalette.setColor(QPalette::Window, Colours::withOpacity(Colours::secondary(), 0.12));
            chip->setPalette(chipPalette);
            auto* line = new QHBoxLayout(chip);
            line->setContentsMargins(3, 2, 6, 2);
            line->setSpacing(4);
            auto* avatar = new PersonAvatarView(chip);
            avatar->setAvatarSize(16);
            avatar->setInitials(teacher.initials());
            avatar->setColors(Colours::withOpacity(Colours::named(Colours::Named::Mint), 0.8), Qt::white);
            avatar->setStoredPhotoPath(teacher.photo && !teacher.photo->isEmpty() ? teacher.photo : std::nullopt);
            line->addWidget(avatar);
            auto* label = new QLabel(name, chip);
            label->setTextFormat(Qt::PlainText);
            line->addWidget(label);
            auto* remove
                = TestId::set(new QToolButton(chip), { QStringLiteral("schedule.compare-remove"), teacher.id });
            remove->setText(QStringLiteral("✕"));
            remove->setAutoRaise(true);
            remove->setToolTip(QStringLiteral("Retirer ") + name + QStringLiteral(" de la comparaison"));
            remove->setAccessibleName(remove->toolTip());
            ClickableCursor::apply(remove);
            const QString id = teacher.id;
            connect(remove, &QToolButton::clicked, this, [this, id]() { removeCompared(id); });
            line->addWidget(remove);
            m_chips->addWidget(chip);
        }
        m_header->addLayout(m_chips);
    }
    m_header->addStretch(1);
    m_header->addWidget(m_count);
    m_count->setText(ScheduleTexts::slotCount(shownCount()));
}

void MyScheduleView::renderTeachers()
{
    const auto slots = m_context.schedule ? m_context.schedule->gridSlots() : QList<GridSlot> {};
    const bool canAdd = canAddSlot();
    m_teacherGrid->setTeachersByCourseId(
        m_context.courses ? m_context.courses->teacherAvatarsByCourseId() : QHash<QString, QList<TeacherAvatar>> {});
    m_teacherGrid->setCanCreate(canAdd);
    if (slots != m_teacherGrid->gridSlots()) {
        m_teacherGrid->setSlots(slots);
    }
    m_teacherEmpty->setText(canAdd
            ? QStringLiteral("Aucun créneau — cliquez dans la grille ou sur + pour en ajouter un.")
            : QStringLiteral("Aucun créneau."));
    m_teacherEmpty->setVisible(slots.isEmpty());
    const auto weekend = ScheduleScreenRules::weekend(slots);
    m_teacherWeekend->setText(ScheduleTexts::weekendNotice(weekend));
    m_teacherWeekend->setVisible(!weekend.isEmpty());
    if (m_add) {
        m_add->setVisible(canAdd && m_mode == Mode::Teachers);
    }
    place();
}

void MyScheduleView::place()
{
    m_teacherEmpty->setGeometry(m_teacherGrid->rect());
    m_teacherEmpty->raise();
    if (m_add) {
        // Floats over the column's bottom-trailing corner.
        const QSize size = m_add->sizeHint();
        m_add->setGeometry(m_content->width() - size.width() - 16,
            m_content->height() - size.height() - 16,
            size.width(),
            size.height());
        m_add->raise();
    }
}

// Ctrl+N, the window's create command, adds a slot while this screen is on screen in
// its window and a slot can be added; elsewhere, or without that right, it keeps its
// usual meaning.
bool MyScheduleView::takesCreateKey(QObject* watched, QEvent* event) const
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->keyCombination() != QKeyCombination(Qt::ControlModifier, Qt::Key_N)) {
        return false;
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    return widget && isVisible() && widget->window() == window() && m_mode == Mode::Teachers && canAddSlot();
}

bool MyScheduleView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == m_teacherGrid || watched == m_content)) {
        place();
    }
    if (takesCreateKey(watched, event)) {
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            requestAdd();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MyScheduleView::renderGroups()
{
    const auto group = currentGroup();
    const auto slots = currentGroupSlots();
    m_groupsEmpty->setVisible(!group);
    m_groupGrid->setVisible(group.has_value());
    QList<GridSlot> grids;
    QList<GroupTimetable::Entry> entries;
    QList<GridSlot> weekend;
    for (const PeriodSlot& slot : slots) {
        grids.append(slot.grid);
        entries.append(slot.entry);
        if (slot.grid.slot.dayOfWeek < 1 || slot.grid.slot.dayOfWeek > 5) {
            weekend.append(slot.grid);
        }
    }
    m_groupGrid->setTeachersByCourseId(
        m_context.courses ? m_context.courses->teacherAvatarsByCourseId() : QHash<QString, QList<TeacherAvatar>> {});
    if (grids != m_groupGrid->gridSlots()) {
        m_groupGrid->setSlots(grids);
    }
    QStringList clashLines;
    if (group) {
        for (const GroupTimetable::Clash& clash : GroupTimetable::clashes(entries)) {
            clashLines.append(ScheduleScreenRules::clashText(clash, slots));
        }
    }
    m_clashes->setText(clashLines.join(QLatin1Char('\n')));
    m_clashes->setVisible(!clashLines.isEmpty());
    m_groupWeekend->setText(ScheduleTexts::weekendNotice(weekend));
    m_groupWeekend->setVisible(group && !weekend.isEmpty());
    const QString orphans
        = m_context.schedule ? ScheduleScreenRules::orphansNotice(m_context.schedule->periodSlots()) : QString();
    m_orphans->setText(orphans);
    m_orphans->setVisible(!orphans.isEmpty());
}

void MyScheduleView::render()
{
    if (m_rendering) {
        return;
    }
    m_rendering = true;
    m_title->setText(title());
    setWindowTitle(title());
    m_modePicker->setSelection(m_mode == Mode::Groups ? 1 : 0);
    if (personalTeacherId().isEmpty()) {
        m_pages->setCurrentIndex(0);
    } else if (periods().isEmpty()) {
        m_pages->setCurrentIndex(1);
    } else {
        m_pages->setCurrentIndex(2);
        m_modePages->setCurrentIndex(m_mode == Mode::Groups ? 1 : 0);
        renderHeader();
        if (m_mode == Mode::Teachers) {
            renderTeachers();
        } else {
            if (m_add) {
                m_add->hide();
            }
            renderGroups();
        }
    }
    m_share->setProvider(shareProvider());
    m_rendering = false;
}
