/*
 * Builds the promotion dialog and ties the list to the store that holds the proposals. Edits leave
 * the list model as signals, are written into the store as a whole new proposal list, and the
 * store's change signals bring the rows and footer up to date. The store is thus the one source of
 * what is shown. Loading starts at the end of construction, and committing is a coroutine that
 * closes the dialog only when the write succeeds. The right to edit decides which footer buttons
 * are offered and is asked again before writing.
 */
#include "views/students/PromotionSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/core/LoadGuard.h"
#include "services/programme/PromotionViewModel.h"
#include "views/students/PromotionListModel.h"
#include "views/students/PromotionListView.h"
#include "views/students/PromotionRowDelegate.h"
#include "views/students/StudentRecordStyle.h"
#include "views/style/Colours.h"
#include "views/widgets/EditAccessFollowing.h"
#include "views/widgets/TestId.h"

namespace {

const QString kEnrolments = QStringLiteral("student_enrollments");

QLabel* secondaryLabel(const QString& text, QWidget* parent, bool small)
{
    auto* label = new QLabel(text, parent);
    // Year labels and other texts are shown literally, even if they contain something that looks
    // like markup.
    label->setTextFormat(Qt::PlainText);
    if (small) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
    }
    QPalette p = label->palette();
    // The colour is worked out once from the parent's palette and then fixed on the label.
    p.setColor(QPalette::WindowText, Colours::secondary(parent->palette()));
    label->setPalette(p);
    return label;
}

} // namespace

int PromotionSheet::groupPickerWidth(int choices)
{
    // Must stay equal to the picker width in promotionTrailing, which does the drawing: 3 choices
    // give 120.
    return 30 * (choices + 1);
}

