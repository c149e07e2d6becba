#include "views/teachers/TeacherDetailView.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/teachers/TeachersViewModel.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/teachers/TeacherSheets.h"
#include "views/widgets/AdminOnlyNote.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/Dates.h"
#include "views/widgets/DroppedImage.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/TestId.h"

namespace {

enum ActionKind {
    StorePhoto,
    StoreDroppedPhoto,
    RemovePhoto,
    Delete,
    Reactivate,
};

QIcon badge(const QColor& fill, const QString& text, const QString& symbol = {})
{
    QPixmap pixmap(30, 30);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, 30, 30), 4, 4);
    if (!symbol.isEmpty()) {
        Icons::drawn(symbol, Qt::white).paint(&painter, QRect(8, 8, 14, 14));
    } else {
        QFont font;
        font.setBold(true);
        font.setPixelSize(11);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, 30, 30), Qt::AlignCenter, text);
    }
    return QIcon(pixmap);
}

QStandardItem* headerItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    QFont font = item->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    item->setFont(font);
    item->setForeground(Colours::secondary());
    return item;
}

QStandardItem* lineItem(const QString& text, const QString& testId)
{
    auto* item = headerItem(text);
    item->setFont(QFont());
    item->setData(testId, TeacherDetailView::TestIdRole);
    return item;
}

QTreeView* makeTree(QWidget* parent, const QString& testId, QStandardItemModel* model)
{
    auto* tree = new QTreeView(parent);
    tree->setModel(model);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setIconSize(QSize(30, 30));
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setMouseTracking(true);
    tree->setUniformRowHeights(false);
    TestId::set(tree, testId);
    return tree;
}

} // namespace

