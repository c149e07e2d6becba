/*
 * Assembles the sections of the course dialog around one shared draft, reads the stored course
 * details and saves the result. The sections show the draft straight away, while load() fetches
 * the team, options and prerequisites in the background. Saving stays disabled until that read has
 * succeeded, so lists that were not read can't be sent as empty ones. Section signals lead to
 * refreshSave(), and a unit change also updates the suggested codes and the prerequisites. save()
 * checks validity and access again, gathers the parts from the sections and closes the dialog only
 * on success.
 */
#include "views/courses/CourseFormView.h"

#include <algorithm>
#include <tuple>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/core/LoadGuard.h"
#include "services/courses/CoursesError.h"
#include "views/courses/CourseFormFactsSection.h"
#include "views/courses/CourseFormOptionsSection.h"
#include "views/courses/CourseFormOrganisationSection.h"
#include "views/courses/CourseFormParts.h"
#include "views/courses/CourseFormPrerequisitesSection.h"
#include "views/courses/CourseFormTeamSection.h"
#include "views/courses/CourseTeamEditor.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/TestId.h"

using CourseFormParts::messageLabel;

namespace {

// Set once on its label in the constructor; refreshMessages() then just shows or hides it.
const QString refusedText = QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré.");

} // namespace

CourseFormView::CourseFormView(CoursesViewModel& store,
    std::optional<Course> editing,
    std::function<void(const Course&)> onSaved,
    QWidget* parent,
    RoomsViewModel* rooms)
    : QDialog(parent)
    , m_store(store)
    , m_editing(std::move(editing))
    , m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("courses.form"));
    setWindowTitle(m_editing ? QStringLiteral("Modifier le cours") : QStringLiteral("Nouveau cours"));
    setMinimumSize(520, 620);
    // The draft must be filled before the sections are made: they take a reference to it and read
    // their starting values from it.
    m_draft = m_editing ? CourseDraft::from(*m_editing) : CourseDraft();

    auto* outer = new QVBoxLayout(this);
    auto* scroll = new PageScrollArea(this, PageScrollArea::TabStop::contentOnly);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    m_loadLabel = messageLabel(QStringLiteral("courses.form.load-error"), content);
    m_refusedLabel = messageLabel(QStringLiteral("courses.form.refused"), content);
    m_refusedLabel->setText(refusedText);
    m_errorLabel = messageLabel(QStringLiteral("courses.form.error"), content);
    column->addWidget(m_loadLabel);
    column->addWidget(m_refusedLabel);
    column->addWidget(m_errorLabel);

    m_facts = new CourseFormFactsSection(m_store, m_draft, !m_editing, content);
    column->addWidget(m_facts);
    m_organisation = new CourseFormOrganisationSection(m_store, m_draft, rooms, content);
    column->addWidget(m_organisation);

    m_options = new CourseFormOptionsSection(m_store, m_draft, content);
    column->addWidget(m_options);

    m_prerequisites = new CourseFormPrerequisitesSection(
        m_store, m_draft, m_editing ? std::optional<QString>(m_editing->id) : std::nullopt, content);
    column->addWidget(m_prerequisites);

    // The team's year is the working year at opening; the section keeps that id for as long as the
    // form is open.
    m_team
        = new CourseFormTeamSection(m_store, m_editing ? m_editing->id : QString(), m_store.workingYearId(), content);
    column->addWidget(m_team);

    auto* sheetBox = new QGroupBox(QStringLiteral("Fiche de cours"), content);
    auto* sheetColumn = new QFormLayout(sheetBox);
    m_sheetUrl = TestId::set(new QLineEdit(m_draft.sheetUrl, sheetBox), QStringLiteral("courses.form.sheet-url"));
    sheetColumn->addRow(QStringLiteral("URL de la fiche"), m_sheetUrl);
    m_description = TestId::set(new QPlainTextEdit(sheetBox), QStringLiteral("courses.form.description"));
    m_description->setPlainText(m_draft.description);
    m_description->setMinimumHeight(72);
    sheetColumn->addRow(m_description);
    column->addWidget(sheetBox);
    column->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = TestId::set(buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole),
        QStringLiteral("courses.form.cancel"));
    m_save = TestId::set(buttons->addButton(QStringLiteral("Enregistrer"), QDialogButtonBox::AcceptRole),
        QStringLiteral("courses.form.save"));
    m_save->setDefault(true);
    outer->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected to save() and not to accept(), so the dialog stays open while saving and after a
    // refusal or an error.
    connect(m_save, &QPushButton::clicked, this, [this]() { save(); });

    connect(m_facts, &CourseFormFactsSection::nameEdited, this, &CourseFormView::refreshSave);
    // Typing a new code withdraws the "already used" message, which spoke of the former code, and
    // lets the suggested option codes follow.
    connect(m_facts, &CourseFormFactsSection::codeEdited, this, [this]() {
        m_codeError.reset();
        refreshMessages();
        m_options->refreshAutoCodes();
        refreshSave();
    });
    connect(m_facts, &CourseFormFactsSection::typeChanged, m_options, &CourseFormOptionsSection::refreshAutoCodes);
    connect(m_organisation, &CourseFormOrganisationSection::unitChanged, this, &CourseFormView::onUnitChanged);
    connect(m_team, &CourseFormTeamSection::changed, this, &CourseFormView::refreshSave);
    connect(m_sheetUrl, &QLineEdit::textChanged, this, [this](const QString& text) { m_draft.sheetUrl = text; });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this]() {
        m_draft.description = m_description->toPlainText();
    });

    // The first drawing comes from the draft alone. It must precede load(), because setMembers()
    // needs the editor that m_team->rebuild() creates.
    m_options->rebuild();
    m_prerequisites->rebuild();
    m_team->rebuild();
    refreshMessages();
    refreshSave();
    // Both coroutines start at once and carry on by themselves after their first wait; the
    // constructor doesn't wait for them, so everything they touch must already exist.
    load();
    m_organisation->loadRooms();
}

