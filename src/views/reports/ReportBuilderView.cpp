/*
 * Builds a modal dialog that edits a report draft held in memory and hands the finished report to
 * its opener. The controls write straight into the draft; those that affect visibility or validity
 * then call refreshControls, which derives the visible lines, the problem text and the save button
 * again from the draft. Changes to the list of conditions, the metric or the offered choices go
 * through rebuildRows, which matches row widgets to conditions by id and ends with
 * refreshControls. Saving commits half-typed dates, checks canSave, locks the save button and
 * emits submitted. The lock holds until the opener calls setSaving(false) or showFailure, or
 * closes the sheet.
 */
#include "views/reports/ReportBuilderView.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/DateField.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/TestId.h"
#include "views/widgets/TextLines.h"

namespace {

// With a Plain shadow the frame is drawn in its foreground role's colour, so choosing the Mid role
// is what makes the line grey and lets it follow the palette. The parent owns the line.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The text is forced to plain so that Qt does not guess at rich text. The secondary colour is
// worked out from the label's palette at creation and stored in it, so it is not computed again if
// the palette changes later. A caption is 0.85 times the base size: 12 pt becomes 10.2 pt.
QLabel* secondaryLabel(const QString& text, QWidget* parent, bool caption = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Colours::secondary(palette));
    label->setPalette(palette);
    if (caption) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
    }
    return label;
}

QGroupBox* box(const QString& title, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    return group;
}

// The width the problems line gives its text.
constexpr int kProblemWidth = 300;

} // namespace

// Only a count of 1 takes the singular; 3 gives "3 conditions sont incomplètes". Zero would also
// give a plural sentence, which is why problem() calls this only for a count above zero.
QString ReportBuilderView::incompleteText(qsizetype count)
{
    if (count == 1) {
        return QStringLiteral("Une condition est incomplète");
    }
    return QString::number(count) + QStringLiteral(" conditions sont incomplètes");
}