PromotionSheet::PromotionSheet(
    const PromotionTarget& target, PromotionViewModel* store, EditAccess& access, Settings& settings, QWidget* parent)
    : QDialog(parent)
    , m_target(target)
    , m_store(store)
    , m_access(access)
{
    // As a child of the sheet, the store is deleted with it, so the caller must not delete it or
    // use it afterwards. The edit access is only held by reference and has to outlive the sheet.
    m_store->setParent(this);
    TestId::set(this, QStringLiteral("students.promotion"));
    setWindowTitle(QStringLiteral("Promouvoir les étudiants"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(620, 480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 16, 16, 16);
    headerColumn->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Promouvoir les étudiants"), header);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.35);
    big.setBold(true);
    title->setFont(big);
    headerColumn->addWidget(title);
    headerColumn->addWidget(secondaryLabel(QStringLiteral("De « ") + target.sourceLabel + QStringLiteral(" » vers « ")
            + target.targetLabel + QStringLiteral(" »"),
        header,
        false));
    column->addWidget(header);
    column->addWidget(StudentRecordStyle::divider(this));

    m_stack = new QStackedWidget(this);
    auto* progress = new QProgressBar(m_stack);
    // An empty range turns the bar into a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    auto* waiting = new QWidget(m_stack);
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(progress, 0, Qt::AlignCenter);
    waitingColumn->addStretch(1);
    // The order of insertion counts: refreshRows selects the waiting page as 0 and the list as 1.
    m_stack->addWidget(waiting);
    // Rows are drawn, not built as widgets: a large year has thousands of proposals.
    m_model = new PromotionListModel(settings, this);
    m_view = TestId::set(new PromotionListView(m_stack), QStringLiteral("students.promotion.list"));
    m_view->setModel(m_model);
    m_stack->addWidget(m_view);
    // The delegate and the view know only the model; these two connections are where an edit
    // crosses over to the store.
    connect(m_model, &PromotionListModel::selectionEdited, this, &PromotionSheet::setSelected);
    connect(m_model, &PromotionListModel::groupEdited, this, &PromotionSheet::setTargetGroup);
    column->addWidget(m_stack, 1);
    column->addWidget(StudentRecordStyle::divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_count = secondaryLabel(QString(), this, false);
    m_count->setObjectName(QStringLiteral("students.promotion.count"));
    texts->addWidget(m_count);
    m_archived = secondaryLabel(QString(), this, true);
    texts->addWidget(m_archived);
    m_error = TestId::set(new QLabel(this), QStringLiteral("students.promotion.error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QFont small = m_error->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_error->setFont(small);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, palette()));
    m_error->setPalette(red);
    texts->addWidget(m_error);
    footer->addLayout(texts, 1);
    m_cancel
        = TestId::set(new QPushButton(QStringLiteral("Annuler"), this), QStringLiteral("students.promotion.cancel"));
    // An auto-default button becomes the default one when it takes the focus. With this off, Enter
    // does not move from Promouvoir to Annuler as the focus goes through the footer.
    m_cancel->setAutoDefault(false);
    m_confirm = TestId::set(
        new QPushButton(QStringLiteral("Promouvoir"), this), QStringLiteral("students.promotion.confirm"));
    m_confirm->setDefault(true);
    m_close = TestId::set(new QPushButton(QStringLiteral("Fermer"), this), QStringLiteral("students.promotion.close"));
    m_close->setAutoDefault(false);
    footer->addWidget(m_cancel);
    footer->addWidget(m_confirm);
    footer->addWidget(m_close);
    column->addLayout(footer);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this]() {
        if (m_confirm->isEnabled()) {
            // The returned task is dropped on purpose: a QCoro task starts at once and runs on
            // without being held. The same goes for load() at the end of the constructor.
            commit();
        }
    });
    // Row changes go through refreshRows, which also refreshes the footer; changes that concern
    // only the footer skip the rebuilding of the rows.
    connect(m_store, &PromotionViewModel::proposalsChanged, this, &PromotionSheet::refreshRows);
    connect(m_store, &PromotionViewModel::isLoadingChanged, this, &PromotionSheet::refreshRows);
    connect(m_store, &PromotionViewModel::isCommittingChanged, this, &PromotionSheet::refreshFooter);
    connect(m_store, &PromotionViewModel::errorMessageChanged, this, &PromotionSheet::refreshFooter);
    connect(m_store, &PromotionViewModel::archivedExcludedCountChanged, this, &PromotionSheet::refreshFooter);
    EditAccessFollowing::refreshOnPublication(m_access, this, &PromotionSheet::refreshFooter);
    // Fills in the texts, the button visibility and the page before any signal has come, so it
    // needs all the widgets above to exist.
    refreshRows();
    load();
}

bool PromotionSheet::canWrite() const
{
    return m_access.canEditShared(kEnrolments);
}

QModelIndex PromotionSheet::rowOf(const QString& studentId) const
{
    return m_model->rowOfStudent(studentId);
}

QRect PromotionSheet::switchRect(const QString& studentId) const
{
    const QModelIndex row = rowOf(studentId);
    if (!row.isValid()) {
        return {};
    }
    // Scrolling has to come before optionFor, whose rectangle depends on the scroll position. The
    // call therefore moves the list, although the method is const.
    m_view->scrollTo(row);
    return m_view->rowDelegate()->switchRect(m_view->optionFor(row), row);
}

QRect PromotionSheet::pickerRect(const QString& studentId) const
{
    const QModelIndex row = rowOf(studentId);
    if (!row.isValid()) {
        return {};
    }
    m_view->scrollTo(row);
    return m_view->rowDelegate()->pickerRect(m_view->optionFor(row), row);
}

QRect PromotionSheet::segmentRect(const QString& studentId, int choice) const
{
    const QModelIndex row = rowOf(studentId);
    if (!row.isValid()) {
        return {};
    }
    m_view->scrollTo(row);
    return m_view->rowDelegate()->segmentRect(m_view->optionFor(row), row, choice);
}

QStringList PromotionSheet::sectionTitles() const
{
    QStringList titles;
    // The titles are put together from the store's grouping, not read back from the list model.
    for (const auto& [kind, proposals] : m_store->proposalsByKind()) {
        titles.append(PromotionKinds::sectionTitle(kind) + QStringLiteral(" (") + QString::number(proposals.size())
            + QLatin1Char(')'));
    }
    return titles;
}

QCoro::Task<> PromotionSheet::load()
{
    // The switch between waiting page and list is not made here but by refreshRows, on the store's
    // loading signal.
    co_await m_store->load(m_target.sourceYearId, m_target.id);
}

QCoro::Task<> PromotionSheet::commit()
{
    // The right is asked again at the moment of writing, since the buttons show only what it was
    // at the last footer refresh and this method can also be called from outside.
    if (!canWrite()) {
        m_store->setErrorMessage(QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."));
        co_return;
    }
    // Taken before the first suspension, because the sheet can be destroyed while the write is
    // under way, and the store with it.
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    // The outcome waits in a local variable, which lives in the coroutine frame, so that no member
    // is touched until the sheet is known to be alive.
    std::optional<QString> failure;
    try {
        co_await m_store->commit(m_target.id);
    } catch (const PromotionRefused& refused) {
        failure = refused.message();
    } catch (const std::exception& error) {
        failure = QStringLiteral("Échec : ") + AppError::messageOf(error);
    }
    // Past this point this and m_store may be used again; before it, neither may.
    if (!alive.ownerAlive()) {
        co_return;
    }
    if (failure) {
        m_store->setErrorMessage(failure);
        co_return;
    }
    accept();
}

void PromotionSheet::setSelected(const QString& proposalId, bool selected)
{
    // Works on a copy of the list and hands the whole of it back, so the store gets the change
    // through its setter. An id that is no longer among the proposals leaves the store untouched.
    QList<PromotionProposal> proposals = m_store->proposals();
    for (PromotionProposal& p : proposals) {
        if (p.id == proposalId) {
            p.isSelected = selected;
            m_store->setProposals(proposals);
            return;
        }
    }
}

void PromotionSheet::setTargetGroup(const QString& proposalId, const ClassGroup& group)
{
    // Same path as setSelected: copy, change the one proposal, hand the list back. The group is
    // stored as given, without a check against the choices of the proposal.
    QList<PromotionProposal> proposals = m_store->proposals();
    for (PromotionProposal& p : proposals) {
        if (p.id == proposalId) {
            p.targetGroup = group;
            m_store->setProposals(proposals);
            return;
        }
    }
}

void PromotionSheet::refreshRows()
{
    m_stack->setCurrentIndex(m_store->isLoading() ? 0 : 1);
    m_model->setPalette(palette());
    // The same proposals keep their rows (and the current row): only their values change.
    m_model->show(m_store->proposalsByKind());
    refreshFooter();
}

// Derives the whole footer from the store and the edit access at each call and remembers nothing
// between calls, so it can be run at any time and in any order with the signals.
void PromotionSheet::refreshFooter()
{
    m_count->setText(QString::number(m_store->committableCount()) + QStringLiteral(" inscription(s) à créer"));
    const int archived = m_store->archivedExcludedCount();
    m_archived->setText(QString::number(archived) + QStringLiteral(" étudiant(s) archivé(s) exclu(s)"));
    m_archived->setVisible(archived >= 1);
    m_error->setText(m_store->errorMessage().value_or(QString()));
    // The label is hidden when there is no message, so it takes no room in the footer.
    m_error->setVisible(m_store->errorMessage().has_value());
    const bool allowed = canWrite();
    // With the right to edit, Annuler and Promouvoir are shown; without it, only Fermer.
    m_cancel->setVisible(allowed);
    m_confirm->setVisible(allowed);
    m_close->setVisible(!allowed);
    // Needs at least one enrolment to create and no write under way, which keeps a second click
    // from starting another commit while the first is running.
    m_confirm->setEnabled(m_store->committableCount() > 0 && !m_store->isCommitting());
    if (!allowed) {
        m_close->setDefault(false);
    }
}