// Collects the fields that can take focus, sorts them by position and moves to the neighbour of
// the current one, wrapping at both ends. The order is worked out at each Tab press, so rows
// rebuilt since the last one fall into place.
bool CourseFormView::focusNextPrevChild(bool next)
{
    // Sections rebuild their rows as the user works, which would put new rows last in
    // the focus chain: Tab goes through the fields in the order they stand on screen.
    QList<QWidget*> chain;
    for (QWidget* widget : findChildren<QWidget*>()) {
        // isVisibleTo() counts fields that are merely scrolled out of view. Widgets with a focus
        // proxy are left out so that a composite field isn't visited twice, and the window test
        // leaves out menus and child dialogs.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(this) && widget->isEnabled()
            && !widget->focusProxy() && widget->window() == this) {
            chain.append(widget);
        }
    }
    // Where a field stands: its block of the dialog (the scrolled form, the buttons),
    // then its place in that block as if it were not scrolled.
    const auto place = [this](const QWidget* widget) {
        const QWidget* block = widget;
        const QWidget* surface = nullptr;
        // Climbs to the direct child of the dialog, noting on the way the content widget of the
        // innermost scroll area. Positions measured in that content don't move with scrolling.
        while (block->parentWidget() && block->parentWidget() != this) {
            if (const auto* area = qobject_cast<const QScrollArea*>(block->parentWidget()->parentWidget());
                area && area->widget() == block && !surface) {
                surface = block;
            }
            block = block->parentWidget();
        }
        const QPoint centre = widget->mapTo(surface ? surface : block, widget->rect().center());
        // The block comes first: with the form at y 9 and the buttons at y 580, a field at (9,
        // 1400, 200) still precedes a button at (580, 15, 60), although it lies further down in
        // its own block.
        return std::tuple { block->y(), centre.y(), centre.x() };
    };
    std::stable_sort(
        chain.begin(), chain.end(), [&place](const QWidget* a, const QWidget* b) { return place(a) < place(b); });
    if (chain.isEmpty()) {
        return QDialog::focusNextPrevChild(next);
    }
    QWidget* current = focusWidget();
    // The focused widget may be missing from the chain because it delegates to a proxy, so the
    // proxies are followed until one is listed.
    while (current && !chain.contains(current) && current->focusProxy()) {
        current = current->focusProxy();
    }
    const qsizetype at = chain.indexOf(current);
    const qsizetype count = chain.size();
    // Going back adds count - 1 instead of subtracting 1, which keeps the remainder from being
    // negative. With 5 fields, back from 0 gives 4 and forward from 4 gives 0. With no current
    // field, Tab starts at the first and Backtab at the last.
    const qsizetype target = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// The unit feeds the suggested option codes and, through its level, the prerequisites on offer.
