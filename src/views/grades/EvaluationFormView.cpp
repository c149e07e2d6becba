/*
 * Runs the dialog that creates or edits an evaluation: the widgets write each change into one
 * draft, and refresh() then derives the messages, the total and the state of the save button from
 * it. Pressing save emits a signal, which the handler set up by the static open() answers by
 * checking the draft, then the rights, then starting a coroutine that writes through the store.
 * Stored criteria arrive by another coroutine, and saving stays blocked until they do. The form
 * measures itself again whenever its fields are laid out. Both coroutines hold the form weakly,
 * since it can be closed while they wait.
 */
#include "views/grades/EvaluationFormView.h"

#include <algorithm>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "models/common/NumberTexts.h"
#include "models/courses/CourseListing.h"
#include "models/grades/ScoreText.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/CurrentTeacher.h"
#include "services/access/EditAccess.h"
#include "services/courses/CoursesViewModel.h"
#include "services/grades/GradesViewModel.h"
#include "services/preferences/PreferenceKeys.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/DateField.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FocusOnOpening.h"
#include "views/widgets/PickerTypeAhead.h"
#include "views/widgets/TabOrder.h"
#include "views/widgets/TestId.h"

namespace {

// The table name for every rights question here, so that the courses offered and the check made at
// save ask about the same table.
const QString evaluationsTable = QStringLiteral("evaluations");

// A number as the user's locale writes it, at most three decimals.
QString numberText(double value)
{
    return NumberTexts::decimal(value);
}

// A typed number, with a decimal comma or point; finite plain decimals only.
std::optional<double> readNumber(const QString& text)
{
    // An empty optional means the text does not read. Callers must handle that case apart from a
    // typed zero, which is a number.
    return ScoreText::parseTrimmed(NumberTexts::withoutGrouping(text));
}

QLineEdit* numberField(double value, const QString& testId, QWidget* parent)
{
    auto* field = TestId::set(new QLineEdit(numberText(value), parent), testId);
    return field;
}

// The arguments are taken by value because the coroutine goes on after its caller has returned.
// The QPointer turns null if the form is destroyed during the wait, and the result is then
// dropped. The store is a plain pointer and must outlive the read.
QCoro::Task<> readCriteria(QPointer<EvaluationFormView> form, GradesViewModel* store, QString evaluationId)
{
    try {
        const QList<EvaluationCriterion> criteria = co_await store->grading().fetchCriteria(evaluationId);
        if (form) {
            form->setCriteria(criteria);
        }
    } catch (const std::exception& error) {
        if (form) {
            form->setCriteriaFailed(AppError::messageOf(error));
        }
    }
}

// Writes the draft, then closes the form on success or gives it back to the user on failure.
// `created` is called for a new evaluation even when the form has gone in the meantime, because
// the store's result does not depend on the dialog.
QCoro::Task<> saveEvaluation(QPointer<EvaluationFormView> form,
    GradesViewModel* store,
    FailureAlert* failure,
    std::function<void(const Evaluation&)> created)
{
    // Both are copied before the first co_await: afterwards the form may no longer exist, and the
    // catch block still needs to know whether this was a change or a creation.
    const EvaluationDraft draft = form->draft();
    const std::optional<Evaluation> evaluation = form->evaluation();
    try {
        if (evaluation) {
            co_await store->updateEvaluation(*evaluation, draft);
        } else {
            const Evaluation made = co_await store->createEvaluation(draft);
            if (created) {
                created(made);
            }
        }
        if (form) {
            form->accept();
        }
    } catch (const std::exception& error) {
        // The alert is a child of the form, so the test on the form guards `failure` too. Saving
        // is switched off first, which lets the user try again with the fields as they were left.
        if (form) {
            form->setSaving(false);
            const QString verdict
                = evaluation ? QStringLiteral("Évaluation non modifiée") : QStringLiteral("Évaluation non créée");
            failure->report(verdict + QStringLiteral(" : ") + AppError::messageOf(error));
        }
    }
}

} // namespace

