#include "views/teachers/TeacherDetailView.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStackedLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/teachers/TeachersViewModel.h"
#include "views/style/Icons.h"
#include "views/teachers/TeacherCoursesTab.h"
#include "views/teachers/TeacherEvaluationsTab.h"
#include "views/teachers/TeacherPageHeader.h"
#include "views/teachers/TeacherStudentsTab.h"
#include "views/teachers/TeacherTabItems.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/NarrowTabs.h"
#include "views/widgets/TestId.h"

using TeacherTabItems::IdRole;
using TeacherTabItems::TestIdRole;
using TeacherTabItems::YearRole;

TeacherDetailView::TeacherDetailView(QString teacherId,
    std::function<void()> onDeleted,
    TeachersViewModel& store,
    EditAccess& access,
    YearService& years,
    ActiveOptions& options,
    Settings& settings,
    Navigation navigation,
    QWidget* parent)
    : QWidget(parent)
    , m_teacherId(std::move(teacherId))
    , m_store(store)
    , m_access(access)
    , m_years(years)
    , m_options(options)
    , m_settings(settings)
    , m_navigation(std::move(navigation))
    , m_failure(new FailureAlert(this))
{
    m_stack = new QStackedLayout(this);
    m_notFound = new EmptyState(QStringLiteral("person.text.rectangle.fill"),
        QStringLiteral("Enseignant introuvable"),
        QStringLiteral("Cet enseignant n'existe plus."),
        QString(),
        {},
        QStringLiteral("nav.empty-state.action"),
        this);
    TestId::set(m_notFound, QStringLiteral("teachers.detail.not-found"));
    m_stack->addWidget(m_notFound);

    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new TeacherPageHeader(m_store, m_access, m_settings, m_failure, std::move(onDeleted), m_content);
    m_header->setTeacherId(m_teacherId);
    column->addWidget(m_header);

    // Where even the tabs' titles do not fit side by side, this picker names them.
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(12, 0, 12, 6);
    m_tabPicker = new QComboBox(m_content);
    TestId::set(m_tabPicker, QStringLiteral("teachers.detail.tab-picker"));
    m_tabPicker->setAccessibleName(QStringLiteral("Onglet"));
    pickerRow->addWidget(m_tabPicker, 1);
    column->addLayout(pickerRow);
    m_tabs = new QTabWidget(m_content);
    TestId::set(m_tabs, QStringLiteral("teachers.detail.tabs"));
    column->addWidget(m_tabs, 1);

    m_coursesTab = new TeacherCoursesTab(m_tabs);
    m_studentsTab = new TeacherStudentsTab(m_settings, m_tabs);
    connect(m_studentsTab, &TeacherStudentsTab::showPastToggled, this, &TeacherDetailView::setShowPastStudents);
    connect(m_studentsTab, &TeacherStudentsTab::yearPicked, this, &TeacherDetailView::setStudentYear);
    m_evaluationsTab = new TeacherEvaluationsTab(m_tabs);
    for (QTreeView* tree : { m_coursesTab->tree(), m_studentsTab->tree(), m_evaluationsTab->tree() }) {
        connect(tree, &QAbstractItemView::clicked, this, &TeacherDetailView::onItemActivated);
        tree->installEventFilter(this);
    }
    m_tabs->addTab(m_coursesTab, Icons::icon(QStringLiteral("book.closed.fill")), QStringLiteral("Cours"));
    m_tabs->addTab(m_studentsTab, Icons::icon(QStringLiteral("person.2.fill")), QStringLiteral("Étudiants"));
    m_tabs->addTab(m_evaluationsTab, Icons::icon(QStringLiteral("chart.bar.fill")), QStringLiteral("Évaluations"));
    new NarrowTabs(*m_tabs, *m_tabPicker);
    // In a short column the tabs give way, their lists scrolling: the header above them
    // keeps the height its width asks.
    m_tabs->setMinimumHeight(m_tabs->tabBar()->sizeHint().height() + 4 * m_tabs->fontMetrics().height());

    m_stack->addWidget(m_content);

    connect(&m_store, &TeachersViewModel::teachersChanged, this, &TeacherDetailView::refresh);
    connect(&m_years, &YearService::viewingYearIdChanged, this, &TeacherDetailView::refresh);
    connect(&m_years, &YearService::activeYearChanged, this, &TeacherDetailView::refresh);
    connect(&m_years, &YearService::yearsChanged, this, &TeacherDetailView::refreshTabs);
    connect(&m_options, &ActiveOptions::branchesChanged, this, &TeacherDetailView::refresh);
    connect(&m_access, &EditAccess::contextChanged, this, &TeacherDetailView::refresh);
    connect(&m_access, &EditAccess::snapshotChanged, this, &TeacherDetailView::refresh);
    connect(&m_settings, &Settings::changed, this, &TeacherDetailView::refresh);
    refresh();
}

QStandardItemModel* TeacherDetailView::coursesModel() const
{
    return m_coursesTab->model();
}

std::optional<Teacher> TeacherDetailView::teacher() const
{
    return m_store.teacher(m_teacherId);
}

void TeacherDetailView::setTeacherId(const QString& teacherId)
{
    if (m_teacherId != teacherId) {
        m_teacherId = teacherId;
        m_header->setTeacherId(teacherId);
        refresh();
    }
}

std::optional<QString> TeacherDetailView::currentYearId() const
{
    return m_store.currentYearId();
}