QString TeacherDetailView::studentCount(int count)
{
    return QString::number(count) + (count < 2 ? QStringLiteral(" étudiant") : QStringLiteral(" étudiants"));
}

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
    , m_onDeleted(std::move(onDeleted))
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

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 6, 20, 16);
    header->setSpacing(16);
    m_avatar = new PersonAvatarView(m_content);
    m_avatar->setAvatarSize(80);
    m_avatar->setColors(Colours::withOpacity(Colours::named(Colours::Named::Mint), 0.8), Qt::white);
    m_avatar->setAcceptDrops(true);
    m_avatar->installEventFilter(this);
    TestId::set(m_avatar, QStringLiteral("teachers.detail.avatar"));
    header->addWidget(m_avatar);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_name = new QLabel(m_content);
    m_name->setTextFormat(Qt::PlainText);
    QFont nameFont = m_name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.5);
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    TestId::set(m_name, QStringLiteral("teachers.detail.name"));
    texts->addWidget(m_name);
    m_email = new QLabel(m_content);
    m_email->setTextFormat(Qt::PlainText);
    m_email->setStyleSheet(QStringLiteral("color: palette(link);"));
    TestId::set(m_email, QStringLiteral("teachers.detail.email"));
    texts->addWidget(m_email);
    m_inactive = new QWidget(m_content);
    auto* inactiveRow = new QHBoxLayout(m_inactive);
    inactiveRow->setContentsMargins(0, 0, 0, 0);
    inactiveRow->setSpacing(6);
    auto* inactiveBadge = new QLabel(QStringLiteral("Inactif"), m_inactive);
    inactiveBadge->setStyleSheet(QStringLiteral(
        "color: palette(placeholder-text); background: rgba(128,128,128,38); border-radius: 7px; padding: 2px 6px;"));
    inactiveRow->addWidget(inactiveBadge);
    m_inactiveText = new QLabel(m_inactive);
    m_inactiveText->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    inactiveRow->addWidget(m_inactiveText);
    inactiveRow->addStretch();
    TestId::set(m_inactive, QStringLiteral("teachers.detail.inactive"));
    texts->addWidget(m_inactive);
    header->addLayout(texts, 1);

    m_actions = new QWidget(m_content);
    auto* actions = new QVBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    m_edit = new HoverRevealButton(QStringLiteral("Modifier"), QStringLiteral("pencil"), m_actions);
    m_edit->setToolTip(QStringLiteral("Modifier l'enseignant"));
    TestId::set(m_edit, QStringLiteral("teachers.detail.edit"));
    connect(m_edit, &QAbstractButton::clicked, this, [this]() {
        if (const auto t = teacher()) {
            TeacherSheets::openForm(this, *t, m_store, m_access, m_settings);
        }
    });
    actions->addWidget(m_edit, 0, Qt::AlignRight);
    m_reactivate = new QPushButton(QStringLiteral("Réactiver"), m_actions);
    m_reactivate->setFlat(true);
    m_reactivate->setToolTip(QStringLiteral("Ne rétablit ni les notes privées, ni les cours terminés, ni le compte"));
    TestId::set(m_reactivate, QStringLiteral("teachers.detail.reactivate"));
    connect(m_reactivate, &QPushButton::clicked, this, &TeacherDetailView::reactivate);
    actions->addWidget(m_reactivate, 0, Qt::AlignRight);
    m_markInactive = new QPushButton(QStringLiteral("Marquer inactif"), m_actions);
    m_markInactive->setFlat(true);
    m_markInactive->setToolTip(QStringLiteral("Garde l'historique ; termine ses cours et le retire des sélecteurs"));
    TestId::set(m_markInactive, QStringLiteral("teachers.detail.mark-inactive"));
    connect(m_markInactive, &QPushButton::clicked, this, [this]() {
        if (const auto t = teacher()) {
            TeacherSheets::openMarkInactive(this, *t, m_store, m_access, m_settings);
        }
    });
    actions->addWidget(m_markInactive, 0, Qt::AlignRight);
    m_delete = new HoverRevealButton(QStringLiteral("Supprimer"), QStringLiteral("trash"), m_actions);
    m_delete->setToolTip(QStringLiteral("Supprimer l'enseignant"));
    TestId::set(m_delete, QStringLiteral("teachers.detail.delete"));
    connect(m_delete, &QAbstractButton::clicked, this, &TeacherDetailView::confirmDeletion);
    actions->addWidget(m_delete, 0, Qt::AlignRight);
    header->addWidget(m_actions, 0, Qt::AlignTop);
    m_lock = new AdminOnlyNote(m_content);
    TestId::set(m_lock, QStringLiteral("teachers.detail.lock"));
    header->addWidget(m_lock, 0, Qt::AlignTop);
    column->addLayout(header);

    m_tabs = new QTabWidget(m_content);
    TestId::set(m_tabs, QStringLiteral("teachers.detail.tabs"));
    column->addWidget(m_tabs, 1);

    // Courses.
    auto* coursesPage = new QWidget(m_tabs);
    m_coursesStack = new QStackedLayout(coursesPage);
    auto* coursesEmpty = new EmptyState(QStringLiteral("book.closed.fill"),
        QStringLiteral("Aucun cours assigné"),
        QStringLiteral("Cet enseignant n'est assigné à aucun cours."),
        QString(),
        {},
        QStringLiteral("nav.empty-state.action"),
        coursesPage);
    TestId::set(coursesEmpty, QStringLiteral("teachers.detail.courses.empty"));
    m_coursesStack->addWidget(coursesEmpty);
    m_courses = new QStandardItemModel(this);
    m_coursesView = makeTree(coursesPage, QStringLiteral("teachers.detail.courses"), m_courses);
    connect(m_coursesView, &QAbstractItemView::clicked, this, &TeacherDetailView::onItemActivated);
    m_coursesView->installEventFilter(this);
    m_coursesStack->addWidget(m_coursesView);
    m_tabs->addTab(coursesPage, Icons::icon(QStringLiteral("book.closed.fill")), QStringLiteral("Cours"));

    // Students.
    auto* studentsPage = new QWidget(m_tabs);
    auto* studentsColumn = new QVBoxLayout(studentsPage);
    studentsColumn->setContentsMargins(0, 0, 0, 0);
    studentsColumn->setSpacing(0);
    auto* filterBar = new QWidget(studentsPage);
    auto* filters = new QHBoxLayout(filterBar);
    filters->setContentsMargins(12, 6, 12, 6);
    filters->setSpacing(10);
    m_pastStudents = new QCheckBox(QStringLiteral("Années passées"), filterBar);
    TestId::set(m_pastStudents, QStringLiteral("teachers.detail.students.past-years"));
    connect(m_pastStudents, &QCheckBox::toggled, this, &TeacherDetailView::setShowPastStudents);
    filters->addWidget(m_pastStudents);
    m_studentYear = new QComboBox(filterBar);
    TestId::set(m_studentYear, QStringLiteral("teachers.detail.students.year"));
    connect(m_studentYear, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_studentYear->itemData(index);
        setStudentYear(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    });
    m_studentYear->hide();
    filters->addWidget(m_studentYear);
    filters->addStretch();
    m_studentCount = new QLabel(filterBar);
    m_studentCount->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    TestId::set(m_studentCount, QStringLiteral("teachers.detail.students.count"));
    filters->addWidget(m_studentCount);
    studentsColumn->addWidget(filterBar);
    auto* studentsDivider = new QFrame(studentsPage);
    studentsDivider->setFrameShape(QFrame::HLine);
    studentsColumn->addWidget(studentsDivider);
    auto* studentsHolder = new QWidget(studentsPage);
    m_studentsStack = new QStackedLayout(studentsHolder);
    auto* studentsEmpty = new EmptyState(QStringLiteral("person.2.fill"),
        QStringLiteral("Aucun étudiant"),
        QStringLiteral("Aucun étudiant inscrit cette année."),
        QString(),
        {},
        QStringLiteral("nav.empty-state.action"),
        studentsHolder);
    TestId::set(studentsEmpty, QStringLiteral("teachers.detail.students.empty"));
    m_studentsEmptyText = nullptr;
    for (QLabel* label : studentsEmpty->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Aucun étudiant inscrit cette année.")) {
            m_studentsEmptyText = label;
        }
    }
    m_studentsStack->addWidget(studentsEmpty);
    m_studentsModel = new QStandardItemModel(this);
    auto* studentsView = makeTree(studentsHolder, QStringLiteral("teachers.detail.students"), m_studentsModel);
    studentsView->setRootIsDecorated(false);
    studentsView->setIconSize(QSize(34, 34));
    connect(studentsView, &QAbstractItemView::clicked, this, &TeacherDetailView::onItemActivated);
    studentsView->installEventFilter(this);
    m_studentsStack->addWidget(studentsView);
    studentsColumn->addWidget(studentsHolder, 1);
    m_tabs->addTab(studentsPage, Icons::icon(QStringLiteral("person.2.fill")), QStringLiteral("Étudiants"));

    // Evaluations.
    auto* evaluationsPage = new QWidget(m_tabs);
    m_evaluationsStack = new QStackedLayout(evaluationsPage);
    auto* evaluationsEmpty = new EmptyState(QStringLiteral("chart.bar.fill"),
        QStringLiteral("Aucune évaluation"),
        QStringLiteral("Aucune évaluation pour les cours de cet enseignant."),
        QString(),
        {},
        QStringLiteral("nav.empty-state.action"),
        evaluationsPage);
    TestId::set(evaluationsEmpty, QStringLiteral("teachers.detail.evaluations.empty"));
    m_evaluationsStack->addWidget(evaluationsEmpty);
    m_evaluations = new QStandardItemModel(this);
    auto* evaluationsView = makeTree(evaluationsPage, QStringLiteral("teachers.detail.evaluations"), m_evaluations);
    connect(evaluationsView, &QAbstractItemView::clicked, this, &TeacherDetailView::onItemActivated);
    evaluationsView->installEventFilter(this);
    m_evaluationsStack->addWidget(evaluationsView);
    m_tabs->addTab(evaluationsPage, Icons::icon(QStringLiteral("chart.bar.fill")), QStringLiteral("Évaluations"));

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