// Builds the widgets from the draft, connects them, then brings rows and visibility in line with
// it. A new evaluation or a single-score one has no stored criteria to wait for, so it is ready at
// once; a Multi evaluation starts unready until setCriteria() is called.
EvaluationFormView::EvaluationFormView(const std::optional<Evaluation>& evaluation,
    const QList<CourseGroup>& courses,
    const QList<JurySession>& jurySessions,
    QWidget* parent)
    : QDialog(parent)
    , m_evaluation(evaluation)
    , m_draft(evaluation ? EvaluationDraft::from(*evaluation) : EvaluationDraft())
    , m_criteriaReady(!evaluation || evaluation->mode != EvaluationMode::Multi)
{
    setObjectName(QStringLiteral("grades.form"));
    setWindowTitle(evaluation ? QStringLiteral("Modifier l'évaluation") : QStringLiteral("Nouvelle évaluation"));
    setMinimumSize(420, 380);
    // The fields scroll when they need more than the screen; the buttons stay below them.
    auto* outer = new QVBoxLayout(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("grades.form.scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QFormLayout();

    m_course = TestId::set(new QComboBox(this), QStringLiteral("grades.form.course"));
    PickerTypeAhead::install(m_course);
    fillCourses(courses);
    fields->addRow(QStringLiteral("Cours"), m_course);

    m_mode = TestId::set(new QComboBox(this), QStringLiteral("grades.form.mode"));
    m_mode->addItem(label(EvaluationMode::Single), int(EvaluationMode::Single));
    m_mode->addItem(label(EvaluationMode::Multi), int(EvaluationMode::Multi));
    // The enum is stored as an int in the item data, so it has to be looked up as an int as well;
    // the change handler casts it back.
    m_mode->setCurrentIndex(m_mode->findData(int(m_draft.mode)));
    fields->addRow(QStringLiteral("Mode"), m_mode);

    m_type = TestId::set(new QComboBox(this), QStringLiteral("grades.form.type"));
    m_type->addItem(label(EvalType::Informal), int(EvalType::Informal));
    m_type->addItem(label(EvalType::Formal), int(EvalType::Formal));
    m_type->setCurrentIndex(m_type->findData(int(m_draft.evalType)));
    fields->addRow(QStringLiteral("Type"), m_type);

    m_jury = TestId::set(new QComboBox(this), QStringLiteral("grades.form.jury"));
    // The empty id stands for no session: the change handler turns it into an empty optional in
    // the draft.
    m_jury->addItem(QStringLiteral("Aucune"), QString());
    for (const JurySession& session : jurySessions) {
        m_jury->addItem(session.name, session.id);
    }
    if (m_draft.jurySessionId) {
        const int at = m_jury->findData(*m_draft.jurySessionId);
        m_jury->setCurrentIndex(at < 0 ? 0 : at);
    }
    m_juryLabel = new QLabel(QStringLiteral("Séance de jury"), this);
    fields->addRow(m_juryLabel, m_jury);

    m_name = TestId::set(new QLineEdit(m_draft.name, this), QStringLiteral("grades.form.name"));
    m_name->setPlaceholderText(QStringLiteral("Ex : DS 1"));
    fields->addRow(QStringLiteral("Nom"), m_name);

    m_date = TestId::set(new DateField(m_draft.date, this), QStringLiteral("grades.form.date"));
    m_date->setDisplayFormat(QStringLiteral("d MMMM yyyy"));
    m_date->setCalendarPopup(true);
    fields->addRow(QStringLiteral("Date"), m_date);
    fields->addRow(QString(), m_date->refusalLabel());

    m_maxScore = numberField(m_draft.maxScore, QStringLiteral("grades.form.max-score"), this);
    m_maxScoreLabel = new QLabel(QStringLiteral("Note max"), this);
    fields->addRow(m_maxScoreLabel, m_maxScore);
    m_coefficient = numberField(m_draft.coefficient, QStringLiteral("grades.form.coefficient"), this);
    fields->addRow(QStringLiteral("Coefficient"), m_coefficient);
    m_description = TestId::set(new QLineEdit(m_draft.description, this), QStringLiteral("grades.form.description"));
    m_description->setPlaceholderText(QStringLiteral("Optionnelle"));
    fields->addRow(QStringLiteral("Description"), m_description);
    column->addLayout(fields);

    m_numberError = TestId::set(new QLabel(this), QStringLiteral("grades.form.number-error"));
    m_numberError->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::named(Colours::Named::Red).name()));
    m_numberError->setWordWrap(true);
    m_numberError->setTextFormat(Qt::PlainText);
    m_numberError->hide();
    column->addWidget(m_numberError);

    m_refused = TestId::set(
        new QLabel(
            QStringLiteral("Vous ne pouvez plus modifier les évaluations de ce cours — rien n'a été enregistré."),
            this),
        QStringLiteral("grades.form.refused"));
    m_refused->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::named(Colours::Named::Red).name()));
    m_refused->setWordWrap(true);
    m_refused->hide();
    column->addWidget(m_refused);

    auto* criteria = new QGroupBox(QStringLiteral("Critères"), this);
    m_criteria = criteria;
    auto* criteriaColumn = new QVBoxLayout(criteria);
    m_criteriaState = TestId::set(new QLabel(criteria), QStringLiteral("grades.form.criteria-state"));
    m_criteriaState->setWordWrap(true);
    // The label can hold an error message; as plain text, any markup in it is shown literally
    // instead of being interpreted.
    m_criteriaState->setTextFormat(Qt::PlainText);
    m_criteriaState->setVisible(!m_criteriaReady);
    m_criteriaState->setText(QStringLiteral("Lecture des critères…"));
    criteriaColumn->addWidget(m_criteriaState);
    m_criteriaRows = new QVBoxLayout();
    criteriaColumn->addLayout(m_criteriaRows);
    m_addCriterion = TestId::set(
        new QPushButton(Icons::icon(QStringLiteral("plus.circle")), QStringLiteral("Ajouter un critère"), criteria),
        QStringLiteral("grades.form.criterion-add"));
    ClickableCursor::plainClickable(m_addCriterion);
    // Return stays the form's (it creates); Space presses the focused button.
    m_addCriterion->setAutoDefault(false);
    criteriaColumn->addWidget(m_addCriterion, 0, Qt::AlignLeft);
    auto* totalRow = new QHBoxLayout();
    auto* totalLabel = new QLabel(QStringLiteral("Note max totale"), criteria);
    totalLabel->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
    totalRow->addWidget(totalLabel);
    totalRow->addStretch(1);
    m_total = TestId::set(new QLabel(criteria), QStringLiteral("grades.form.total-max"));
    QFont medium = m_total->font();
    medium.setWeight(QFont::Medium);
    m_total->setFont(medium);
    totalRow->addWidget(m_total);
    criteriaColumn->addLayout(totalRow);
    column->addWidget(criteria);
    column->addStretch(1);
    m_scroll->setWidget(content);
    // The filter goes on the scrolled widget, not on the dialog, because that is where the layout
    // request arrives when rows are added, hidden or removed. From here on growToContent() can be
    // called while the button bar is still to be made.
    content->installEventFilter(this);
    outer->addWidget(m_scroll, 1);

    // "Annuler" then the action, on every platform, as the other forms lay them out.
    m_buttons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    auto* cancel
        = TestId::set(new QPushButton(QStringLiteral("Annuler"), m_buttons), QStringLiteral("grades.form.cancel"));
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_save
        = TestId::set(new QPushButton(evaluation ? QStringLiteral("Enregistrer") : QStringLiteral("Créer"), m_buttons),
            QStringLiteral("grades.form.save"));
    // Return presses this button. "Annuler" and the buttons of the criteria have autoDefault
    // turned off, so that having the focus does not make them take its place.
    m_save->setDefault(true);
    buttons->addWidget(m_save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this]() {
        // A date still being typed is settled first. When finishTyping() returns false nothing is
        // emitted, so no save starts.
        if (m_date->finishTyping()) {
            Q_EMIT submitted();
        }
    });
    outer->addWidget(m_buttons);

    // The signals are connected after the fields have received their starting values, so filling
    // the form does not run these handlers. Connected earlier, adding the first item to a picker
    // would already write into the draft.
    connect(m_course, &QComboBox::currentIndexChanged, this, [this]() {
        const QString id = m_course->currentData().toString();
        m_draft.courseId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        refresh();
    });
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this]() {
        // Only the mode changes in the draft. The criteria and the single maximum both stay there,
        // so switching to the other mode and back loses neither.
        m_draft.mode = EvaluationMode(m_mode->currentData().toInt());
        onModeOrTypeChanged();
    });
    connect(m_type, &QComboBox::currentIndexChanged, this, [this]() {
        m_draft.evalType = EvalType(m_type->currentData().toInt());
        onModeOrTypeChanged();
    });
    connect(m_jury, &QComboBox::currentIndexChanged, this, [this]() {
        const QString id = m_jury->currentData().toString();
        m_draft.jurySessionId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    });
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.name = text;
        refresh();
    });
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate& day) { m_draft.date = day; });
    connect(m_date, &DateField::refusedChanged, this, &EvaluationFormView::refresh);
    // A text that does not read stays as typed, says so and keeps the form from saving:
    // nothing is saved that the field does not show. One that reads is shown as the
    // number kept once the field is left.
    connect(m_maxScore, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes from the user's typing and not from setText(), so writing the formatted
        // number back when the field is left does not pass through here again.
        const std::optional<double> value = readNumber(text);
        // With 20 in the draft, typing "abc" leaves 20 there and sets the unread flag. That flag,
        // not the draft's value, is what keeps canSave() false.
        if (value) {
            m_draft.maxScore = *value;
        }
        m_maxScoreUnread = !value;
        refresh();
    });
    connect(m_coefficient, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::optional<double> value = readNumber(text);
        if (value) {
            m_draft.coefficient = *value;
        }
        m_coefficientUnread = !value;
        refresh();
    });
    connect(m_maxScore, &QLineEdit::editingFinished, this, [this]() {
        if (!m_maxScoreUnread) {
            m_maxScore->setText(numberText(m_draft.maxScore));
        }
    });
    connect(m_coefficient, &QLineEdit::editingFinished, this, [this]() {
        if (!m_coefficientUnread) {
            m_coefficient->setText(numberText(m_draft.coefficient));
        }
    });
    connect(m_description, &QLineEdit::textChanged, this, [this](const QString& text) { m_draft.description = text; });
    connect(m_addCriterion, &QPushButton::clicked, this, [this]() {
        m_draft.criterionDrafts.append(CriterionDraft::blank());
        buildCriteriaRows();
        refresh();
        // The keyboard goes to the new row's name, once the row is shown (on the next
        // turn of the loop).
        if (QWidget* row = m_criteriaRows->itemAt(m_criteriaRows->count() - 1)->widget()) {
            // Rows follow the order of the drafts and the new draft was appended, so the last row
            // is the new one. findChild() gives the name field because it is created before the
            // maximum field in the row.
            if (auto* name = row->findChild<QLineEdit*>()) {
                // The field is also the timer's context: if the row is deleted before the timer
                // fires, the call is dropped.
                QTimer::singleShot(0, name, [name]() { name->setFocus(Qt::OtherFocusReason); });
            }
        }
    });
    // These calls come last because they reach widgets made throughout the constructor, the total,
    // the save button and the button bar among them.
    buildCriteriaRows();
    onModeOrTypeChanged();
    growToContent();
    // The keyboard in its first field, once placed in it, its ring drawn at once.
    FocusOnOpening::give(m_course);
}

