/*
 * Builds a scrolling column of threshold steppers and class-group chips that read and write the
 * settings directly. The constructor makes the rows from two tables through section, which records
 * each row's widgets in m_rows, then fills in the values with refreshSteps and the chips with
 * rebuildChips. A click only writes a setting: labels, buttons and chips change when those two
 * methods are called again. sizeHint fits the panel to its content and to the room on screen.
 */
#include "views/alerts/AlertsFiltersPanel.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/alerts/AlertSettings.h"
#include "models/programme/ClassGroupRules.h"
#include "platform/Settings.h"
#include "services/alerts/AlertsScreenStore.h"
#include "services/programme/OfferedGroups.h"
#include "services/programme/YearService.h"
#include "views/alerts/AlertsLabels.h"
#include "views/lists/FilterChip.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/PopoverSectionLabel.h"
#include "views/widgets/TestId.h"

namespace {

// The room the popover leaves above and below it in its window.
constexpr int kPopoverWindowMargin = 96;
// The least height the popover keeps on a very short window.
constexpr int kPopoverLeastHeight = 240;

} // namespace

AlertsFiltersPanel::AlertsFiltersPanel(Dependencies dependencies, QWidget* parent)
    : QScrollArea(parent)
    , m_deps(std::move(dependencies))
{
    // The second entry of a row goes into its test ids and must differ between rows, since labels
    // can repeat: "Obs. préoccupantes" is in both tables, under "concerning-notes" here and
    // "notes" below. A suffix brings its own leading space, as it is joined straight to the
    // number.
    static constexpr RowText kOtherRows[] = {
        { AlertSettings::gradeThreshold, "grade", "Moyenne insuffisante", "inférieure à", " / 20" },
        { AlertSettings::absenceThreshold, "absence", "Absentéisme", "supérieur à", " %" },
        { AlertSettings::concerningNotesThreshold, "concerning-notes", "Obs. préoccupantes", "au moins", "" },
    };
    static constexpr RowText kCrossRows[] = {
        { AlertSettings::seriesLength, "series", "Absences de suite", "dans un cours, au moins", "" },
        { AlertSettings::repeatedMax, "repeated", "Absences répétées", "par cours et quadrimestre, plus de", "" },
        { AlertSettings::weekCourses,
            "week-courses",
            "Absences dans plusieurs cours",
            "en 7 jours, au moins",
            " cours" },
        { AlertSettings::notesMax, "notes", "Obs. préoccupantes", "plus de", "" },
        { AlertSettings::gradesCount,
            "grades-count",
            "Dernières évaluations",
            "tous cours, nombre prises en compte",
            "" },
        { AlertSettings::gradesPercent, "grades-percent", "Moyenne récente", "inférieure à", " %" },
    };

    setObjectName(QStringLiteral("alerts.list.filters.scroll"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = TestId::set(new QWidget, QStringLiteral("alerts.list.filters.content"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto divider = [&]() {
        auto* line = new QFrame(m_content);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setForegroundRole(QPalette::Mid);
        column->addWidget(line);
    };
    column->addWidget(
        section(QStringLiteral("Seuils d'alerte"), std::begin(kOtherRows), std::end(kOtherRows), m_content));
    divider();
    column->addWidget(
        section(QStringLiteral("À traiter · vos étudiants"), std::begin(kCrossRows), std::end(kCrossRows), m_content));
    divider();
    auto* promotion = new QWidget(m_content);
    auto* stack = new QVBoxLayout(promotion);
    stack->setContentsMargins(20, 16, 20, 16);
    stack->setSpacing(10);
    stack->addWidget(new PopoverSectionLabel(QStringLiteral("Promotion"), promotion));
    // A separate holder for the chips, so that rebuildChips can empty its layout without touching
    // the title above it.
    m_chips = new QWidget(promotion);
    auto* rows = new QVBoxLayout(m_chips);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    stack->addWidget(m_chips);
    column->addWidget(promotion);
    column->addStretch(1);
    // The layout has to be in place before setWidget, which also takes ownership of m_content,
    // made without a parent.
    setWidget(m_content);
    refreshSteps();
    rebuildChips();
}

// Makes a titled box with one line for each table entry, the texts stretched on the left and the
// stepper on the right. Value labels stay blank here, because refreshSteps fills them for both
// sections at once. Equal begin and end leave only the title.
QWidget* AlertsFiltersPanel::section(const QString& title, const RowText* begin, const RowText* end, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);
    stack->addWidget(new PopoverSectionLabel(title, box));
    for (const RowText* r = begin; r != end; ++r) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(AlertsLabels::text(QString::fromUtf8(r->label), box, 1.0, QFont::Medium));
        texts->addWidget(AlertsLabels::secondary(AlertsLabels::text(QString::fromUtf8(r->subtitle), box, 0.85)));
        line->addLayout(texts, 1);
        const QString base = QStringLiteral("alerts.threshold.") + QString::fromLatin1(r->rowKey);
        StepRow row;
        row.settingKey = QString::fromLatin1(r->settingKey);
        row.suffix = QString::fromUtf8(r->suffix);
        row.minus
            = stepButton(QStringLiteral("minus"), base + QStringLiteral(".decrement"), QStringLiteral("Diminuer"), box);
        row.value = TestId::set(new QLabel(box), base + QStringLiteral(".value"));
        row.value->setTextFormat(Qt::PlainText);
        row.value->setMinimumWidth(56);
        row.value->setAlignment(Qt::AlignCenter);
        row.value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QFont semibold = row.value->font();
        semibold.setWeight(QFont::DemiBold);
        row.value->setFont(semibold);
        row.value->setStyleSheet(QStringLiteral("QLabel { background: palette(window); border: 1px solid palette(mid); "
                                                "border-radius: 6px; padding: 3px 8px; }"));
        row.plus
            = stepButton(QStringLiteral("plus"), base + QStringLiteral(".increment"), QStringLiteral("Augmenter"), box);
        // The handlers copy the key and the settings pointer, since row is a local that ends with
        // this pass of the loop. The settings object must outlive the panel, whose end also ends
        // the connections.
        const QString key = row.settingKey;
        Settings* settings = m_deps.settings;
        connect(row.minus, &QToolButton::clicked, this, [settings, key]() { step(*settings, key, -1); });
        connect(row.plus, &QToolButton::clicked, this, [settings, key]() { step(*settings, key, +1); });
        auto* stepper = new QHBoxLayout;
        stepper->setSpacing(6);
        stepper->addWidget(row.minus, 0, Qt::AlignVCenter);
        stepper->addWidget(row.value, 0, Qt::AlignVCenter);
        stepper->addWidget(row.plus, 0, Qt::AlignVCenter);
        line->addLayout(stepper);
        stack->addLayout(line);
        m_rows.append(row);
    }
    return box;
}

QToolButton* AlertsFiltersPanel::stepButton(
    const QString& symbol, const QString& id, const QString& name, QWidget* parent)
{
    auto* button = TestId::set(new QToolButton(parent), id);
    button->setIcon(Icons::drawn(symbol, palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(10, 10));
    button->setFixedSize(22, 22);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setStyleSheet(
        QStringLiteral("QToolButton { background: palette(button); border: 1px solid palette(mid); "
                       "border-radius: 11px; } QToolButton:disabled { border-color: palette(midlight); }"));
    return button;
}

// Moves from the effective value, the one refreshSteps shows, and stops at the bound it moves
// towards: with a step of 5 and a minimum of 0, 3 goes down to max(-2, 0) = 0. Only the sign of
// direction counts, and zero counts as up.
void AlertsFiltersPanel::step(Settings& settings, const QString& key, int direction)
{
    const AlertSettings::Threshold& t = AlertSettings::threshold(key);
    const double n = AlertSettings::effective(settings, t);
    const double next = direction < 0 ? std::max(n - t.step, t.min) : std::min(n + t.step, t.max);
    // The stored type follows the threshold; for a whole-number one the cast drops any fraction.
    if (t.isReal) {
        settings.setDouble(key, next);
    } else {
        settings.setInt(key, qint64(next));
    }
}

void AlertsFiltersPanel::refreshSteps()
{
    for (const StepRow& row : std::as_const(m_rows)) {
        const AlertSettings::Threshold& t = AlertSettings::threshold(row.settingKey);
        const double n = AlertSettings::effective(*m_deps.settings, t);
        // The label shows the whole part, so 9.5 reads 9. Converting a double beyond qint64's
        // range is undefined, so the clamp comes first; 9.0e15 is also below 2^53, up to which
        // doubles hold every whole number.
        const double whole = std::trunc(std::clamp(n, -9.0e15, 9.0e15));
        row.value->setText(QString::number(qint64(whole)) + row.suffix);
        // These compare the untruncated value, and a button goes grey at the bound where step
        // could move no further.
        row.minus->setEnabled(n > t.min);
        row.plus->setEnabled(n < t.max);
    }
}

void AlertsFiltersPanel::rebuildChips()
{
    QLayout* layout = m_chips->layout();
    // A chip being clicked is among them: each goes once its signal ends.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // The old line's chips are its children and go with it. Hiding and unparenting take it off
        // the panel now, while deleteLater waits for the event loop. takeAt gives up the layout
        // item, so that is deleted by hand.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    Settings* settings = m_deps.settings;
    const std::optional<ClassGroup> chosen = ClassGroup::parse(AlertSettings::groupFilterText(*settings));
    QSet<ClassGroup> present = m_deps.store->presentGroups();
    // The chosen group is passed on as present even if the store does not list it, so that the
    // active filter can still have a chip.
    if (chosen) {
        present.insert(*chosen);
    }
    const QList<QList<ClassGroup>> rows
        = rowsByLevel(OfferedGroups::inYear(*m_deps.years, m_deps.viewedYearId(), present));
    bool first = true;
    // One line of chips for each inner list. With no groups at all, a list holding one empty list
    // makes the loop run once, so "Toutes" still appears; otherwise it shares the first line with
    // the first groups.
    for (const QList<ClassGroup>& groups : rows.isEmpty() ? QList<QList<ClassGroup>> { {} } : rows) {
        auto* line = new QWidget(m_chips);
        auto* flow = new FlowLayout(6, 6, line);
        if (first) {
            auto* all = new FilterChip(!chosen.has_value(),
                QStringLiteral("Toutes"),
                palette().color(QPalette::Highlight),
                QStringLiteral("alerts.filters.group.all"),
                line);
            connect(all, &FilterChip::clicked, this, [settings]() {
                settings->setString(QString::fromLatin1(AlertSettings::groupFilter), QString());
            });
            flow->addWidget(all);
            first = false;
        }
        for (const ClassGroup& g : groups) {
            auto* chip = new FilterChip(chosen && chosen->rawValue() == g.rawValue(),
                g.shortName(),
                Colours::badgeColor(g.rawValue(), *settings, palette()),
                TestId::id({ QStringLiteral("alerts.filters.group"), g.rawValue() }),
                line);
            // g refers into a list that ends with this function, so the handler keeps its own copy
            // of the text.
            const QString raw = g.rawValue();
            connect(chip, &FilterChip::clicked, this, [settings, raw]() {
                settings->setString(QString::fromLatin1(AlertSettings::groupFilter), raw);
            });
            flow->addWidget(chip);
        }
        layout->addWidget(line);
    }
    // The number of lines may have changed, so the parent layout is told to ask for sizeHint
    // again.
    updateGeometry();
}

// As tall as the content at the popover's width, up to the height its window leaves.
QSize AlertsFiltersPanel::sizeHint() const
{
    const int width = m_deps.width;
    QLayout* layout = m_content->layout();
    // Chips wrap, so the height depends on the width and is asked for at the popover's.
    int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : m_content->sizeHint().height();
    int room = QWIDGETSIZE_MAX;
    // The window is found through the grandparent; without one, only the screen limits the height.
    if (const QWidget* owner = parentWidget() ? parentWidget()->parentWidget() : nullptr) {
        room = owner->window()->height() - kPopoverWindowMargin;
    }
    if (const QScreen* s = screen()) {
        room = std::min(room, s->availableGeometry().height() - kPopoverWindowMargin);
    }
    // The floor raises the room, not the content. On a large screen, content of 900 in a window
    // 700 high gets 700 - 96 = 604; a window of 300 leaves 204, raised to 240; content of 180
    // stays at 180.
    height = std::min(height, std::max(kPopoverLeastHeight, room));
    return QSize(width, height);
}
