/*
 * Shows one student's record and keeps it in step with the models it reads. Their change signals,
 * a tab change, a picked year and a loaded history all lead to refresh, which looks the student up
 * again and shows either the not-found page or the content. The content is built once, on the
 * first refresh that finds the student; after that only the header and the year bar are replaced,
 * and the other parts receive new inputs. The year shown is the picked one or else a default, and
 * most parts depend on it. Each refresh that finds the student ends by reporting a changed pane to
 * the host.
 */
#include "views/students/StudentDetailView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "models/programme/BranchCatalog.h"
#include "models/students/StudentTexts.h"
#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/YearService.h"
#include "services/students/StudentRecordsStore.h"
#include "services/students/StudentsViewModel.h"
#include "services/sync/SyncService.h"
#include "views/students/StudentAttendanceTab.h"
#include "views/students/StudentDocumentsTab.h"
#include "views/students/StudentGradesTab.h"
#include "views/students/StudentInfoTab.h"
#include "views/students/StudentNotesTab.h"
#include "views/students/StudentRecordActions.h"
#include "views/students/StudentRecordStyle.h"
#include "views/students/StudentYearBar.h"
#include "views/students/StudentYearOutcome.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/Dates.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/NarrowTabs.h"
#include "views/widgets/TabOrder.h"
#include "views/widgets/TestId.h"

namespace {

// Gives the levels an order that pathCounts can compare. The switch has no default label, so a
// compiler can warn when a level is added without a rank.
int levelRank(StudyLevel level)
{
    switch (level) {
    case StudyLevel::Bac1:
        return 1;
    case StudyLevel::Bac2:
        return 2;
    case StudyLevel::Bac3:
        return 3;
    }
    return 0;
}

// Takes a widget off the screen now and deletes it once the current event is over.
void retire(QWidget* widget)
{
    // Null is accepted: the first refresh has no old header or year bar to retire.
    if (widget) {
        widget->hide(); // a hidden widget takes no room in its layout
        widget->deleteLater();
    }
}

} // namespace

