#include "views/students/PromotionSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/core/LoadGuard.h"
#include "services/programme/PromotionViewModel.h"
#include "views/students/StudentRecordStyle.h"
#include "views/style/Colours.h"
#include "views/widgets/EditAccessFollowing.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/SegmentedPicker.h"
#include "views/widgets/TestId.h"

namespace {

const QString kEnrolments = QStringLiteral("student_enrollments");

QLabel* secondaryLabel(const QString& text, QWidget* parent, bool small)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (small) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
    }
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Colours::secondary(parent->palette()));
    label->setPalette(p);
    return label;
}

// "A" for a lettered group, else its short name ("BAC 2").
QString segmentText(const ClassGroup& group)
{
    return group.letter() ? QString(*group.letter()) : group.shortName();
}

} // namespace

int PromotionSheet::groupPickerWidth(int choices)
{
    return 30 * (choices + 1);
}

PromotionSheet::PromotionSheet(
    const PromotionTarget& target, PromotionViewModel* store, EditAccess& access, Settings& settings, QWidget* parent)
    : QDialog(parent)
    , m_target(target)
    , m_store(store)
    , m_access(access)
    , m_settings(settings)
{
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
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    auto* waiting = new QWidget(m_stack);
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(progress, 0, Qt::AlignCenter);
    waitingColumn->addStretch(1);
    m_stack->addWidget(waiting);
    auto* scroll = new PageScrollArea(m_stack, PageScrollArea::TabStop::contentOnly);
    m_list = new QWidget(scroll);
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(16, 8, 16, 8);
    m_listColumn->setSpacing(4);
    scroll->setWidget(m_list);
    m_stack->addWidget(scroll);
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
            commit();
        }
    });
    connect(m_store, &PromotionViewModel::proposalsChanged, this, &PromotionSheet::refreshRows);
    connect(m_store, &PromotionViewModel::isLoadingChanged, this, &PromotionSheet::refreshRows);
    connect(m_store, &PromotionViewModel::isCommittingChanged, this, &PromotionSheet::refreshFooter);
    connect(m_store, &PromotionViewModel::errorMessageChanged, this, &PromotionSheet::refreshFooter);
    connect(m_store, &PromotionViewModel::archivedExcludedCountChanged, this, &PromotionSheet::refreshFooter);
    EditAccessFollowing::refreshOnPublication(m_access, this, &PromotionSheet::refreshFooter);
    refreshRows();
    load();
}

bool PromotionSheet::canWrite() const
{
    return m_access.canEditShared(kEnrolments);
}

QCheckBox* PromotionSheet::includeSwitch(const QString& studentId) const
{
    return m_switches.value(m_proposalOfStudent.value(studentId));
}

SegmentedPicker* PromotionSheet::groupPicker(const QString& studentId) const
{
    return m_pickers.value(m_proposalOfStudent.value(studentId));
}

QStringList PromotionSheet::sectionTitles() const
{
    QStringList titles;
    for (const auto& [kind, proposals] : m_store->proposalsByKind()) {
        titles.append(PromotionKinds::sectionTitle(kind) + QStringLiteral(" (") + QString::number(proposals.size())
            + QLatin1Char(')'));
    }
    return titles;
}

QCoro::Task<> PromotionSheet::load()
{
    co_await m_store->load(m_target.sourceYearId, m_target.id);
}