// The colour follows it only for a new course, so an existing course keeps the colour it has.
void CourseFormView::onUnitChanged()
{
    m_options->refreshAutoCodes();
    m_prerequisites->rebuild();
    if (m_editing) {
        return;
    }
    m_facts->followUnitColour();
}

// --- options

const QList<CourseBranch>& CourseFormView::courseBranches() const
{
    return m_options->branches();
}

const QHash<int, QString>& CourseFormView::autoBranchCodes() const
{
    return m_options->autoCodes();
}

void CourseFormView::setOption(int number, bool on)
{
    m_options->setOption(number, on);
}

QString CourseFormView::suggestedBranchCode(const CourseDraft& draft, int number, const CoursesViewModel& store)
{
    return CourseFormOptionsSection::suggestedBranchCode(draft, number, store);
}

// --- prerequisites

const QList<PrerequisiteTarget>& CourseFormView::prerequisites() const
{
    return m_prerequisites->targets();
}

void CourseFormView::addPrerequisite(const PrerequisiteTarget& target)
{
    m_prerequisites->add(target);
}

void CourseFormView::removePrerequisite(const PrerequisiteTarget& target)
{
    m_prerequisites->remove(target);
}

// --- team

QList<TeamMember> CourseFormView::team() const
{
    return m_team->members();
}

const std::optional<QString>& CourseFormView::teamYearId() const
{
    return m_team->yearId();
}

// Null when there is no working year, so callers must test it. A rebuild of the team section
// replaces the editor, so the pointer shouldn't be kept.
CourseTeamEditor* CourseFormView::teamEditor() const
{
    return m_team->editor();
}

void CourseFormView::addPickedTeacher(const Teacher& teacher)
{
    m_team->addPickedTeacher(teacher);
}

void CourseFormView::openTeacherPicker()
{
    m_team->openTeacherPicker();
}

QColor CourseFormView::selectedColor() const
{
    return m_facts->selectedColor();
}

void CourseFormView::setSelectedColor(const QColor& colour)
{
    m_facts->setSelectedColor(colour);
}

QColor CourseFormView::levelColor(StudyLevel level)
{
    return CourseFormFactsSection::levelColor(level);
}

// --- load and save

QCoro::Task<> CourseFormView::load()
{
    // Taken before the wait and tested after it on both paths, success and failure, since the
    // dialog may be gone when the read returns.
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    const std::optional<QString> yearId = m_team->yearId();
    const std::optional<QString> courseId = m_editing ? std::optional<QString>(m_editing->id) : std::nullopt;
    try {
        const CourseWritesStore::CourseFormData data = co_await m_store.writes().readCourseForm(courseId, yearId);
        if (!ticket) {
            co_return;
        }
        // Needed for a new course too: canSave() checks the members' dates against this span.
        m_team->setYear(data.yearSpan);
        if (m_editing) {
            m_team->setMembers(data.team);
            m_options->setBranches(data.branches);
            QList<PrerequisiteTarget> prerequisites;
            for (const CoursePrerequisite& row : data.prerequisites) {
                const auto target = row.target();
                // Rows without a usable target are skipped and repeated ones kept once, because
                // setTargets() stores the list as given.
                if (target && !prerequisites.contains(*target)) {
                    prerequisites.append(*target);
                }
            }
            m_prerequisites->setTargets(prerequisites);
            // The rebuilds come after the stored values are set, as setTargets() doesn't redraw by
            // itself.
            m_options->rebuild();
            m_prerequisites->rebuild();
        }
        m_loadState = LoadState::Loaded;
    } catch (const std::exception& error) {
        if (!ticket) {
            co_return;
        }
        // Failed keeps canSave() false while the form stays open, so the user has to reopen it to
        // try again.
        m_loadState = LoadState::Failed;
        m_loadError = QStringLiteral("Le cours n'a pas pu être lu ; rien ne sera enregistré. Fermez le formulaire et "
                                     "réessayez (")
            + AppError::messageOf(error) + QStringLiteral(").");
    }
    refreshMessages();
    refreshSave();
}