// An edit target fills the draft from the stored report, and the year on screen is then kept only
// in m_yearId; without a target the new draft starts from that year. The widgets are all created
// before rebuildRows runs at the end, because it finishes in refreshControls, which uses them
// without null checks. A control added here that refreshControls touches must also exist before
// that call.
ReportBuilderView::ReportBuilderView(const Inputs& inputs, QWidget* parent)
    : QDialog(parent)
    , m_yearId(inputs.yearId)
    , m_draft(inputs.editTarget ? ReportDraft::from(*inputs.editTarget) : ReportDraft::makeNew(inputs.yearId))
    , m_choices(inputs.choices)
    , m_settings(inputs.settings)
    , m_failure(new FailureAlert(this))
{
    // The id is drawn once per sheet: a second save writes the same report.
    m_draft.assignId();
    TestId::set(this, QStringLiteral("reports.builder"));
    // Window modality blocks the parent window and its ancestors, while other windows of the
    // application stay usable.
    setWindowModality(Qt::WindowModal);
    const bool editing = inputs.editTarget.has_value();
    const QString title = editing ? QStringLiteral("Modifier le rapport") : QStringLiteral("Nouveau rapport");
    setWindowTitle(title);
    setFixedSize(620, 580);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* heading = new QLabel(title, this);
    QFont headline = heading->font();
    headline.setWeight(QFont::DemiBold);
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    heading->setFont(headline);
    heading->setContentsMargins(20, 20, 20, 16);
    column->addWidget(heading);
    column->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport's width, so the long wrapped notes grow downwards and
    // only vertical scrolling is needed.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(20);

    // Rapport
    QGroupBox* reportBox = box(QStringLiteral("Rapport"), content);
    auto* form = new QFormLayout(reportBox);
    form->setContentsMargins(8, 8, 8, 8);
    m_name = TestId::set(new QLineEdit(reportBox), QStringLiteral("reports.builder.name"));
    m_name->setPlaceholderText(QStringLiteral("ex : Top 10 progression GR BAC2"));
    m_name->setText(m_draft.name);
    form->addRow(QStringLiteral("Nom"), m_name);
    // Connected after setText on purpose: an earlier connection would run refreshControls while
    // the widgets it touches, such as m_evalFilterLine, are still null.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.name = text;
        refreshControls();
    });
    stack->addWidget(reportBox);

    // Conditions
    QGroupBox* criteriaBox = box(QStringLiteral("Conditions (toutes doivent être vérifiées)"), content);
    auto* criteriaColumn = new QVBoxLayout(criteriaBox);
    criteriaColumn->setContentsMargins(8, 4, 8, 8);
    criteriaColumn->setSpacing(0);
    // The rows get a container of their own so that rebuildRows can empty m_rowsColumn completely
    // without touching the empty-list note or the add button below it.
    m_rowsBox = new QWidget(criteriaBox);
    m_rowsColumn = new QVBoxLayout(m_rowsBox);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(0);
    criteriaColumn->addWidget(m_rowsBox);
    m_criteriaEmpty = TestId::set(
        secondaryLabel(QStringLiteral("Aucune condition — toutes les données seront prises en compte, toutes années "
                                      "confondues."),
            criteriaBox,
            true),
        QStringLiteral("reports.builder.criteria-empty"));
    m_criteriaEmpty->setWordWrap(true);
    m_criteriaEmpty->setContentsMargins(0, 6, 0, 6);
    criteriaColumn->addWidget(m_criteriaEmpty);
    auto* add = TestId::set(new QToolButton(criteriaBox), QStringLiteral("reports.builder.add-criterion"));
    add->setText(QStringLiteral("Ajouter une condition"));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setAutoRaise(true);
    // Without settings the icon keeps the plain cyan; with them, the colour goes through
    // iconColor, which can take the user's icon preference into account.
    const QColor addColour = m_settings
        ? Colours::iconColor(Colours::named(Colours::Named::Cyan), *m_settings, palette())
        : Colours::named(Colours::Named::Cyan);
    add->setIcon(Icons::drawn(QStringLiteral("plus.circle"), addColour));
    ClickableCursor::apply(add);
    connect(add, &QToolButton::clicked, this, &ReportBuilderView::addCriterion);
    m_addCriterion = add;
    criteriaColumn->addSpacing(6);
    criteriaColumn->addWidget(add, 0, Qt::AlignHCenter);
    stack->addWidget(criteriaBox);

    // Calculer
    QGroupBox* computeBox = box(QStringLiteral("Calculer"), content);
    auto* computeColumn = new QVBoxLayout(computeBox);
    computeColumn->setContentsMargins(8, 8, 8, 8);
    computeColumn->setSpacing(10);
    auto* metricLine = new QHBoxLayout;
    auto* metricLabel = new QLabel(QStringLiteral("Métrique"), computeBox);
    metricLine->addWidget(metricLabel);
    m_metric = TestId::set(new QComboBox(computeBox), QStringLiteral("reports.builder.metric"));
    // Each item shows the French label and carries the raw enum text as its data. Selection and
    // reading back both go through that text, so nothing depends on the order of the items.
    for (const auto& [metric, raw] : EnumTexts<ReportMetricType>::all()) {
        m_metric->addItem(ReportMetrics::label(metric), raw);
    }
    m_metric->setCurrentIndex(m_metric->findData(enumText(m_draft.metricType)));
    metricLabel->setBuddy(m_metric);
    metricLine->addWidget(m_metric);
    metricLine->addStretch(1);
    computeColumn->addLayout(metricLine);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so filling
    // the box in code does not run the handler that drops conditions.
    connect(m_metric, &QComboBox::activated, this, &ReportBuilderView::onMetricChosen);
    // The label and its box share one widget so that refreshControls can hide the whole line with
    // a single call.
    m_evalFilterLine = new QWidget(computeBox);
    auto* filterLine = new QHBoxLayout(m_evalFilterLine);
    filterLine->setContentsMargins(0, 0, 0, 0);
    auto* filterLabel = new QLabel(QStringLiteral("Évaluations prises en compte"), m_evalFilterLine);
    filterLine->addWidget(filterLabel);
    m_evalFilter = TestId::set(new QComboBox(m_evalFilterLine), QStringLiteral("reports.builder.eval-type-filter"));
    for (const auto& [filter, raw] : EnumTexts<EvalTypeFilter>::all()) {
        m_evalFilter->addItem(ReportMetrics::label(filter), raw);
    }
    m_evalFilter->setCurrentIndex(m_evalFilter->findData(enumText(m_draft.metricParams.evalTypeFilter)));
    filterLabel->setBuddy(m_evalFilter);
    filterLine->addWidget(m_evalFilter);
    filterLine->addStretch(1);
    // Item text that does not convert back to a filter leaves the draft's current filter as it
    // was.
    connect(m_evalFilter, &QComboBox::activated, this, [this](int index) {
        if (const auto filter = enumFromText<EvalTypeFilter>(m_evalFilter->itemData(index).toString())) {
            m_draft.metricParams.evalTypeFilter = *filter;
        }
    });
    computeColumn->addWidget(m_evalFilterLine);
    m_progressionNote = secondaryLabel(
        QStringLiteral("La progression est calculée comme : note de la dernière évaluation − note de la première, "
                       "dans l'ordre chronologique. Les étudiants n'ayant qu'une seule évaluation sont exclus."),
        computeBox,
        true);
    m_progressionNote->setWordWrap(true);
    computeColumn->addWidget(m_progressionNote);
    stack->addWidget(computeBox);

    // Résultats
    QGroupBox* resultsBox = box(QStringLiteral("Résultats"), content);
    auto* resultsColumn = new QVBoxLayout(resultsBox);
    resultsColumn->setContentsMargins(8, 8, 8, 8);
    resultsColumn->setSpacing(10);
    m_topToggle = TestId::set(new QCheckBox(QStringLiteral("Limiter le nombre de résultats"), resultsBox),
        QStringLiteral("reports.builder.top-n-toggle"));
    m_topToggle->setChecked(m_draft.hasTopN);
    resultsColumn->addWidget(m_topToggle);
    m_topLine = new QWidget(resultsBox);
    auto* topRow = new QHBoxLayout(m_topLine);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(12);
    topRow->addWidget(secondaryLabel(QStringLiteral("Afficher les"), m_topLine));
    m_topN = TestId::set(new QSpinBox(m_topLine), QStringLiteral("reports.builder.top-n"));
    // Zero and negative numbers are kept as typed; running such a report keeps no row.
    m_topN->setRange(-99999, 99999);
    m_topN->setValue(m_draft.topN);
    m_topN->setFixedWidth(60);
    m_topN->setAlignment(Qt::AlignCenter);
    m_topN->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_topN->setAccessibleName(QStringLiteral("Nombre de résultats"));
    topRow->addWidget(m_topN);
    m_topOrder = TestId::set(new QComboBox(m_topLine), QStringLiteral("reports.builder.top-order"));
    m_topOrder->setFixedWidth(120);
    for (const auto& [order, raw] : EnumTexts<TopOrder>::all()) {
        m_topOrder->addItem(ReportMetrics::label(order), raw);
    }
    m_topOrder->setCurrentIndex(m_topOrder->findData(enumText(m_draft.topOrder)));
    m_topOrder->setAccessibleName(QStringLiteral("Ordre"));
    topRow->addWidget(m_topOrder);
    topRow->addWidget(secondaryLabel(QStringLiteral("résultats"), m_topLine));
    topRow->addStretch(1);
    resultsColumn->addWidget(m_topLine);
    // Connected after setChecked, so restoring the stored state does not call refreshControls
    // before m_topLine and the footer exist.
    connect(m_topToggle, &QCheckBox::toggled, this, [this](bool on) {
        m_draft.hasTopN = on;
        refreshControls();
    });
    // Connected after setValue, so only later edits reach the draft.
    connect(m_topN, &QSpinBox::valueChanged, this, [this](int value) { m_draft.topN = value; });
    connect(m_topOrder, &QComboBox::activated, this, [this](int index) {
        if (const auto order = enumFromText<TopOrder>(m_topOrder->itemData(index).toString())) {
            m_draft.topOrder = *order;
        }
    });
    stack->addWidget(resultsBox);
    // The stretch takes the spare height, keeping the boxes at their natural size at the top when
    // there is little content.
    stack->addStretch(1);
    scroll->setWidget(content);
    // The scroll area alone has a stretch factor, so the heading and the footer stay in view while
    // the form takes the height that remains.
    column->addWidget(scroll, 1);
    column->addWidget(divider(this));

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 16, 20, 16);
    auto* cancel
        = TestId::set(new QPushButton(QStringLiteral("Annuler"), footer), QStringLiteral("reports.builder.cancel"));
    // Push buttons in a dialog are auto-default and would take over the default role when focused.
    // Turning it off here leaves Enter to the save button.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footerRow->addWidget(cancel);
    footerRow->addStretch(1);
    // The warning symbol, then the first problem on at most two lines.
    auto* problemRow = new QWidget(footer);
    auto* problemLine = new QHBoxLayout(problemRow);
    problemLine->setContentsMargins(0, 0, 0, 0);
    problemLine->setSpacing(4);
    m_problem = TestId::set(new QLabel(problemRow), QStringLiteral("reports.builder.problem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    // The 8 extra pixels make up for the label's right margin of 8 set below: 308 minus 8 leaves
    // 300 for the text, the width refreshControls uses to fit it. Change the margin and this sum
    // together.
    m_problem->setMaximumWidth(kProblemWidth + 8);
    {
        QFont caption = m_problem->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        m_problem->setFont(caption);
        QPalette orange = m_problem->palette();
        orange.setColor(QPalette::WindowText, Colours::named(Colours::Named::Orange, orange));
        m_problem->setPalette(orange);
        m_problem->setContentsMargins(0, 0, 8, 0);
        auto* mark = new QLabel(problemRow);
        // The symbol is scaled to the line height of the reduced font, so it matches the text
        // beside it.
        const int size = QFontMetrics(caption).height();
        mark->setPixmap(Icons::drawn(
            QStringLiteral("exclamationmark.triangle.fill"), Colours::named(Colours::Named::Orange, orange))
                            .pixmap(size, size));
        problemLine->addWidget(mark, 0, Qt::AlignVCenter);
    }
    problemLine->addWidget(m_problem);
    // Hidden until refreshControls finds a problem; it reaches this row as the parent of
    // m_problem, so the label must stay a direct child of it.
    problemRow->hide();
    footerRow->addWidget(problemRow);
    m_save = TestId::set(
        new QPushButton(editing ? QStringLiteral("Enregistrer") : QStringLiteral("Créer le rapport"), footer),
        QStringLiteral("reports.builder.save"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &ReportBuilderView::save);
    footerRow->addWidget(m_save);
    column->addWidget(footer);

    // The first fill creates the rows, sets the tab order and brings visibility, problem text and
    // save button in line with the draft.
    rebuildRows();
    m_name->setFocus();
}

// The periods already held are copied into the argument before it replaces m_choices, so any
// periods the caller put there are dropped. The groups, by contrast, are replaced by the caller's.
void ReportBuilderView::setChoices(CriterionChoices choices)
{
    choices.periods = m_choices.periods;
    m_choices = std::move(choices);
    rebuildRows();
}

// New periods change more than the rows' lists: refreshControls, at the end of the rebuild, checks
// the draft's period problems against them, so the sheet may become savable or stop being so.
void ReportBuilderView::setPeriods(const QList<AcademicPeriod>& periods)
{
    m_choices.periods = periods;
    rebuildRows();
}

// These groups last until the next setChoices, which brings its own list.
void ReportBuilderView::setGroups(const QList<ClassGroup>& groups)
{
    m_choices.groups = groups;
    rebuildRows();
}

// Brings the row widgets in line with the draft in three passes: sort out the rows whose condition
// is gone, empty the layout, then lay the rows out again in the draft's order. Callers change the
// draft or the choices first, since this only reads them.
void ReportBuilderView::rebuildRows()
{
    // Rows of the conditions still in the draft keep their widgets (and the focus).
    QList<QPointer<CriterionRowView>> kept;
    for (const QPointer<CriterionRowView>& row : std::as_const(m_rows)) {
        if (!row) {
            continue;
        }
        const bool present = std::any_of(m_draft.criteria.begin(),
            m_draft.criteria.end(),
            [&row](const ReportCriterion& criterion) { return criterion.id == row->criterion().id; });
        if (present) {
            kept.append(row);
        } else {
            // The removal may have been asked for by a signal of this very row, so it is deleted
            // later, once control has returned to the event loop. Detaching it now matters too:
            // canSave searches the dialog's children, and a refused date in a removed row would go
            // on blocking the save.
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
    }
    // Deleting a layout item does not delete its widget. The dividers are therefore scheduled for
    // deletion here and made anew below, while the row widgets survive to be placed again.
    while (QLayoutItem* item = m_rowsColumn->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && !qobject_cast<CriterionRowView*>(widget)) {
            widget->deleteLater();
        }
        delete item;
    }
    m_rows.clear();
    for (const ReportCriterion& criterion : m_draft.criteria) {
        CriterionRowView* row = nullptr;
        for (const QPointer<CriterionRowView>& candidate : kept) {
            if (candidate && candidate->criterion().id == criterion.id) {
                row = candidate;
            }
        }
        if (row) {
            // The row gets the new metric and lists but not the condition, since the draft's copy
            // is itself updated from the row through onCriterionChanged.
            row->setContext(m_draft.metricType, m_choices);
        } else {
            // Signals are connected only when a row is created; connecting again for a reused row
            // would make each change arrive twice.
            row = new CriterionRowView(criterion, m_draft.metricType, m_choices, m_rowsBox);
            connect(row, &CriterionRowView::changed, this, &ReportBuilderView::onCriterionChanged);
            connect(row, &CriterionRowView::removeRequested, this, &ReportBuilderView::removeCriterion);
            connect(row, &CriterionRowView::refusalChanged, this, &ReportBuilderView::refreshControls);
        }
        m_rowsColumn->addWidget(row);
        m_rowsColumn->addWidget(divider(m_rowsBox));
        m_rows.append(row);
    }
    m_criteriaEmpty->setVisible(m_draft.criteria.isEmpty());
    // Tab goes from the name through each condition's controls to "Ajouter une condition".
    QList<QWidget*> chain { m_name };
    for (const QPointer<CriterionRowView>& row : std::as_const(m_rows)) {
        chain.append(row->tabChain());
    }
    if (m_addCriterion) {
        chain.append(m_addCriterion);
    }
    // The order is chained in pairs from first to last. With one condition whose controls are A
    // and B, the calls link name to A, A to B, then B to the add button.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
    }
    // Comes last because incompleteCount reads m_rows, which is only complete at this point.
    refreshControls();
}

// Computes everything from the draft rather than from what changed, so it can be called after any
// edit, in any number. It does not touch the rows.
void ReportBuilderView::refreshControls()
{
    const ReportMetricType metric = m_draft.metricType;
    // Hiding the filter does not reset it: the draft keeps the chosen value, which shows again
    // when the metric changes back. The same goes for the number and order of the limit below.
    m_evalFilterLine->setVisible(metric != ReportMetricType::StudentList && metric != ReportMetricType::AttendanceRate);
    m_progressionNote->setVisible(metric == ReportMetricType::Progression);
    m_topLine->setVisible(m_draft.hasTopN);
    const std::optional<QString> shown = problem();
    m_problem->setText(shown ? TextLines::fitted(*shown, m_problem->font(), kProblemWidth, 2) : QString());
    m_problem->setVisible(shown.has_value());
    // The row is toggled along with the label so that the warning symbol disappears with the text.
    m_problem->parentWidget()->setVisible(shown.has_value());
    m_save->setEnabled(canSave());
}

// Incomplete conditions hide period problems: with two incomplete conditions and one bad period,
// the text is "2 conditions sont incomplètes", and the period problem appears only once both are
// completed.
std::optional<QString> ReportBuilderView::problem() const
{
    const qsizetype incomplete = incompleteCount();
    if (incomplete > 0) {
        return incompleteText(incomplete);
    }
    const QStringList problems = m_draft.periodProblems(m_choices.periods, m_choices.years);
    if (!problems.isEmpty()) {
        return problems.first();
    }
    return std::nullopt;
}

// Ids are collected in a set so that a condition found by both searches counts once. If A is
// incomplete in the draft and unreadable in its row, and B is only unreadable, the result is 2,
// not 3.
qsizetype ReportBuilderView::incompleteCount() const
{
    // The draft's incomplete conditions, and those whose number field does not read.
    QSet<QString> ids;
    for (const ReportCriterion& criterion : m_draft.incompleteCriteria()) {
        ids.insert(criterion.id);
    }
    // The draft cannot reveal these cases: while the typed text does not read as a number, the
    // condition keeps its last number and looks complete there.
    for (const QPointer<CriterionRowView>& row : m_rows) {
        if (row && row->valueUnread()) {
            ids.insert(row->criterion().id);
        }
    }
    return ids.size();
}

// Stricter than problem(): a save under way, a refused date or an invalid draft also disables the
// button, without any text from problem() to say so. The date fields are searched at any depth
// below the dialog, so those inside the condition rows count.
bool ReportBuilderView::canSave() const
{
    const QList<DateField*> dates = findChildren<DateField*>();
    const bool dateRefused
        = std::any_of(dates.begin(), dates.end(), [](const DateField* field) { return field->isRefused(); });
    return !m_saving && !dateRefused && m_draft.isValid() && incompleteCount() == 0
        && m_draft.periodProblems(m_choices.periods, m_choices.years).isEmpty();
}

void ReportBuilderView::setSaving(bool saving)
{
    m_saving = saving;
    refreshControls();
}

// Lifts the save lock before reporting, so the user can try again with the same draft and
// therefore the same report id.
void ReportBuilderView::showFailure(const QString& message)
{
    setSaving(false);
    m_failure->report(message);
}

// Choosing the metric already in use changes nothing. Otherwise conditions whose attribute does
// not apply to the new metric are removed from the draft for good: switching back does not restore
// them.
void ReportBuilderView::onMetricChosen(int index)
{
    const auto metric = enumFromText<ReportMetricType>(m_metric->itemData(index).toString());
    if (!metric || *metric == m_draft.metricType) {
        return;
    }
    m_draft.metricType = *metric;
    const QList<CriterionAttribute> allowed = ReportMetrics::applicableCriteria(*metric);
    QList<ReportCriterion> kept;
    for (const ReportCriterion& criterion : std::as_const(m_draft.criteria)) {
        if (allowed.contains(criterion.attribute)) {
            kept.append(criterion);
        }
    }
    // The draft must hold the new metric and the filtered list before the rebuild, which drops the
    // rows of removed conditions and passes the metric to the others.
    m_draft.criteria = kept;
    rebuildRows();
}

// The new condition starts on the course attribute and is appended, so after the rebuild its row
// is the last one.
void ReportBuilderView::addCriterion()
{
    m_draft.criteria.append(ReportCriterion::makeDefault(CriterionAttribute::Course));
    rebuildRows();
    // The keyboard goes on with the new condition's attribute.
    if (!m_rows.isEmpty() && m_rows.last()) {
        if (auto* first = m_rows.last()->findChild<QComboBox*>()) {
            first->setFocus();
        }
    }
}

// An unknown id removes nothing, and the rebuild then just lays out the same rows again.
void ReportBuilderView::removeCriterion(const QString& id)
{
    m_draft.criteria.removeIf([&id](const ReportCriterion& criterion) { return criterion.id == id; });
    rebuildRows();
}

// Replaces the draft's copy in place by id and does not rebuild, so the row being edited is left
// undisturbed. A condition no longer in the draft matches nothing and is not put back.
void ReportBuilderView::onCriterionChanged(const ReportCriterion& criterion)
{
    for (ReportCriterion& held : m_draft.criteria) {
        if (held.id == criterion.id) {
            held = criterion;
        }
    }
    refreshControls();
}

void ReportBuilderView::save()
{
    // Half-typed dates are settled first, so that the check below judges the dates as they now
    // stand and the report is built from them.
    for (DateField* field : findChildren<DateField*>()) {
        field->finishTyping();
    }
    // Checked again because finishing the dates may have made one refused since the button was
    // last enabled.
    if (!canSave()) {
        return;
    }
    // The lock is set before the signal: if the opener fails at once and calls showFailure from
    // its slot, its unlocking comes last. In the reverse order the button would stay disabled
    // after such a failure.
    setSaving(true);
    Q_EMIT submitted(m_draft.toReport());
}