bool EvaluationFormView::eventFilter(QObject* watched, QEvent* event)
{
    // Rows made or removed in a shown form are laid out on a later turn of the loop:
    // the form is measured again whenever its fields are.
    if (m_scroll && watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest) {
        // Resizing can bring further layout requests. They come to rest because growToContent()
        // resizes only when the computed size differs from the present one.
        growToContent();
    }
    return QDialog::eventFilter(watched, event);
}

// Computes the wanted size from the layout hints, limits it to the screen, then raises it to the
// minimum size and, in a visible form, to the size it already has.
void EvaluationFormView::growToContent()
{
    // A layout request can arrive while the form is still being built, before the button bar
    // exists.
    if (!m_scroll || !m_buttons || !m_scroll->widget()) {
        return;
    }
    QWidget* content = m_scroll->widget();
    const QMargins margins = layout()->contentsMargins();
    const QSize inner = content->layout()->sizeHint();
    // The scroll bar's width is reserved even while it is hidden, since horizontal scrolling is
    // off and its appearance would otherwise squeeze the fields. Content of 400 x 500 with margins
    // of 9, a bar of 15, spacing of 6 and buttons of 30 asks for 400 + 18 + 15 = 433 by 500 + 18 +
    // 6 + 30 = 554.
    QSize wanted(inner.width() + margins.left() + margins.right() + m_scroll->verticalScrollBar()->sizeHint().width(),
        inner.height() + margins.top() + margins.bottom() + layout()->spacing() + m_buttons->sizeHint().height());
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (shown) {
        wanted = wanted.boundedTo(shown->availableGeometry().size());
    }
    // It grows with its content, never below its least size; after a removal it gives
    // back the height the rest no longer needs, keeping its width.
    QSize kept = isVisible() ? this->size() : QSize();
    // The flag is used up by one fit. A visible form of 500 x 700 whose content wants 433 x 554
    // stays at 500 x 700; after a removal the kept height is 0 and it becomes 500 x 554. A hidden
    // form keeps nothing, as a default QSize is -1 by -1 and expandedTo() then changes nothing.
    if (std::exchange(m_shrinkQueued, false)) {
        kept.setHeight(0);
    }
    const QSize size = wanted.expandedTo(minimumSize()).expandedTo(kept);
    if (size != this->size()) {
        resize(size);
    }
}