QString TeacherDetailView::loadKey() const
{
    QList<int> options;
    for (const int n : m_options.filter().active()) {
        options.append(n);
    }
    std::sort(options.begin(), options.end());
    QStringList numbers;
    for (const int n : options) {
        numbers.append(QString::number(n));
    }
    const auto t = teacher();
    return QStringList { m_teacherId,
        currentYearId().value_or(QString()),
        QStringLiteral("[") + numbers.join(QStringLiteral(", ")) + QStringLiteral("]"),
        t ? t->inactiveSince.value_or(QString()) : QString(),
        QString::number(m_teamRevision ? m_teamRevision() : 0) }
        .join(QLatin1Char('|'));
}

void TeacherDetailView::setTeamRevision(std::function<int()> revision)
{
    m_teamRevision = std::move(revision);
    maybeLoad();
}

void TeacherDetailView::teamsChanged()
{
    maybeLoad();
}

void TeacherDetailView::refresh()
{
    const auto t = teacher();
    if (!t) {
        setWindowTitle(QStringLiteral("Enseignant"));
        m_stack->setCurrentWidget(m_notFound);
        return;
    }
    setWindowTitle(Teacher::formatDisplayName(t->firstName, t->lastName, std::nullopt, m_settings));
    m_stack->setCurrentWidget(m_content);
    m_header->setTeacher(*t, m_deletable);
    maybeLoad();
}

void TeacherDetailView::maybeLoad()
{
    const auto t = teacher();
    if (!t || !isVisible()) {
        return;
    }
    m_header->showPhoto(t->photo);
    const QString key = loadKey();
    if (key != m_lastKey) {
        m_lastKey = key;
        loadData(*t, m_loads.begin(this));
    }
}

void TeacherDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    maybeLoad();
}

QCoro::Task<> TeacherDetailView::loadData(Teacher teacher, LoadGuard::Ticket ticket)
{
    TeachersViewModel& store = m_store;
    const std::optional<QString> year = currentYearId();
    const std::optional<QString> studentYear = m_showPast ? m_studentYearId : year;
    // The four reads start together; the page takes their results in one step.
    auto courses = store.coursesForTeacher(teacher, year);
    auto students = store.studentsForTeacher(teacher, studentYear);
    auto evaluations = store.evaluationsForTeacher(teacher, year);
    auto deletable = store.canDelete(teacher);
    const QList<TeacherYearCourses> courseYears = co_await std::move(courses);
    const QList<Student> studentList = co_await std::move(students);
    const TeacherEvaluations evaluationLists = co_await std::move(evaluations);
    const bool canDelete = co_await std::move(deletable);
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_deletable = canDelete;
    m_courseYears = courseYears;
    m_students = studentList;
    m_currentEvaluations = evaluationLists.current;
    m_otherEvaluations = evaluationLists.others;
    m_loaded = true;
    if (const auto t = this->teacher()) {
        m_header->setTeacher(*t, m_deletable);
    }
    refreshTabs();
}

QCoro::Task<> TeacherDetailView::reloadStudents(
    Teacher teacher, std::optional<QString> yearId, LoadGuard::Ticket ticket)
{
    const QList<Student> students = co_await m_store.studentsForTeacher(teacher, yearId);
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_students = students;
    refreshTabs();
}

void TeacherDetailView::setShowPastStudents(bool on)
{
    if (m_showPast == on) {
        return;
    }
    m_showPast = on;
    m_studentsTab->setShowPast(on);
    if (const auto t = teacher()) {
        reloadStudents(*t, on ? m_studentYearId : currentYearId(), m_studentLoads.begin(this));
    }
    refreshTabs();
}

void TeacherDetailView::setStudentYear(const std::optional<QString>& yearId)
{
    if (m_studentYearId == yearId) {
        return;
    }
    m_studentYearId = yearId;
    if (m_showPast) {
        if (const auto t = teacher()) {
            reloadStudents(*t, yearId, m_studentLoads.begin(this));
        }
    }
    refreshTabs();
}

void TeacherDetailView::refreshTabs()
{
    m_coursesTab->setCourses(m_courseYears, currentYearId());
    m_studentsTab->setStudents(m_students, m_years.years(), m_showPast, m_studentYearId);
    m_evaluationsTab->setEvaluations(m_currentEvaluations,
        m_otherEvaluations,
        m_courseYears,
        static_cast<bool>(m_navigation.toEvaluationInYear),
        m_years.years());
}

void TeacherDetailView::onItemActivated(const QModelIndex& index)
{
    if (!(index.flags() & Qt::ItemIsSelectable)) {
        return;
    }
    const QString id = index.data(IdRole).toString();
    const QString testId = index.data(TestIdRole).toString();
    if (testId.startsWith(QStringLiteral("teachers.detail.course.")) && m_navigation.toCourse) {
        m_navigation.toCourse(id);
    } else if (testId.startsWith(QStringLiteral("teachers.detail.student.")) && m_navigation.toStudent) {
        m_navigation.toStudent(id);
    } else if (testId.startsWith(QStringLiteral("teachers.detail.evaluation."))) {
        const QVariant year = index.data(YearRole);
        if (year.isValid() && m_navigation.toEvaluationInYear) {
            m_navigation.toEvaluationInYear(id, year.toString());
        } else if (!year.isValid() && m_navigation.toEvaluation) {
            m_navigation.toEvaluation(id);
        }
    }
}

bool TeacherDetailView::eventFilter(QObject* watched, QEvent* event)
{
    // Return opens the record of a tab's current row, as a click does.
    if (auto* view = qobject_cast<QAbstractItemView*>(watched); view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && view->currentIndex().isValid()) {
            onItemActivated(view->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
