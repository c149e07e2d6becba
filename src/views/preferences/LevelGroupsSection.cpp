/*
 * Draws a grid of group counts, with a row per option and a column per study level, for the
 * academic year held in m_yearId. The services own the data: a signal from the year, option or
 * access service leads to a redraw through rebuildYears() or rebuildGrid(), which read the counts
 * afresh. An edit goes the other way: the spin box is put back to the stored count and
 * setLevelGroupCount() asks the year service to write the new one. When a count was lowered, the
 * preferences store is then asked what remains in the removed groups, and showNotice() displays
 * the answer.
 */
#include "views/preferences/LevelGroupsSection.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include "models/programme/BranchCatalog.h"
#include "models/programme/LevelGroupImpact.h"
#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/core/LoadGuard.h"
#include "services/preferences/PreferencesStore.h"
#include "services/programme/Branches.h"
#include "services/programme/YearService.h"
#include "views/preferences/PreferencesForm.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

namespace {

const QString kTable = QStringLiteral("year_level_groups");

QString levelName(StudyLevel level)
{
    return QStringLiteral("BAC ") + QString::number(StudyLevels::digit(level));
}

} // namespace

QString LevelGroupsSection::countText(int count)
{
    return count <= 1 ? QStringLiteral("Non divisé") : QString::number(count) + QStringLiteral(" groupes");
}