// The actions object takes onDeleted from m_callbacks, not from the parameter, which has been
// moved from by then; this relies on m_callbacks being declared before m_actions. It also receives
// this view while members such as m_stack are not set yet, so its constructor must not read them.
StudentDetailView::StudentDetailView(
    const StudentRecordContext& context, const QString& studentId, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_callbacks(std::move(callbacks))
    , m_studentId(studentId)
    , m_failure(new FailureAlert(this))
    , m_actions(new StudentRecordActions(context, *this, m_callbacks.onDeleted))
{
    TestId::set(this, QStringLiteral("students.detail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_notFound = new EmptyState(QStringLiteral("person.fill"),
        QStringLiteral("Étudiant introuvable"),
        QStringLiteral("Cet·te étudiant·e n'existe plus."),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        m_stack);
    m_stack->addWidget(m_notFound);
    column->addWidget(m_stack);

    // Every input of the screen leads to the one refresh.
    StudentsViewModel* store = m_context.students;
    connect(store, &StudentsViewModel::studentsChanged, this, &StudentDetailView::refresh);
    connect(store, &StudentsViewModel::enrolmentFactsChanged, this, &StudentDetailView::refresh);
    connect(store, &StudentsViewModel::localOnlyStudentIdsChanged, this, &StudentDetailView::refresh);
    YearService* years = m_context.years;
    connect(years, &YearService::yearsChanged, this, &StudentDetailView::refresh);
    connect(years, &YearService::activeYearChanged, this, &StudentDetailView::refresh);
    connect(years, &YearService::viewingYearIdChanged, this, &StudentDetailView::refresh);
    connect(m_context.access, &EditAccess::contextChanged, this, &StudentDetailView::refresh);
    connect(m_context.access, &EditAccess::snapshotChanged, this, &StudentDetailView::refresh);
    connect(m_context.settings, &Settings::changed, this, &StudentDetailView::refresh);
    // The courses and the sync service may be null and are tested before use. The students, years,
    // access and settings are used directly, so the context has to provide them.
    if (m_context.courses) {
        connect(m_context.courses, &CoursesViewModel::coursesChanged, this, &StudentDetailView::refresh);
        connect(m_context.courses, &CoursesViewModel::teachingUnitsChanged, this, &StudentDetailView::refresh);
    }
    // The comment comes first because buildContent, called by refresh, puts it into the new
    // outcome row. This refresh still has an empty history and so shows no year bar; loadHistory
    // refreshes again once the enrolments are there.
    reloadComment();
    refresh();
    loadHistory(m_studentId);
}

StudentDetailView::~StudentDetailView() = default;

void StudentDetailView::setStudentId(const QString& studentId)
{
    if (studentId == m_studentId) {
        return;
    }
    m_studentId = studentId;
    // The picked year goes before the comment is read, since shownYearId would otherwise look up
    // the new student's comment under the year picked for the previous one.
    m_profileYearId.reset();
    reloadComment();
    refresh();
    loadHistory(m_studentId);
}

std::optional<Student> StudentDetailView::student() const
{
    return m_context.students->students().find(m_studentId);
}

int StudentDetailView::selectedTab() const
{
    // There are no tabs until the student has been found once: until then the index reads as 0 and
    // setSelectedTab does nothing.
    return m_tabs ? m_tabs->currentIndex() : 0;
}

void StudentDetailView::setSelectedTab(int tab)
{
    if (m_tabs) {
        m_tabs->setCurrentIndex(tab);
    }
}

std::optional<QString> StudentDetailView::defaultYearId() const
{
    // The year being viewed wins over the active one. With neither, the result is empty and the
    // record stands for all years, without an outcome row.
    if (const auto& viewing = m_context.years->viewingYearId()) {
        return viewing;
    }
    if (const auto& active = m_context.years->activeYear()) {
        return active->id;
    }
    return std::nullopt;
}

std::optional<QString> StudentDetailView::shownYearId() const
{
    return m_profileYearId ? m_profileYearId : defaultYearId();
}

QString StudentDetailView::profileYearLabel() const
{
    const std::optional<QString> shown = shownYearId();
    if (!shown) {
        return QStringLiteral("Toutes les années");
    }
    for (const AcademicYear& year : m_context.years->years()) {
        if (year.id == *shown) {
            return year.label;
        }
    }
    // A year is set but the list does not hold it: a dash, unlike the text for no year at all.
    return QStringLiteral("\u2014");
}

QList<AcademicYear> StudentDetailView::enrolledYears() const
{
    // The set drops repeated years, and the result follows the order of the year list, not of the
    // history. A history of B, A, B with the years A, B, C gives A, B; a history year missing from
    // the list is left out.
    QSet<QString> ids;
    for (const EnrollmentHistoryItem& item : m_history) {
        ids.insert(item.yearId);
    }
    QList<AcademicYear> out;
    for (const AcademicYear& year : m_context.years->years()) {
        if (ids.contains(year.id)) {
            out.append(year);
        }
    }
    return out;
}

void StudentDetailView::chooseYear(const QString& yearId)
{
    // Clearing the pick lets the screen follow the default again. If A is the default, picking B
    // keeps B when the default moves to C, whereas picking A moves on to C with it.
    const std::optional<QString> fallback = defaultYearId();
    if (fallback && *fallback == yearId) {
        m_profileYearId.reset();
    } else {
        m_profileYearId = yearId;
    }
    reloadComment();
    refresh();
}

QString StudentDetailView::displayName(const Student& student) const
{
    return Student::formatDisplayName(student.effectiveFirstName(), student.lastName, *m_context.settings);
}

QString StudentDetailView::footerText(const Student& student)
{
    // A student without a creation date gives an empty text, on which refresh hides the footer.
    if (student.createdAt.trimmed().isEmpty()) {
        return {};
    }
    const QString verb = StudentTexts::byGender(
        student.gender, QStringLiteral("Ajouté"), QStringLiteral("Ajoutée"), QStringLiteral("Ajouté·e"));
    return verb + QStringLiteral(" le ") + Dates::formattedDate(student.createdAt, Dates::Style::Long);
}

// Sets the comment without comparing, unlike refresh. When the student or the year changes, what
// the row held must go even if both stored comments are equal, for instance both empty.
void StudentDetailView::reloadComment()
{
    const QString stored = m_context.students->outcomeComment(m_studentId, shownYearId());
    m_lastStoredComment = stored;
    if (m_outcome) {
        m_outcome->setComment(stored);
    }
}

QCoro::Task<> StudentDetailView::loadHistory(QString studentId)
{
    // The id is a by-value parameter, so the coroutine keeps its own copy while it waits, even if
    // m_studentId changes in the meantime.
    const LoadGuard::Ticket ticket = m_historyLoads.begin(this);
    QList<EnrollmentHistoryItem> history = co_await m_context.students->recordStore().enrollmentHistory(studentId);
    // A result whose ticket is no longer current is dropped before any member is touched, and
    // historyLoaded is not emitted for it.
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_history = std::move(history);
    // Refreshing first means that listeners of historyLoaded find the year bar already made from
    // the new history.
    refresh();
    Q_EMIT historyLoaded();
}

void StudentDetailView::buildContent()
{
    // Makes the parts that are kept from one student to the next. The header and the year bar only
    // get empty slots here, because refresh makes them anew each time.
    m_content = new QWidget(m_stack);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_headerSlot = new QVBoxLayout;
    column->addLayout(m_headerSlot);
    column->addWidget(StudentRecordStyle::divider(m_content));
    m_yearSlot = new QVBoxLayout;
    column->addLayout(m_yearSlot);
    m_outcome = new StudentYearOutcome(m_content);
    // Refresh sets the comment only when it differs from m_lastStoredComment, so a new row has to
    // start with that same value or it would stay empty.
    m_outcome->setComment(m_lastStoredComment.value_or(QString()));
    connect(m_outcome, &StudentYearOutcome::chipClicked, m_actions, &StudentRecordActions::setOutcome);
    connect(m_outcome, &StudentYearOutcome::commentSubmitted, m_actions, &StudentRecordActions::submitComment);
    column->addWidget(m_outcome);
    m_outcomeLine = StudentRecordStyle::divider(m_content);
    column->addWidget(m_outcomeLine);

    // The optional is read without a test because refresh calls this method only after it has
    // found the student.
    const Student s = *student();
    const std::optional<QString> year = shownYearId();
    // Where the tabs' titles do not fit side by side, this picker names them.
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(12, 6, 12, 6);
    auto* picker = TestId::set(new QComboBox(m_content), QStringLiteral("students.detail.tab-picker"));
    picker->setAccessibleName(QStringLiteral("Onglet"));
    pickerRow->addWidget(picker, 1);
    column->addLayout(pickerRow);
    m_tabs = TestId::set(new QTabWidget(m_content), QStringLiteral("students.detail.tabs"));
    m_info = new StudentInfoTab(m_context, s, m_tabs);
    m_attendance = new StudentAttendanceTab(m_context, m_studentId, year, m_tabs);
    m_grades = new StudentGradesTab(m_context, m_studentId, year, m_tabs);
    m_documents = new StudentDocumentsTab(m_context, m_studentId, m_tabs);
    m_notes = new StudentNotesTab(m_context, m_studentId, m_tabs);
    m_tabs->addTab(m_info, Icons::icon(QStringLiteral("person.fill")), QStringLiteral("Informations"));
    m_tabs->addTab(m_attendance, Icons::icon(QStringLiteral("calendar.badge.checkmark")), QStringLiteral("Présences"));
    m_tabs->addTab(m_grades, Icons::icon(QStringLiteral("checkmark.seal.fill")), QStringLiteral("Cotations"));
    m_tabs->addTab(m_documents, Icons::icon(QStringLiteral("paperclip")), QStringLiteral("Documents"));
    m_tabs->addTab(m_notes, Icons::icon(QStringLiteral("note.text")), QStringLiteral("Observations"));
    new NarrowTabs(*m_tabs, *picker);
    // A tab change goes through refresh so that the host hears of the new index. The changes that
    // adding the tabs causes are not reported, as the connection comes after them.
    connect(m_tabs, &QTabWidget::currentChanged, this, &StudentDetailView::refresh);
    // In a short column the tabs give way, their pages scrolling: the header, the year
    // bar and the outcome above them keep the height their width asks.
    m_tabs->setMinimumHeight(m_tabs->tabBar()->sizeHint().height() + 4 * m_tabs->fontMetrics().height());
    column->addWidget(m_tabs, 1);
    column->addWidget(StudentRecordStyle::divider(m_content));
    m_footer = TestId::set(new QLabel(m_content), QStringLiteral("students.detail.created-at"));
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setAlignment(Qt::AlignCenter);
    m_footer->setContentsMargins(12, 8, 12, 8);
    QFont small = m_footer->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    m_footer->setFont(small);
    column->addWidget(m_footer);
    m_stack->addWidget(m_content);
}

StudentHeader::PathCounts StudentDetailView::pathCounts(const QString& yearId) const
{
    StudentHeader::PathCounts counts;
    // The total counts each course id of the path, even one the course list does not know. The two
    // other counts need a known course, unit and level, so their sum can be lower: for a Bac2
    // group, one Bac1 course, one Bac3 course and one without a level give a total of 3, one
    // retake and one advance.
    const QSet<QString> ids = m_context.students->pathCourseIds(m_studentId, yearId);
    counts.total = int(ids.size());
    const std::optional<ClassGroup> group = m_context.students->classGroup(m_studentId, yearId);
    // Without the courses or a group there is nothing to compare levels with, so only the total is
    // filled.
    if (!m_context.courses || !group) {
        return counts;
    }
    for (const Course& course : m_context.courses->courses()) {
        if (!ids.contains(course.id)) {
            continue;
        }
        const std::optional<TeachingUnit> unit = m_context.courses->teachingUnit(course.teachingUnitId);
        if (!unit || !unit->studyLevel) {
            continue;
        }
        if (levelRank(*unit->studyLevel) > levelRank(group->level())) {
            ++counts.advances;
        } else {
            ++counts.retakes;
        }
    }
    return counts;
}

StudentHeader::Inputs StudentDetailView::headerInputs(const Student& s) const
{
    StudentHeader::Inputs inputs;
    inputs.student = s;
    inputs.displayName = displayName(s);
    inputs.canEdit = m_actions->canEdit();
    inputs.localOnly = m_context.students->localOnlyStudentIds().contains(s.id);
    if (m_context.sync && m_context.sync->mode() == SyncMode::Synchronised) {
        inputs.linkSheet = m_context.linkSheet;
    }
    const std::optional<QString> year = shownYearId();
    // Without a year, the group, the path and its counts keep their default values, as each of
    // them belongs to one year.
    if (!year) {
        return inputs;
    }
    inputs.group = m_context.students->classGroup(s.id, year);
    if (inputs.group) {
        inputs.groupColour = Colours::badgeColor(inputs.group->rawValue(), *m_context.settings, palette());
        QStringList help;
        // The help text reads as the branch label, a dash and the group's name, or the group's
        // name alone for a student without a branch.
        if (s.branch) {
            help.append(BranchCatalog::current().info(s.branch->number).label);
        }
        help.append(inputs.group->displayName());
        inputs.groupHelp = help.join(QStringLiteral(" \u2014 "));
    }
    inputs.hasPath = m_context.students->hasPAE(s.id, year);
    if (inputs.hasPath) {
        // A path can exist without a group, which leaves no badge colour to use; the palette's
        // highlight takes its place.
        inputs.pathTint = inputs.group ? inputs.groupColour : palette().color(QPalette::Highlight);
        inputs.counts = pathCounts(*year);
    }
    return inputs;
}

void StudentDetailView::refresh()
{
    // The work below can set off signals that are connected to this same method, so a nested call
    // returns at once. Each way out has to lower the flag again, or the screen would stop
    // updating.
    if (m_refreshing) {
        return;
    }
    m_refreshing = true;
    const std::optional<Student> found = student();
    if (!found) {
        // Content that was already built is kept behind this page and shown again if the student
        // comes back. The host gets no pane report on this path.
        m_stack->setCurrentWidget(m_notFound);
        m_refreshing = false;
        return;
    }
    if (!m_content) {
        buildContent();
    }
    const Student& s = *found;
    const std::optional<QString> year = shownYearId();

    // The old band and bar may be the senders of the signal that led here.
    retire(m_header);
    m_header = new StudentHeader(headerInputs(s), m_content);
    connect(m_header, &StudentHeader::archiveRequested, m_actions, &StudentRecordActions::requestArchive);
    connect(m_header, &StudentHeader::unarchiveRequested, m_actions, &StudentRecordActions::unarchive);
    connect(m_header, &StudentHeader::deleteRequested, m_actions, &StudentRecordActions::requestDelete);
    connect(m_header, &StudentHeader::editRequested, this, [this]() {
        // The student is looked up at the time of the click: s above refers to a local of this
        // call, and the record may have changed or gone since.
        if (const auto s = student(); s && m_callbacks.onEdit) {
            m_callbacks.onEdit(*s);
        }
    });
    connect(m_header, &StudentHeader::choosePhotoRequested, m_actions, &StudentRecordActions::choosePhoto);
    connect(m_header, &StudentHeader::pathEditRequested, m_actions, &StudentRecordActions::openPathEditor);
    connect(m_header, &StudentHeader::removePhotoRequested, m_actions, &StudentRecordActions::requestPhotoRemoval);
    connect(m_header, &StudentHeader::photoDropped, m_actions, [this](const QString& file) {
        m_actions->storePhoto(file, true);
    });
    m_headerSlot->addWidget(m_header);

    retire(m_yearBar);
    // There may be no new bar below, and the old one is about to be deleted: without this reset,
    // yearBar() and the tab order would be left with a dangling pointer.
    m_yearBar = nullptr;
    const QList<AcademicYear> enrolled = enrolledYears();
    if (!enrolled.isEmpty()) {
        StudentYearBar::Inputs bar;
        bar.years = enrolled;
        bar.shownYearId = year;
        bar.label = profileYearLabel();
        bar.picked = m_profileYearId.has_value();
        // Creating a path is offered only to someone who can edit, for a year in which the student
        // is enrolled and has no path yet.
        bar.offerPath = m_actions->canEdit() && year && m_context.students->isEnrolled(s.id, year)
            && !m_context.students->hasPAE(s.id, year);
        m_yearBar = new StudentYearBar(bar, m_content);
        connect(m_yearBar, &StudentYearBar::yearChosen, this, &StudentDetailView::chooseYear);
        connect(m_yearBar, &StudentYearBar::activatePathRequested, m_actions, &StudentRecordActions::activatePath);
        m_yearSlot->addWidget(m_yearBar);
    }

    const bool outcomeShown = defaultYearId().has_value();
    m_outcome->setVisible(outcomeShown);
    const QString stored = m_context.students->outcomeComment(s.id, year);
    // The row is written only when the stored text has changed, so a refresh for another reason,
    // such as a setting, does not overwrite a comment being typed.
    if (stored != m_lastStoredComment) {
        m_lastStoredComment = stored;
        m_outcome->setComment(stored);
    }
    // An archived student is read-only, its year's decision too.
    m_outcome->setInputs(m_context.students->outcome(s.id, year), stored, m_actions->canEdit() && !s.isArchived);
    // This line closes the year bar and the outcome row; when neither is shown, the divider under
    // the header is enough.
    m_outcomeLine->setVisible(outcomeShown || !enrolled.isEmpty());

    m_info->setStudent(s);
    // The same tab objects serve each student, so the id is passed along with the year each time.
    m_attendance->setInputs(s.id, year);
    m_grades->setInputs(s.id, year);
    m_documents->setStudentId(s.id);
    m_notes->setStudentId(s.id);

    // The header and the year bar are made again here: their controls come before the
    // outcome row and the tabs, as they are read.
    TabOrder::placeBefore(outcomeShown ? static_cast<QWidget*>(m_outcome) : m_tabs, { m_header, m_yearBar });

    const QString footer = footerText(s);
    m_footer->setVisible(!footer.isEmpty());
    m_footer->setText(footer);
    m_stack->setCurrentWidget(m_content);

    const Pane pane { m_studentId, selectedTab(), year, profileYearLabel() };
    // The flag goes down before the host is called, so that a call to setStudentId or chooseYear
    // from onPaneChange can refresh the screen.
    m_refreshing = false;
    // The first pane differs from the empty m_lastPane and is reported. The new pane is stored
    // before the call, so a nested refresh that ends in the same pane does not report it again.
    if (pane != m_lastPane) {
        m_lastPane = pane;
        if (m_callbacks.onPaneChange) {
            m_callbacks.onPaneChange(pane);
        }
    }
}