std::optional<Teacher> TeacherDetailView::teacher() const
{
    return m_store.teacher(m_teacherId);
}

void TeacherDetailView::setTeacherId(const QString& teacherId)
{
    if (m_teacherId != teacherId) {
        m_teacherId = teacherId;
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
        QStringLiteral("0") }
        .join(QLatin1Char('|'));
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
    refreshHeader(*t);
    maybeLoad();
}

void TeacherDetailView::maybeLoad()
{
    const auto t = teacher();
    if (!t || !isVisible()) {
        return;
    }
    if (m_lastPhoto != t->photo) {
        m_lastPhoto = t->photo;
        m_avatar->setStoredPhotoPath(t->photo);
    }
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

void TeacherDetailView::refreshHeader(const Teacher& t)
{
    m_avatar->setInitials(t.initials());
    m_avatar->setStoredPhotoPath(t.photo);
    const bool editable = m_access.canEditShared(QStringLiteral("teachers"), m_teacherId);
    m_avatar->setToolTip(editable ? QStringLiteral("Changer la photo (cliquer ou déposer une image)") : QString());
    m_avatar->setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_name->setText(Teacher::formatDisplayName(t.firstName, t.lastName, std::nullopt, m_settings));
    m_email->setText(t.email.value_or(QString()));
    m_email->setVisible(t.email && !t.email->isEmpty());
    m_inactive->setVisible(t.isInactive());
    if (t.isInactive()) {
        m_inactiveText->setText(
            QStringLiteral("inactif depuis le ") + Dates::formattedDate(*t.inactiveSince, Dates::Style::Short));
    }
    m_actions->setVisible(editable);
    m_lock->setVisible(!editable);
    const std::optional<QString> me = m_access.context().me;
    const std::optional<QString> mine = m_store.currentTeacherId();
    m_reactivate->setVisible(t.isInactive());
    m_markInactive->setVisible(!t.isInactive() && !m_deletable && (!me || *me != t.id) && (!mine || *mine != t.id));
    m_delete->setVisible(m_deletable);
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
        refreshHeader(*t);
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
    {
        const QSignalBlocker blocker(m_pastStudents);
        m_pastStudents->setChecked(on);
    }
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

QString TeacherDetailView::yearLabel(const std::optional<QString>& yearId) const
{
    for (const AcademicYear& y : m_years.years()) {
        if (yearId && y.id == *yearId) {
            return y.label;
        }
    }
    return QStringLiteral("son année");
}

void TeacherDetailView::refreshTabs()
{
    const std::optional<QString> current = currentYearId();

    // Courses.
    m_courses->clear();
    auto courseRow = [](const TeacherYearCourses::Entry& entry) {
        QStringList parts { entry.course.code, label(entry.link.role) };
        if (const auto dates = CourseTeam::datesLabel(entry.link)) {
            parts.append(*dates);
        }
        auto* item
            = new QStandardItem(badge(Colours::fromHex(entry.course.color, Colours::named(Colours::Named::Green)),
                                    entry.course.code.left(2)),
                entry.course.name + QLatin1Char('\n') + parts.join(QStringLiteral(" · ")));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setData(entry.course.id, IdRole);
        item->setData(TestId::id({ QStringLiteral("teachers.detail.course"), entry.course.id }), TestIdRole);
        return item;
    };
    const TeacherYearCourses* currentGroup = nullptr;
    QList<const TeacherYearCourses*> others;
    int otherCount = 0;
    for (const TeacherYearCourses& group : m_courseYears) {
        if (current && group.yearId == *current && !currentGroup) {
            currentGroup = &group;
        } else {
            others.append(&group);
            otherCount += int(group.entries.size());
        }
    }
    if (currentGroup) {
        m_courses->appendRow(headerItem(currentGroup->yearLabel));
        for (const auto& entry : currentGroup->entries) {
            m_courses->appendRow(courseRow(entry));
        }
    } else {
        m_courses->appendRow(lineItem(
            QStringLiteral("Aucun cours cette année."), QStringLiteral("teachers.detail.courses.none-this-year")));
    }
    if (!others.isEmpty()) {
        auto* disclosure
            = headerItem(QStringLiteral("Autres années (") + QString::number(otherCount) + QStringLiteral(")"));
        for (const TeacherYearCourses* group : others) {
            disclosure->appendRow(headerItem(group->yearLabel));
            for (const auto& entry : group->entries) {
                disclosure->appendRow(courseRow(entry));
            }
        }
        m_courses->appendRow(disclosure);
    }
    m_coursesStack->setCurrentIndex(m_courseYears.isEmpty() ? 0 : 1);

    // Students.
    {
        const QSignalBlocker blocker(m_studentYear);
        m_studentYear->clear();
        m_studentYear->addItem(QStringLiteral("Toutes les années"));
        for (const AcademicYear& y : m_years.years()) {
            m_studentYear->addItem(y.label + (y.isActive ? QStringLiteral(" ✦") : QString()), y.id);
        }
        const int index = m_studentYearId ? m_studentYear->findData(*m_studentYearId) : 0;
        m_studentYear->setCurrentIndex(std::max(index, 0));
    }
    m_studentYear->setVisible(m_showPast);
    m_studentCount->setText(studentCount(int(m_students.size())));
    if (m_studentsEmptyText) {
        m_studentsEmptyText->setText(m_showPast ? QStringLiteral("Aucun étudiant pour ce filtre.")
                                                : QStringLiteral("Aucun étudiant inscrit cette année."));
    }
    m_studentsModel->clear();
    for (const Student& s : m_students) {
        QPixmap pixmap(34, 34);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            const QColor accent = palette().color(QPalette::Highlight);
            PersonAvatarView::paint(&painter,
                QRectF(0, 0, 34, 34),
                s.initials(),
                Colours::withOpacity(accent, 0.2),
                accent,
                std::nullopt,
                palette().color(QPalette::Mid));
        }
        auto* item = new QStandardItem(QIcon(pixmap),
            Student::formatDisplayName(s.effectiveFirstName(), s.lastName, m_settings) + QLatin1Char('\n')
                + s.internalCode);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setData(s.id, IdRole);
        item->setData(TestId::id({ QStringLiteral("teachers.detail.student"), s.id }), TestIdRole);
        m_studentsModel->appendRow(item);
    }
    m_studentsStack->setCurrentIndex(m_students.isEmpty() ? 0 : 1);

    // Evaluations.
    m_evaluations->clear();
    auto evaluationRow = [this](const Evaluation& e, bool opens) {
        std::optional<Course> course;
        for (const TeacherYearCourses& group : m_courseYears) {
            for (const auto& entry : group.entries) {
                if (!course && entry.course.id == e.courseId) {
                    course = entry.course;
                }
            }
        }
        QStringList line;
        if (course) {
            line.append(course->name);
        }
        if (e.date) {
            line.append(Dates::formattedDate(*e.date, Dates::Style::Medium));
        }
        const QColor grey = Colours::named(Colours::Named::Grey);
        auto* item = new QStandardItem(
            badge(course ? Colours::fromHex(course->color, grey) : grey, QString(), QStringLiteral("chart.bar.fill")),
            e.name + (line.isEmpty() ? QString() : QLatin1Char('\n') + line.join(QStringLiteral(" · "))));
        item->setFlags(opens ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
        item->setData(e.id, IdRole);
        item->setData(TestId::id({ QStringLiteral("teachers.detail.evaluation"), e.id }), TestIdRole);
        return item;
    };
    if (m_currentEvaluations.isEmpty()) {
        m_evaluations->appendRow(lineItem(QStringLiteral("Aucune évaluation cette année."),
            QStringLiteral("teachers.detail.evaluations.none-this-year")));
    }
    for (const Evaluation& e : m_currentEvaluations) {
        m_evaluations->appendRow(evaluationRow(e, true));
    }
    if (!m_otherEvaluations.isEmpty()) {
        auto* disclosure = headerItem(
            QStringLiteral("Autres années (") + QString::number(m_otherEvaluations.size()) + QStringLiteral(")"));
        for (const auto& other : m_otherEvaluations) {
            const bool opens = other.yearId && m_navigation.toEvaluationInYear;
            QStandardItem* item = evaluationRow(other.evaluation, opens);
            if (opens) {
                item->setData(*other.yearId, YearRole);
                item->setToolTip(QStringLiteral("Ouvre l'évaluation — la barre d'outils passe à ")
                    + yearLabel(other.yearId) + QStringLiteral("."));
            }
            disclosure->appendRow(item);
        }
        m_evaluations->appendRow(disclosure);
    }
    m_evaluationsStack->setCurrentIndex(m_currentEvaluations.isEmpty() && m_otherEvaluations.isEmpty() ? 0 : 1);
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
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_avatar || !m_access.canEditShared(QStringLiteral("teachers"), m_teacherId)) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            selectPortrait();
            return true;
        }
        break;
    case QEvent::ContextMenu: {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* choose = menu->addAction(QStringLiteral("Choisir une photo…"));
        choose->setObjectName(QStringLiteral("teachers.detail.avatar-choose"));
        connect(choose, &QAction::triggered, this, &TeacherDetailView::selectPortrait);
        const auto t = teacher();
        if (t && t->photo && !t->photo->isEmpty()) {
            QAction* remove = menu->addAction(QStringLiteral("Supprimer la photo…"));
            remove->setObjectName(QStringLiteral("teachers.detail.avatar-remove"));
            connect(remove, &QAction::triggered, this, &TeacherDetailView::confirmPhotoRemoval);
        }
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (DroppedImageReceiver::canAccept(drag->mimeData())) {
            drag->acceptProposedAction();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        auto* receiver = new DroppedImageReceiver(this);
        connect(receiver, &DroppedImageReceiver::imageReady, this, [this, receiver](const QString& path) {
            receiver->deleteLater();
            if (const auto t = teacher()) {
                runAction(StoreDroppedPhoto, *t, path, LoadGuard::watch(this));
            }
        });
        if (receiver->receive(drop->mimeData())) {
            drop->acceptProposedAction();
        } else {
            receiver->deleteLater();
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TeacherDetailView::selectPortrait()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Choisir une photo"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setMimeTypeFilters({ QStringLiteral("image/png"), QStringLiteral("image/jpeg") });
    connect(dialog, &QFileDialog::fileSelected, this, &TeacherDetailView::storePortrait);
    dialog->open();
}

void TeacherDetailView::storePortrait(const QString& file)
{
    if (const auto t = teacher(); t && !file.isEmpty()) {
        runAction(StorePhoto, *t, file, LoadGuard::watch(this));
    }
}

void TeacherDetailView::confirmDeletion()
{
    if (const auto t = teacher()) {
        const QString name = Teacher::formatDisplayName(t->firstName, t->lastName, std::nullopt, m_settings);
        confirmThenRun(QStringLiteral("Supprimer « ") + name + QStringLiteral(" » ?"),
            QStringLiteral("Il n'a ni cours, ni notes, ni alertes : rien d'autre n'est supprimé."),
            QStringLiteral("Supprimer"),
            Delete);
    }
}

void TeacherDetailView::confirmPhotoRemoval()
{
    if (const auto t = teacher()) {
        const QString name = Teacher::formatDisplayName(t->firstName, t->lastName, std::nullopt, m_settings);
        confirmThenRun(QStringLiteral("Supprimer la photo de ") + name + QStringLiteral(" ?"),
            QStringLiteral("La photo sera supprimée de cet ordinateur."),
            QStringLiteral("Supprimer la photo"),
            RemovePhoto);
    }
}

// A destructive action on the teacher on display, once confirmed; the rights are
// checked again when the answer comes.
void TeacherDetailView::confirmThenRun(const QString& title, const QString& detail, const QString& button, int kind)
{
    const Teacher shown = *teacher();
    MessageBoxes::open(this,
        { title,
            detail,
            { { button, QMessageBox::DestructiveRole }, { QStringLiteral("Annuler"), QMessageBox::RejectRole } },
            QMessageBox::Warning },
        [this, shown, kind](QMessageBox::ButtonRole role) {
            if (role == QMessageBox::DestructiveRole
                && m_access.canEditShared(QStringLiteral("teachers"), m_teacherId)) {
                runAction(kind, shown, QString(), LoadGuard::watch(this));
            }
        });
}

void TeacherDetailView::reactivate()
{
    if (const auto t = teacher()) {
        runAction(Reactivate, *t, QString(), LoadGuard::watch(this));
    }
}

QCoro::Task<> TeacherDetailView::runAction(int kind, Teacher teacher, QString file, LoadGuard::Ticket ticket)
{
    TeachersViewModel& store = m_store;
    EditAccess& access = m_access;
    try {
        switch (kind) {
        case StorePhoto:
        case StoreDroppedPhoto:
            co_await store.setPhoto(teacher.id, file);
            break;
        case RemovePhoto:
            co_await store.removePhoto(teacher.id);
            break;
        case Delete:
            co_await store.deleteTeacher(teacher);
            break;
        case Reactivate:
            co_await store.reactivate(teacher);
            co_await access.refresh();
            break;
        default:
            break;
        }
    } catch (const std::exception& error) {
        const QString message = AppError::messageOf(error);
        if (kind == StoreDroppedPhoto) {
            QFile::remove(file);
        }
        if (!ticket.ownerAlive()) {
            co_return;
        }
        if (kind == StorePhoto || kind == StoreDroppedPhoto) {
            m_failure->report(QStringLiteral("Photo non enregistrée : ") + message);
        } else if (kind == RemovePhoto) {
            MessageBoxes::open(this,
                { QStringLiteral("La photo n'a pas pu être supprimée"),
                    message,
                    { { QStringLiteral("OK"), QMessageBox::RejectRole } },
                    QMessageBox::Warning },
                [](QMessageBox::ButtonRole) {});
        } else {
            m_failure->report(message);
        }
        co_return;
    }
    if (kind == StoreDroppedPhoto) {
        QFile::remove(file);
    }
    if (kind == Delete && ticket.ownerAlive() && m_onDeleted) {
        m_onDeleted();
    }
}