LevelGroupsSection::LevelGroupsSection(const PreferencesServices& services, QWidget* parent)
    : QGroupBox(QStringLiteral("Groupes par niveau"), parent)
    , m_services(services)
{
    TestId::set(this, QStringLiteral("prefs.groups"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    auto* form = new QFormLayout;
    m_year = TestId::set(new QComboBox(this), QStringLiteral("prefs.groups.year"));
    form->addRow(QStringLiteral("Année académique"), m_year);
    column->addLayout(form);
    connect(m_year, &QComboBox::currentIndexChanged, this, [this](int index) {
        // rebuildYears() refills this box under m_applying, and clear() reports index -1; neither
        // is a choice of the user and must not reach setYearId().
        if (!m_applying && index >= 0) {
            setYearId(m_year->itemData(index).toString());
        }
    });

    m_gridBox = TestId::set(new QWidget(this), QStringLiteral("prefs.groups.grid"));
    m_grid = new QGridLayout(m_gridBox);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(18);
    m_grid->setVerticalSpacing(8);
    column->addWidget(m_gridBox);

    m_lockNote = TestId::set(PreferencesForm::symbolRow(QStringLiteral("lock.fill"),
                                 QStringLiteral("Les groupes sont définis par l'administrateur de l'établissement."),
                                 this),
        QStringLiteral("prefs.groups.locked"));
    column->addWidget(m_lockNote);
    // The notice: an information symbol beside the caption-sized text.
    m_noticeRow = PreferencesForm::symbolRow(
        QStringLiteral("info.circle"), QString(), this, 6, palette().color(QPalette::WindowText));
    // Takes the last QLabel in the row as the text, after the symbol. If symbolRow() ordered its
    // labels differently, the notice would be written into the wrong one.
    m_noticeLabel = TestId::set(m_noticeRow->findChildren<QLabel*>().last(), QStringLiteral("prefs.groups.notice"));
    QFont small = m_noticeLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_noticeLabel->setFont(small);
    m_noticeRow->setVisible(false);
    column->addWidget(m_noticeRow);
    column->addWidget(PreferencesForm::caption(
        QStringLiteral("Choisissez en combien de groupes chaque niveau de chaque option est divisé pour l'année "
                       "sélectionnée. La subdivision dépend de la taille de la promotion et se règle donc année par "
                       "année. Modifier une année ne change aucune inscription ni aucun créneau existant."),
        this));

    connect(m_services.years, &YearService::yearsChanged, this, &LevelGroupsSection::rebuildYears);
    connect(m_services.years, &YearService::activeYearChanged, this, &LevelGroupsSection::rebuildYears);
    // Queued: a count's own stepper may be the one that the redraw replaces.
    connect(m_services.years,
        &YearService::groupCountsChanged,
        this,
        &LevelGroupsSection::rebuildGrid,
        Qt::QueuedConnection);
    connect(m_services.branches, &Branches::revisionChanged, this, &LevelGroupsSection::rebuildGrid);
    connect(m_services.access, &EditAccess::contextChanged, this, &LevelGroupsSection::rebuildGrid);
    connect(m_services.access, &EditAccess::snapshotChanged, this, &LevelGroupsSection::rebuildGrid);
    rebuildYears();
    showNotice();
}

void LevelGroupsSection::showEvent(QShowEvent* event)
{
    QGroupBox::showEvent(event);
    // Filled in only while no year is set, so a year chosen by the user survives hiding and
    // showing the section. If the service has no year yet, the next show tries again.
    if (m_yearId.isEmpty()) {
        if (const std::optional<QString> start = m_services.years->yearOnScreenId()) {
            setYearId(*start);
        }
    }
}

void LevelGroupsSection::setYearId(const QString& yearId)
{
    if (yearId == m_yearId) {
        return;
    }
    m_yearId = yearId;
    // The notice speaks of a change made in the former year, so it goes with it.
    m_notice.reset();
    rebuildYears();
    showNotice();
}

bool LevelGroupsSection::editable() const
{
    return m_services.access->canEditShared(kTable);
}

void LevelGroupsSection::rebuildYears()
{
    // Adding the first item to an empty combo box selects it and emits currentIndexChanged.
    // Without the flag a refill would overwrite m_yearId with the first year of the list.
    m_applying = true;
    m_year->clear();
    for (const AcademicYear& year : m_services.years->years()) {
        m_year->addItem(year.label + (year.isActive ? QStringLiteral(" (active)") : QString()), year.id);
    }
    // findData() gives -1 when m_yearId is empty or no longer listed, which leaves the box without
    // a selection; m_yearId itself is not changed here.
    m_year->setCurrentIndex(m_year->findData(m_yearId));
    m_applying = false;
    rebuildGrid();
}

QList<BranchInfo> LevelGroupsSection::rows() const
{
    QList<BranchInfo> list;
    for (const BranchInfo& option : BranchCatalog::current().sorted()) {
        bool shown = !option.isArchived();
        // An archived option needs a year to be compared with the defaults, so without one it is
        // left out. One differing level is enough: with a default of 1, a stored 2 in a single
        // level keeps the row.
        if (!shown && !m_yearId.isEmpty()) {
            for (StudyLevel level : StudyLevels::all()) {
                if (m_services.years->groupCount(m_yearId, option.number, level)
                    != YearService::defaultGroupCount(level)) {
                    shown = true;
                }
            }
        }
        if (shown) {
            list.append(option);
        }
    }
    return list;
}

void LevelGroupsSection::rebuildGrid()
{
    // takeAt() hands over the layout item, but deleting it does not delete its widget, so both go.
    // The widgets die at once, not through deleteLater(), so a direct call from one of their own
    // signals would destroy the sender.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QFont captionFont = font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    auto header = [&](const QString& text, int col) {
        QLabel* label = PreferencesForm::secondary(text, m_gridBox);
        label->setFont(captionFont);
        m_grid->addWidget(label, 0, col);
    };
    header(QStringLiteral("Option"), 0);
    int col = 1;
    for (StudyLevel level : StudyLevels::all()) {
        header(levelName(level), col++);
    }
    const bool canEdit = editable();
    int r = 1;
    for (const BranchInfo& option : rows()) {
        auto* cell = new QWidget(m_gridBox);
        auto* line = new QHBoxLayout(cell);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(PreferencesForm::colourDot(option.color, cell));
        auto* name = new QLabel(option.label, cell);
        name->setTextFormat(Qt::PlainText);
        name->setToolTip(option.label);
        line->addWidget(name);
        line->addWidget(PreferencesForm::secondary(QStringLiteral("(") + option.code + QStringLiteral(")"), cell));
        line->addStretch(1);
        m_grid->addWidget(cell, r, 0);
        col = 1;
        for (StudyLevel level : StudyLevels::all()) {
            // Without a year the service is asked with nullopt; the cells still show figures, but
            // the grid is disabled at the end.
            const int count = m_services.years->groupCount(
                m_yearId.isEmpty() ? std::nullopt : std::optional<QString>(m_yearId), option.number, level);
            const QString id = TestId::id({ QStringLiteral("prefs.groups"),
                QString::number(option.number) + QStringLiteral(":BAC") + QString::number(StudyLevels::digit(level)) });
            if (canEdit) {
                auto* stepper = TestId::set(new QSpinBox(m_gridBox), id);
                stepper->setRange(1, 8);
                // Set before valueChanged is connected, so that drawing the grid does not count as
                // an edit. A count outside 1 to 8 would be shown clamped.
                stepper->setValue(count);
                stepper->setSuffix(QString());
                // Replaces the number at the range's minimum, so 1 reads "Non divisé" without the
                // suffix, while 2 reads "2 groupes".
                stepper->setSpecialValueText(countText(1));
                stepper->setSuffix(QStringLiteral(" groupes"));
                stepper->setToolTip(
                    QStringLiteral("Nombre de groupes de ") + levelName(level) + QStringLiteral(" — ") + option.label);
                const int number = option.number;
                connect(stepper, &QSpinBox::valueChanged, this, [this, number, level, stepper, count](int value) {
                    // The stepper shows what the year service holds; it moves once stored.
                    QSignalBlocker blocker(stepper);
                    // A step from 2 to 3 puts the box back to 2 and sends 3 to the service. The
                    // blocker keeps this setValue() from calling the lambda again.
                    stepper->setValue(count);
                    setLevelGroupCount(value, number, level);
                });
                m_grid->addWidget(stepper, r, col++);
            } else {
                m_grid->addWidget(TestId::set(PreferencesForm::secondary(countText(count), m_gridBox), id), r, col++);
            }
        }
        ++r;
    }
    m_gridBox->setEnabled(!m_yearId.isEmpty());
    m_lockNote->setVisible(!canEdit);
}

void LevelGroupsSection::showNotice()
{
    m_noticeRow->setVisible(m_notice.has_value());
    m_noticeLabel->setText(m_notice.value_or(QString()));
}

QCoro::Task<> LevelGroupsSection::setLevelGroupCount(int count, int branch, StudyLevel level)
{
    // Copied because the selection may change while a co_await is pending; the write and the
    // impact count must concern the same year.
    const QString yearId = m_yearId;
    if (yearId.isEmpty()) {
        co_return;
    }
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    // Read before the write: afterwards the former count is needed to tell a rise from a cut.
    const int current = m_services.years->groupCount(yearId, branch, level);
    if (count == current) {
        co_return;
    }
    try {
        co_await m_services.years->setGroupCount(count, yearId, branch, level);
    } catch (const std::exception& error) {
        // The ticket is asked after each wait, before a member is touched or a signal sent.
        if (ticket.isCurrent()) {
            m_notice = QStringLiteral("Nombre de groupes non enregistré : ") + AppError::messageOf(error);
            showNotice();
            Q_EMIT changeSettled();
        }
        co_return;
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    // More groups leave nobody in a removed one, so only the old notice is cleared. Equal counts
    // returned earlier, so below this point the number fell, as from 3 to 2.
    if (count > current) {
        m_notice.reset();
        showNotice();
        Q_EMIT changeSettled();
        co_return;
    }
    std::optional<QString> notice;
    try {
        const LevelGroupImpact impact = co_await m_services.store->levelGroupImpact(yearId, branch, level, count);
        // Without a sentence, the local notice stays empty and the assignment below removes any
        // earlier text.
        if (const std::optional<QString> sentence = impact.notice()) {
            notice = BranchCatalog::current().info(branch).label + QStringLiteral(" · ") + levelName(level)
                + QStringLiteral(" : ") + *sentence;
        }
    } catch (const std::exception&) {
        // The new count is already stored here; only the count of what remains failed, so this is
        // told as a notice and nothing is rolled back.
        notice
            = QStringLiteral("Impossible de compter les inscriptions et créneaux restés dans des groupes supprimés.");
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_notice = notice;
    showNotice();
    Q_EMIT changeSettled();
}