// Replaces whatever criteria the draft held, keeping the stored ids. The ready flag is set and the
// rows are built before refresh(), which enables the fields it finds and the save button according
// to that flag.
void EvaluationFormView::setCriteria(const QList<EvaluationCriterion>& criteria)
{
    m_draft.criterionDrafts.clear();
    for (const EvaluationCriterion& criterion : criteria) {
        m_draft.criterionDrafts.append(CriterionDraft { criterion.id, criterion.name, criterion.maxScore });
    }
    m_criteriaReady = true;
    m_criteriaState->hide();
    buildCriteriaRows();
    refresh();
}

void EvaluationFormView::setCriteriaFailed(const QString& message)
{
    // Nothing here turns the flag back on; only a later setCriteria() does. Until then the
    // criteria fields and the button that adds one stay disabled.
    m_criteriaReady = false;
    m_criteriaState->setText(
        QStringLiteral("Les critères n'ont pas pu être lus — rien ne sera enregistré. ") + message);
    m_criteriaState->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::named(Colours::Named::Red).name()));
    m_criteriaState->show();
    refresh();
}

QStringList EvaluationFormView::unreadNumbers() const
{
    QStringList texts;
    // In Multi mode this field is hidden, so unreadable text left in it is neither reported nor
    // allowed to block the save. Going back to Single mode brings the message back.
    if (m_maxScoreUnread && m_draft.mode == EvaluationMode::Single) {
        texts.append(QStringLiteral("La note max n'est pas un nombre."));
    }
    if (m_coefficientUnread) {
        texts.append(QStringLiteral("Le coefficient n'est pas un nombre."));
    }
    return texts;
}