QCoro::Task<> PromotionSheet::commit()
{
    if (!canWrite()) {
        m_store->setErrorMessage(QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."));
        co_return;
    }
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    std::optional<QString> failure;
    try {
        co_await m_store->commit(m_target.id);
    } catch (const PromotionRefused& refused) {
        failure = refused.message();
    } catch (const std::exception& error) {
        failure = QStringLiteral("Échec : ") + AppError::messageOf(error);
    }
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
    QList<PromotionProposal> proposals = m_store->proposals();
    for (PromotionProposal& p : proposals) {
        if (p.id == proposalId) {
            p.targetGroup = group;
            m_store->setProposals(proposals);
            return;
        }
    }
}

void PromotionSheet::rebuild()
{
    while (QLayoutItem* item = m_listColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_switches.clear();
    m_pickers.clear();
    m_proposalOfStudent.clear();
    m_builtIds.clear();
    for (const auto& [kind, proposals] : m_store->proposalsByKind()) {
        QLabel* heading = secondaryLabel(PromotionKinds::sectionTitle(kind) + QStringLiteral(" (")
                + QString::number(proposals.size()) + QLatin1Char(')'),
            m_list,
            false);
        QFont bold = heading->font();
        bold.setWeight(QFont::DemiBold);
        heading->setFont(bold);
        heading->setContentsMargins(0, 8, 0, 2);
        m_listColumn->addWidget(heading);
        for (const PromotionProposal& p : proposals) {
            m_builtIds.append(p.id);
            m_proposalOfStudent.insert(p.studentId, p.id);
            auto* line = new QWidget(m_list);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 2, 0, 2);
            row->setSpacing(6);
            auto* include
                = TestId::set(new QCheckBox(line), { QStringLiteral("students.promotion.include"), p.studentId });
            include->setAccessibleName(p.displayName);
            include->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            const QString id = p.id;
            connect(include, &QCheckBox::toggled, this, [this, id](bool on) { setSelected(id, on); });
            m_switches.insert(p.id, include);
            row->addWidget(include);
            QLabel* name
                = p.alreadyEnrolled ? secondaryLabel(p.displayName, line, false) : new QLabel(p.displayName, line);
            name->setTextFormat(Qt::PlainText);
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(name, 1);
            row->addSpacing(12);
            if (p.alreadyEnrolled) {
                row->addWidget(secondaryLabel(QStringLiteral("déjà inscrit"), line, true));
            } else if (p.needsGroupChoice) {
                QStringList labels;
                for (const ClassGroup& g : p.targetChoices) {
                    labels.append(segmentText(g));
                }
                auto* picker = new SegmentedPicker(
                    TestId::id({ QStringLiteral("students.promotion.group"), p.studentId }), labels, line);
                picker->setFixedWidth(groupPickerWidth(int(p.targetChoices.size())));
                const QList<ClassGroup> choices = p.targetChoices;
                connect(picker, &SegmentedPicker::selectionChanged, this, [this, id, choices](int index) {
                    if (index >= 0 && index < choices.size()) {
                        setTargetGroup(id, choices.at(index));
                    }
                });
                m_pickers.insert(p.id, picker);
                row->addWidget(picker);
                row->addWidget(secondaryLabel(QStringLiteral("(était ")
                        + (p.sourceGroup ? p.sourceGroup->shortName() : QStringLiteral("—")) + QLatin1Char(')'),
                    line,
                    true));
            } else if (p.targetGroup) {
                const QColor colour = Colours::badgeColor(p.targetGroup->rawValue(), m_settings, palette());
                row->addWidget(StudentRecordStyle::pill(p.targetGroup->shortName(), colour, 0.18, line));
            } else {
                row->addWidget(secondaryLabel(QStringLiteral("—"), line, false));
            }
            m_listColumn->addWidget(line);
        }
    }
    m_listColumn->addStretch(1);
}

void PromotionSheet::refreshRows()
{
    m_stack->setCurrentIndex(m_store->isLoading() ? 0 : 1);
    QStringList ids;
    for (const auto& [kind, proposals] : m_store->proposalsByKind()) {
        for (const PromotionProposal& p : proposals) {
            ids.append(p.id);
        }
    }
    // A choice in a row keeps the rows (and the focus): only their state changes.
    if (ids != m_builtIds || (ids.isEmpty() && m_listColumn->count() == 0)) {
        rebuild();
    }
    for (const PromotionProposal& p : m_store->proposals()) {
        if (QCheckBox* include = m_switches.value(p.id)) {
            const QSignalBlocker quiet(include);
            include->setChecked(p.isSelected);
            include->setVisible(p.targetGroup.has_value() && !p.alreadyEnrolled);
        }
        if (SegmentedPicker* picker = m_pickers.value(p.id)) {
            const qsizetype index = p.targetGroup ? p.targetChoices.indexOf(*p.targetGroup) : -1;
            picker->setSelection(index >= 0 ? std::optional<int>(int(index)) : std::nullopt);
        }
    }
    refreshFooter();
}

void PromotionSheet::refreshFooter()
{
    m_count->setText(QString::number(m_store->committableCount()) + QStringLiteral(" inscription(s) à créer"));
    const int archived = m_store->archivedExcludedCount();
    m_archived->setText(QString::number(archived) + QStringLiteral(" étudiant(s) archivé(s) exclu(s)"));
    m_archived->setVisible(archived >= 1);
    m_error->setText(m_store->errorMessage().value_or(QString()));
    m_error->setVisible(m_store->errorMessage().has_value());
    const bool allowed = canWrite();
    m_cancel->setVisible(allowed);
    m_confirm->setVisible(allowed);
    m_close->setVisible(!allowed);
    m_confirm->setEnabled(m_store->committableCount() > 0 && !m_store->isCommitting());
    if (!allowed) {
        m_close->setDefault(false);
    }
}