// Requires a valid draft, a finished read and no save under way, then checks the team. One member
// with reversed dates, or dates that don't fit the year, is enough to block saving.
bool CourseFormView::canSave() const
{
    if (!m_draft.isValid() || m_isSaving || m_loadState != LoadState::Loaded) {
        return false;
    }
    // The editor is null without a working year; there is then no team to check.
    if (m_team->editor() && m_team->editor()->holdsRefusedDay()) {
        return false;
    }
    for (const TeamMember& member : team()) {
        if (CourseTeamEditor::datesReversed(member.link) || !CourseTeam::fitsYear(member.link, m_team->year())) {
            return false;
        }
    }
    return true;
}

void CourseFormView::refreshSave()
{
    m_save->setEnabled(canSave());
}

// Brings the message labels in line with the stored state. Code that changes one of those states
// must call this for the change to show.
void CourseFormView::refreshMessages()
{
    m_loadLabel->setText(m_loadError.value_or(QString()));
    m_loadLabel->setVisible(m_loadError.has_value());
    m_refusedLabel->setVisible(m_refused);
    m_errorLabel->setText(m_saveError.value_or(QString()));
    m_errorLabel->setVisible(m_saveError.has_value());
    m_facts->showCodeError(m_codeError);
}

QCoro::Task<> CourseFormView::save()
{
    // Done before canSave(), so that whatever the editor settles here is part of the check and of
    // the team sent.
    if (m_team->editor()) {
        m_team->editor()->finishTyping();
    }
    if (!canSave()) {
        co_return;
    }
    const std::optional<QString> recordId = m_editing ? std::optional<QString>(m_editing->id) : std::nullopt;
    // The record id is none for a new course. A refusal returns before m_isSaving is set, so the
    // button remains usable.
    if (!m_store.access().canEditShared(QStringLiteral("courses"), recordId)) {
        m_refused = true;
        refreshMessages();
        co_return;
    }
    m_refused = false;
    // Set before the first wait: canSave() is then false, which stops a second click from starting
    // another save.
    m_isSaving = true;
    refreshMessages();
    refreshSave();
    std::optional<CourseTeamDraft> teamDraft;
    const std::optional<QString>& teamYearId = m_team->yearId();
    // Without a year the team draft stays none, which differs from a draft with an empty list of
    // links, meaning a year whose team has no members.
    if (teamYearId) {
        CourseTeamDraft draft { *teamYearId, {} };
        for (const TeamMember& member : team()) {
            TeamLink link = member.link;
            // Stamps the team's year on the copy of each link, so that all links agree with the
            // year of the draft they go into.
            link.yearId = *teamYearId;
            draft.links.append(link);
        }
        teamDraft = draft;
    }
    QList<std::pair<int, QString>> branches;
    for (const CourseBranch& row : m_options->branches()) {
        // Rows without a positive id are not sent: of rows with ids 0 and 3, only 3 goes on with
        // its code.
        if (row.branchId > 0) {
            branches.append({ row.branchId, row.branchCode });
        }
    }
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    // Fetched before the wait, because the refresh below runs before the ticket is tested and so
    // must not go through this dialog. The access data is thus refreshed even if the form was
    // closed meanwhile.
    EditAccess* access = &m_store.access();
    try {
        const Course saved = co_await m_store.writes().saveCourseForm(
            m_editing, m_draft, teamDraft, branches, m_prerequisites->targets());
        co_await access->refresh();
        if (!ticket) {
            co_return;
        }
        // The callback runs before the dialog closes and is given the course as the store returned
        // it.
        if (m_onSaved) {
            m_onSaved(saved);
        }
        // m_isSaving stays true after success, so the final refreshSave() leaves the button
        // disabled.
        accept();
    } catch (const CourseCodeAlreadyExistsError& error) {
        if (!ticket) {
            co_return;
        }
        // Shown at the code field rather than in the general error label, and withdrawn at the
        // next edit of the code. Clearing m_isSaving lets the user correct the code and save
        // again.
        m_codeError = QStringLiteral("Le code « ") + error.code() + QStringLiteral(" » est déjà utilisé.");
        m_isSaving = false;
    } catch (const std::exception& error) {
        if (!ticket) {
            co_return;
        }
        m_saveError = QStringLiteral("Enregistrement impossible : ") + AppError::messageOf(error);
        m_isSaving = false;
    }
    refreshMessages();
    refreshSave();
}