// The test on the criteria does not look at the mode: an evaluation whose stored criteria are
// unread cannot be saved even after the user switches it to Single. The open() handler asks this
// again on submission, so the rule does not rest on the button being disabled.
bool EvaluationFormView::canSave() const
{
    return m_draft.isValid() && !m_saving && m_criteriaReady && unreadNumbers().isEmpty() && !m_date->isRefused();
}

void EvaluationFormView::setRefused(bool refused)
{
    m_refused->setVisible(refused);
}

void EvaluationFormView::setSaving(bool saving)
{
    // While this is true canSave() is false, so a second submission during a running save is
    // turned away.
    m_saving = saving;
    refresh();
}

// Throws away the rows and makes one per criterion draft, in the same order. Removing a criterion
// relies on that order, since it uses a draft's position as its row's position.
void EvaluationFormView::buildCriteriaRows()
{
    while (QLayoutItem* item = m_criteriaRows->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // deleteLater() acts on a later turn of the loop, so the row is hidden now to avoid
            // showing old and new rows together. takeAt() hands over the layout item, which does
            // not own the widget and is deleted separately.
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    QList<QWidget*> rows;
    for (const CriterionDraft& criterion : m_draft.criterionDrafts) {
        // The handlers keep a copy of the id rather than a reference or an index, since adding and
        // removing criteria moves the drafts in the list. Each edit looks its draft up again and
        // changes the first match, so ids must be unique within the list.
        const QString id = criterion.id;
        auto* row = new QWidget(m_criteria);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(10);
        auto* name
            = TestId::set(new QLineEdit(criterion.name, row), { QStringLiteral("grades.form.criterion-name"), id });
        name->setPlaceholderText(QStringLiteral("Nom du critère"));
        line->addWidget(name, 1);
        auto* max = TestId::set(
            new QLineEdit(numberText(criterion.maxScore), row), { QStringLiteral("grades.form.criterion-max"), id });
        max->setPlaceholderText(QStringLiteral("/ pts"));
        max->setFixedWidth(70);
        max->setAlignment(Qt::AlignRight);
        line->addWidget(max);
        auto* remove = TestId::set(new QPushButton(row), { QStringLiteral("grades.form.criterion-remove"), id });
        remove->setIcon(Icons::drawn(
            QStringLiteral("minus.circle.fill"), Colours::withOpacity(Colours::named(Colours::Named::Red), 0.7)));
        ClickableCursor::plainClickable(remove);
        remove->setAutoDefault(false);
        line->addWidget(remove);
        m_criteriaRows->addWidget(row);
        rows.append(row);

        const auto find = [this, id]() {
            return std::find_if(m_draft.criterionDrafts.begin(), m_draft.criterionDrafts.end(), [&id](const auto& c) {
                return c.id == id;
            });
        };
        connect(name, &QLineEdit::textChanged, this, [this, find](const QString& text) {
            if (auto it = find(); it != m_draft.criterionDrafts.end()) {
                it->name = text;
            }
            refresh();
        });
        connect(max, &QLineEdit::textEdited, this, [this, find](const QString& text) {
            if (auto it = find(); it != m_draft.criterionDrafts.end()) {
                // A field that does not read counts as no maximum, so the row is incomplete.
                it->maxScore = readNumber(text).value_or(0);
            }
            refresh();
        });
        connect(remove, &QPushButton::clicked, this, [this, id]() {
            const auto at = std::find_if(m_draft.criterionDrafts.cbegin(),
                m_draft.criterionDrafts.cend(),
                [&id](const CriterionDraft& c) { return c.id == id; });
            // An id that is not found gives a place equal to the number of drafts, which is also
            // the number of rows, so the handler returns without touching either.
            const qsizetype place = at - m_draft.criterionDrafts.cbegin();
            if (place >= m_criteriaRows->count()) {
                return;
            }
            m_draft.criterionDrafts.removeIf([&id](const CriterionDraft& c) { return c.id == id; });
            // Only this row goes (the rows are in the criteria's order): the others keep
            // their fields, and the form gives back the row's room once laid out again.
            QLayoutItem* item = m_criteriaRows->takeAt(static_cast<int>(place));
            // This handler runs from the clicked signal of a button inside the row, so the row
            // must outlive the call: it is hidden at once and deleted later.
            if (QWidget* row = item->widget()) {
                row->hide();
                row->deleteLater();
            }
            delete item;
            // Set here and used by the fit that follows the next layout request. Without it the
            // form would keep its present height as a floor.
            m_shrinkQueued = true;
            refresh();
            // The keyboard goes on to the row that took the removed one's place, else to
            // the button that adds one.
            QWidget* next = m_addCriterion;
            // With three rows, removing the second gives place 1: the third row has moved to index
            // 1 and its name takes the focus. Removing the third gives place 2 with two rows left,
            // so the focus goes to the button that adds one.
            if (place < m_criteriaRows->count()) {
                if (QWidget* taking = m_criteriaRows->itemAt(static_cast<int>(place))->widget()) {
                    if (auto* name = taking->findChild<QLineEdit*>()) {
                        next = name;
                    }
                }
            }
            next->setFocus(Qt::OtherFocusReason);
        });
    }
    // Rows made after the buttons: Tab reaches them where they are read, before "Ajouter un critère".
    TabOrder::placeBefore(m_addCriterion, rows);
    growToContent();
}

// Shows the fields that belong to the mode and type in the draft. Hiding the jury picker does not
// clear the session held in the draft. Going from Multi to Single leaves a visible form at its
// height, because only a removed criterion allows it to shrink.
void EvaluationFormView::onModeOrTypeChanged()
{
    const bool multi = m_draft.mode == EvaluationMode::Multi;
    const bool formal = m_draft.evalType == EvalType::Formal;
    m_jury->setVisible(formal);
    m_juryLabel->setVisible(formal);
    m_maxScore->setVisible(!multi);
    m_maxScoreLabel->setVisible(!multi);
    m_criteria->setVisible(multi);
    refresh();
    growToContent();
}

// Must run after any change that bears on validity, the total or the criteria's readiness: the
// save button is not updated anywhere else. It reads the draft and the flags and changes neither.
void EvaluationFormView::refresh()
{
    const QStringList unread = unreadNumbers();
    m_numberError->setText(unread.join(QLatin1Char(' ')) + QStringLiteral(" Rien ne sera enregistré."));
    m_numberError->setVisible(!unread.isEmpty());
    m_total->setText(numberText(m_draft.effectiveMaxScore()) + QStringLiteral(" pts"));
    m_addCriterion->setEnabled(m_criteriaReady);
    // The fields are searched for on each call, so freshly built rows get the right state without
    // a list of them being kept.
    for (QLineEdit* field : m_criteria->findChildren<QLineEdit*>()) {
        field->setEnabled(m_criteriaReady);
    }
    m_save->setEnabled(canSave());
}

// Rebuilds the picker around the draft's course without changing the draft. The text shown for
// that course is read before the list is cleared; on the first call the picker is empty, so there
// is none to keep.
bool EvaluationFormView::fillCourses(const QList<CourseGroup>& courses)
{
    // What the picker shows for the draft's course, should it no longer be offered.
    const QString shown = m_draft.courseId && m_course->count() > 0 && m_course->currentData() == *m_draft.courseId
        ? m_course->currentText()
        : QString();
    // Clearing and filling the picker move its current index. Unblocked, the change handler would
    // take "Aucun" for the user's choice and erase the draft's course.
    const QSignalBlocker quiet(m_course);
    m_course->clear();
    m_course->addItem(QStringLiteral("Aucun"), QString());
    auto* items = qobject_cast<QStandardItemModel*>(m_course->model());
    QList<Course> offered;
    for (const CourseGroup& group : courses) {
        offered.append(group.courses);
    }
    const QHash<QString, QString> labels = CourseListing::pickerLabels(offered);
    for (const CourseGroup& group : courses) {
        m_course->addItem(group.title);
        if (items) {
            QStandardItem* header = items->item(m_course->count() - 1);
            // Without flags a group title can be neither selected nor reached as an entry; it
            // separates the courses below it.
            header->setFlags(Qt::NoItemFlags);
            QFont bold = header->font();
            bold.setBold(true);
            header->setFont(bold);
        }
        for (const Course& course : group.courses) {
            m_course->addItem(labels.value(course.id), course.id);
            m_course->setItemData(m_course->count() - 1, QStringList { course.code }, PickerTypeAhead::KeysRole);
        }
    }
    // No course selects index 0, "Aucun". If the draft's course was shown as "Maths" and is no
    // longer offered, findData() gives -1, "Maths" is inserted at index 1 below "Aucun" and
    // selected, and the result is false.
    int at = m_draft.courseId ? m_course->findData(*m_draft.courseId) : 0;
    const bool isOffered = at >= 0;
    if (!isOffered && !shown.isEmpty()) {
        // The draft keeps its course, shown as chosen: saving it is then refused in red.
        m_course->insertItem(1, shown, *m_draft.courseId);
        at = 1;
    }
    m_course->setCurrentIndex(at < 0 ? 0 : at);
    return isOffered;
}

void EvaluationFormView::setCourses(const QList<CourseGroup>& courses)
{
    // The courses offered follow; the chosen course stays chosen, offered or not.
    fillCourses(courses);
    // fillCourses() keeps the picker's signals blocked, so the change handler does not run and the
    // form is refreshed by hand.
    refresh();
}

// Filters the store's courses by rights first, then has them grouped according to the preference.
// The evaluation's own course passes the filter without any right, so that the picker can show it;
// mayWrite() still decides at save.
QList<EvaluationFormView::CourseGroup> EvaluationFormView::groupedCourses(const GradesViewModel& store,
    const CoursesViewModel& courses,
    const Settings& settings,
    const std::optional<Evaluation>& evaluation)
{
    QList<Course> kept;
    for (const Course& course : store.courses()) {
        if ((evaluation && course.id == evaluation->courseId)
            || store.access().canEditActivity(evaluationsTable, course.id, false)) {
            kept.append(course);
        }
    }
    const std::optional<QString> teacher = CurrentTeacher::id();
    // The preference for personal courses counts only when a current teacher with a non-empty id
    // is known; otherwise it is treated as off.
    const bool personalOnly = settings.boolValue(QString::fromLatin1(PreferenceKeys::coursesPersonalOnly), false)
        && teacher && !teacher->isEmpty();
    QList<CourseGroup> groups;
    const std::optional<QString> own = evaluation ? std::optional<QString>(evaluation->courseId) : std::nullopt;
    for (const auto& [title, list] : courses.pickerGroups(kept, personalOnly, own)) {
        groups.append(CourseGroup { title, list });
    }
    return groups;
}

// Moving an evaluation from course A to course B needs the right on both. If it is local-only, A
// is asked about with true and B with false, so that exception does not follow it to another
// course. With neither a course nor an evaluation nothing is asked and the answer is true.
bool EvaluationFormView::mayWrite(const EditAccess& access,
    const EvaluationDraft& draft,
    const std::optional<Evaluation>& evaluation,
    const QSet<QString>& localOnlyEvaluationIds)
{
    QStringList courseIds;
    if (draft.courseId) {
        courseIds.append(*draft.courseId);
    }
    std::optional<QString> localCourse;
    if (evaluation) {
        courseIds.append(evaluation->courseId);
        if (localOnlyEvaluationIds.contains(evaluation->id)) {
            localCourse = evaluation->courseId;
        }
    }
    for (const QString& courseId : courseIds) {
        if (!access.canEditActivity(evaluationsTable, courseId, localCourse == courseId)) {
            return false;
        }
    }
    return true;
}

// Returns at once with the dialog open, without waiting for the user. The form deletes itself on
// closing, so the returned pointer is valid only until then. The store, the courses view model and
// the settings are kept by address and must outlive it.
EvaluationFormView* EvaluationFormView::open(GradesViewModel& store,
    const CoursesViewModel& courses,
    const Settings& settings,
    const std::optional<Evaluation>& evaluation,
    QWidget* parent,
    std::function<void(const Evaluation&)> created)
{
    auto* form = new EvaluationFormView(
        evaluation, groupedCourses(store, courses, settings, evaluation), store.jurySessions(), parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    auto* failure = new FailureAlert(form);
    GradesViewModel* s = &store;
    // The picker follows the rights and the courses while the form is open.
    const CoursesViewModel* shownCourses = &courses;
    const Settings* shownSettings = &settings;
    const auto offerAgain = [form, s, shownCourses, shownSettings]() {
        form->setCourses(groupedCourses(*s, *shownCourses, *shownSettings, form->evaluation()));
    };
    // The form is the context of these connections, so they end with it and the captured pointer
    // is not used after its destruction.
    connect(&store.access(), &EditAccess::snapshotChanged, form, offerAgain);
    connect(&store.access(), &EditAccess::contextChanged, form, offerAgain);
    connect(&store, &GradesViewModel::coursesChanged, form, offerAgain);
    if (evaluation && evaluation->mode == EvaluationMode::Multi) {
        // The returned task is not kept: a QCoro task starts running at the call and goes on
        // without its handle.
        readCriteria(form, s, evaluation->id);
    }
    connect(form, &EvaluationFormView::submitted, form, [form, s, failure, created]() {
        if (!form->canSave()) {
            return;
        }
        // Asked with the rights as they stand now, which may have changed since the form opened. A
        // refusal shows the red message and leaves the draft as it is; the next submission that
        // passes hides it again.
        if (!mayWrite(s->access(), form->draft(), form->evaluation(), s->localOnlyEvaluationIds())) {
            form->setRefused(true);
            return;
        }
        form->setRefused(false);
        // Set before the coroutine starts, so that the form already refuses another submission
        // when the save first waits.
        form->setSaving(true);
        saveEvaluation(form, s, failure, created);
    });
    // The static open() of this class hides the one in QDialog, so the base class has to be named.
    form->QDialog::open();
    return form;
}
