#include "views/alerts/AlertsView.h"

#include <cmath>

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/alerts/AlertSettings.h"
#include "models/programme/ClassGroupRules.h"
#include "models/students/Student.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/alerts/AlertCenter.h"
#include "services/alerts/AlertsScreenStore.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "views/alerts/CrossAlertRow.h"
#include "views/alerts/ResolveAlertSheet.h"
#include "views/lists/FilterChip.h"
#include "views/lists/FiltersButton.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/PopoverSectionLabel.h"
#include "views/widgets/TestId.h"

namespace {

// The other-signal settings whose change reloads the signals.
bool alertsReloadSignals(const QString& key)
{
    return key == QLatin1String(AlertSettings::gradeThreshold) || key == QLatin1String(AlertSettings::absenceThreshold)
        || key == QLatin1String(AlertSettings::concerningNotesThreshold);
}

bool isAlertsSetting(const QString& key)
{
    for (const AlertSettings::Threshold& t : AlertSettings::thresholds()) {
        if (t.key == key) {
            return true;
        }
    }
    return key == QLatin1String(AlertSettings::groupFilter);
}

std::optional<ClassGroup> alertsFilterGroup(const Settings& settings)
{
    return ClassGroup::parse(AlertSettings::groupFilterText(settings));
}

QLabel* alertsLabel(const QString& text, QWidget* parent, double scale = 1.0, QFont::Weight weight = QFont::Normal)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont font = l->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    l->setFont(font);
    return l;
}

QLabel* alertsSecondary(QLabel* l)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, l->palette().color(QPalette::PlaceholderText));
    l->setPalette(p);
    return l;
}

QLabel* alertsHeadline(const QString& text, QWidget* parent)
{
    return alertsLabel(text, parent, 1.1, QFont::DemiBold);
}

// One step row of the thresholds popover.
struct AlertsStepRow
{
    QString settingKey;
    QString suffix;
    QPointer<QLabel> value;
    QPointer<QToolButton> minus;
    QPointer<QToolButton> plus;
};

struct AlertsRowText
{
    const char* settingKey;
    const char* rowKey;
    const char* label;
    const char* subtitle;
    const char* suffix;
};

constexpr AlertsRowText kOtherRows[] = {
    { AlertSettings::gradeThreshold, "grade", "Moyenne insuffisante", "inférieure à", " / 20" },
    { AlertSettings::absenceThreshold, "absence", "Absentéisme", "supérieur à", " %" },
    { AlertSettings::concerningNotesThreshold, "concerning-notes", "Obs. préoccupantes", "au moins", "" },
};
constexpr AlertsRowText kCrossRows[] = {
    { AlertSettings::seriesLength, "series", "Absences de suite", "dans un cours, au moins", "" },
    { AlertSettings::repeatedMax, "repeated", "Absences répétées", "par cours et quadrimestre, plus de", "" },
    { AlertSettings::weekCourses, "week-courses", "Absences dans plusieurs cours", "en 7 jours, au moins", " cours" },
    { AlertSettings::notesMax, "notes", "Obs. préoccupantes", "plus de", "" },
    { AlertSettings::gradesCount, "grades-count", "Dernières évaluations", "tous cours, nombre prises en compte", "" },
    { AlertSettings::gradesPercent, "grades-percent", "Moyenne récente", "inférieure à", " %" },
};

void refreshAlertsStep(const AlertsStepRow& row, const Settings& settings)
{
    if (!row.value) {
        return;
    }
    const AlertSettings::Threshold& t = AlertSettings::threshold(row.settingKey);
    const double n = AlertSettings::stored(settings, t);
    const double whole = std::trunc(n);
    row.value->setText(QString::number(qint64(whole)) + row.suffix);
    row.minus->setEnabled(n > t.min);
    row.plus->setEnabled(n < t.max);
}

void stepThreshold(Settings& settings, const QString& key, int direction)
{
    const AlertSettings::Threshold& t = AlertSettings::threshold(key);
    const double n = AlertSettings::stored(settings, t);
    const double next = direction < 0 ? std::max(n - t.step, t.min) : std::min(n + t.step, t.max);
    if (t.isReal) {
        settings.setDouble(key, next);
    } else {
        settings.setInt(key, qint64(next));
    }
}

// A row of the other signals: the kind's tile, the title over the subtitle, a chevron.
QPushButton* alertSignalRow(const AlertItem& item, QWidget* parent)
{
    QString symbol;
    Colours::Named colour = Colours::Named::Orange;
    switch (item.kind) {
    case AlertItem::Kind::LowGrade:
        symbol = QStringLiteral("chart.line.downtrend.xyaxis");
        break;
    case AlertItem::Kind::Absenteeism:
        symbol = QStringLiteral("person.fill.xmark");
        break;
    case AlertItem::Kind::MissingGrades:
        symbol = QStringLiteral("doc.text.magnifyingglass");
        colour = Colours::Named::Purple;
        break;
    case AlertItem::Kind::AtRisk:
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        colour = Colours::Named::Red;
        break;
    case AlertItem::Kind::ConcerningNotes:
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        break;
    }
    auto* button = TestId::set(new QPushButton(parent), { QStringLiteral("alerts.signal"), item.testKey });
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(item.title() + QStringLiteral(", ") + item.subtitle());
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(12);
    auto* tile = new QLabel(button);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    const QColor tint = Colours::named(colour, button->palette());
    QColor fill = tint;
    fill.setAlphaF(0.15);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(fill.name(QColor::HexArgb)));
    tile->setPixmap(Icons::icon(symbol).pixmap(16, 16));
    row->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(alertsLabel(item.title(), button));
    texts->addWidget(alertsSecondary(alertsLabel(item.subtitle(), button, 0.85)));
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(button);
    chevron->setPixmap(Icons::icon(QStringLiteral("chevron.right")).pixmap(11, 11));
    row->addWidget(chevron);
    button->setMinimumHeight(row->sizeHint().height());
    return button;
}

} // namespace

AlertsView::AlertsView(Dependencies dependencies,
    std::function<void(const QString&)> navigateToStudent,
    std::function<void(const QString&)> navigateToEvaluation,
    QWidget* parent)
    : SectionColumns(parent)
    , m_deps(std::move(dependencies))
    , m_toStudent(std::move(navigateToStudent))
    , m_toEvaluation(std::move(navigateToEvaluation))
{
    TestId::set(this, QStringLiteral("alerts.list"));
    m_stack = new QStackedLayout(this);
    m_empty = new EmptyState(QStringLiteral("calendar.badge.exclamationmark"),
        QStringLiteral("Aucune année active"),
        QStringLiteral("Configurez une année académique dans les paramètres."),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        this);
    m_stack->addWidget(m_empty);

    m_page = new QWidget(this);
    auto* column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(m_page);
    bar->setAutoFillBackground(true);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 5, 12, 5);
    barRow->setSpacing(8);
    m_filters = new FiltersButton(
        QStringLiteral("alerts.list.filters"),
        QStringLiteral("Filtres & Seuils"),
        QStringLiteral("Filtres et seuils"),
        330,
        false,
        [this]() { return buildFilters(); },
        bar);
    connect(m_filters, &FiltersButton::resetRequested, this, &AlertsView::resetFilters);
    barRow->addWidget(m_filters);
    m_groupPill = TestId::set(new QLabel(bar), QStringLiteral("alerts.list.group"));
    m_groupPill->setTextFormat(Qt::PlainText);
    barRow->addWidget(m_groupPill);
    barRow->addStretch(1);
    m_busy = TestId::set(new QProgressBar(bar), QStringLiteral("alerts.list.loading"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(40, 8);
    m_busy->hide();
    barRow->addWidget(m_busy);
    column->addWidget(bar);
    auto* line = new QFrame(m_page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);
    m_scroll = TestId::set(new QScrollArea(m_page), QStringLiteral("alerts.list.scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page is no Tab stop of its own (it would show no focus): Tab goes from the
    // bar to the rows' buttons, and the page follows the focused one.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_scroll, 1);
    m_stack->addWidget(m_page);
    setFocusProxy(m_filters);

    connect(m_deps.store, &AlertsScreenStore::crossAlertsChanged, this, &AlertsView::rebuildList);
    connect(m_deps.store, &AlertsScreenStore::otherSignalsChanged, this, &AlertsView::rebuildList);
    connect(m_deps.store, &AlertsScreenStore::presentGroupsChanged, this, &AlertsView::rebuildChips);
    connect(m_deps.store, &AlertsScreenStore::loadingChanged, m_busy, &QWidget::setVisible);
    connect(m_deps.center, &AlertCenter::revisionChanged, this, &AlertsView::followKeys);
    connect(m_deps.years, &YearService::viewingYearIdChanged, this, &AlertsView::followKeys);
    connect(m_deps.years, &YearService::activeYearChanged, this, &AlertsView::followKeys);
    connect(m_deps.years, &YearService::yearsChanged, this, &AlertsView::followKeys);
    connect(m_deps.options, &ActiveOptions::branchesChanged, this, &AlertsView::followKeys);
    connect(m_deps.settings, &Settings::changed, this, [this](const QString& key) {
        if (!isAlertsSetting(key)) {
            return;
        }
        refreshBar();
        const std::optional<ClassGroup> group = alertsFilterGroup(*m_deps.settings);
        const std::optional<QString> groupRaw = group ? std::optional<QString>(group->rawValue()) : std::nullopt;
        const bool groupChanged = groupRaw != m_lastGroup;
        m_lastGroup = groupRaw;
        if (groupChanged) {
            rebuildChips();
        }
        if (m_shown && (alertsReloadSignals(key) || groupChanged)) {
            m_deps.store->loadSignals(viewedYearId());
        }
    });
    const std::optional<ClassGroup> group = alertsFilterGroup(*m_deps.settings);
    m_lastGroup = group ? std::optional<QString>(group->rawValue()) : std::nullopt;
    refreshBar();
    rebuildList();
}

AlertsView::~AlertsView() = default;

ResolveAlertSheet* AlertsView::resolveSheet() const
{
    return m_sheet.data();
}

void AlertsView::setCallbacks(
    std::function<void(const QString&)> navigateToStudent, std::function<void(const QString&)> navigateToEvaluation)
{
    m_toStudent = std::move(navigateToStudent);
    m_toEvaluation = std::move(navigateToEvaluation);
    rebuildList();
}

std::optional<QString> AlertsView::viewedYearId() const
{
    const std::optional<AcademicYear> year = m_deps.years->viewingYear();
    return year ? std::optional<QString>(year->id) : std::nullopt;
}

QString AlertsView::signalsKey() const
{
    const OptionFilter filter = m_deps.options->filter();
    QList<int> options(filter.active().cbegin(), filter.active().cend());
    std::sort(options.begin(), options.end());
    QStringList numbers;
    for (int n : options) {
        numbers.append(QString::number(n));
    }
    return viewedYearId().value_or(QString()) + QStringLiteral("|[") + numbers.join(QStringLiteral(", "))
        + QLatin1Char(']');
}

QString AlertsView::crossKey() const
{
    return QString::number(m_deps.center->revision()) + QLatin1Char('|') + viewedYearId().value_or(QString());
}

void AlertsView::showEvent(QShowEvent* event)
{
    SectionColumns::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        followKeys();
    }
}

void AlertsView::followKeys()
{
    m_stack->setCurrentWidget(viewedYearId() ? m_page : m_empty);
    if (!m_shown) {
        return;
    }
    const QString signals = signalsKey();
    if (signals != m_lastSignalsKey) {
        m_lastSignalsKey = signals;
        m_deps.store->loadSignals(viewedYearId());
    }
    const QString cross = crossKey();
    if (cross != m_lastCrossKey) {
        m_lastCrossKey = cross;
        m_deps.store->loadCrossAlerts(viewedYearId());
    }
    rebuildList();
}

bool AlertsView::hasActiveFilters() const
{
    for (const AlertSettings::Threshold& t : AlertSettings::thresholds()) {
        if (AlertSettings::stored(*m_deps.settings, t) != t.defaultValue) {
            return true;
        }
    }
    return alertsFilterGroup(*m_deps.settings).has_value();
}

void AlertsView::resetFilters()
{
    for (const AlertSettings::Threshold& t : AlertSettings::thresholds()) {
        if (t.isReal) {
            m_deps.settings->setDouble(t.key, t.defaultValue);
        } else {
            m_deps.settings->setInt(t.key, qint64(t.defaultValue));
        }
    }
    m_deps.settings->setString(QString::fromLatin1(AlertSettings::groupFilter), QString());
}

void AlertsView::refreshBar()
{
    m_filters->setHasActiveFilters(hasActiveFilters());
    if (const std::optional<ClassGroup> group = alertsFilterGroup(*m_deps.settings)) {
        const QColor colour = Colours::badgeColor(group->rawValue(), *m_deps.settings, palette());
        QColor fill = colour;
        fill.setAlphaF(0.15);
        m_groupPill->setText(group->shortName());
        m_groupPill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: "
                                                  "2px 6px; font-weight: 500; }")
                                       .arg(colour.name(), fill.name(QColor::HexArgb)));
        m_groupPill->show();
    } else {
        m_groupPill->hide();
    }
    for (const std::function<void()>& refresh : std::as_const(m_stepRefreshers)) {
        refresh();
    }
}

QWidget* AlertsView::buildFilters()
{
    auto* box = TestId::set(new QWidget, QStringLiteral("alerts.list.filters.content"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stepRefreshers.clear();
    const auto addSection = [&](const QString& title, const AlertsRowText* begin, const AlertsRowText* end) {
        auto* section = new QWidget(box);
        auto* stack = new QVBoxLayout(section);
        stack->setContentsMargins(16, 16, 16, 16);
        stack->setSpacing(14);
        stack->addWidget(new PopoverSectionLabel(title, section));
        for (const AlertsRowText* r = begin; r != end; ++r) {
            auto* line = new QHBoxLayout;
            line->setSpacing(12);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(alertsLabel(QString::fromUtf8(r->label), section, 1.0, QFont::Medium));
            texts->addWidget(alertsSecondary(alertsLabel(QString::fromUtf8(r->subtitle), section, 0.85)));
            line->addLayout(texts, 1);
            const QString base = QStringLiteral("alerts.threshold.") + QString::fromLatin1(r->rowKey);
            AlertsStepRow row;
            row.settingKey = QString::fromLatin1(r->settingKey);
            row.suffix = QString::fromUtf8(r->suffix);
            row.minus = TestId::set(new QToolButton(section), base + QStringLiteral(".decrement"));
            row.minus->setText(QStringLiteral("−"));
            row.minus->setAccessibleName(QStringLiteral("Diminuer"));
            row.value = TestId::set(new QLabel(section), base + QStringLiteral(".value"));
            row.value->setMinimumWidth(56);
            row.value->setAlignment(Qt::AlignCenter);
            row.plus = TestId::set(new QToolButton(section), base + QStringLiteral(".increment"));
            row.plus->setText(QStringLiteral("+"));
            row.plus->setAccessibleName(QStringLiteral("Augmenter"));
            const QString key = row.settingKey;
            connect(
                row.minus, &QToolButton::clicked, this, [this, key]() { stepThreshold(*m_deps.settings, key, -1); });
            connect(row.plus, &QToolButton::clicked, this, [this, key]() { stepThreshold(*m_deps.settings, key, +1); });
            line->addWidget(row.minus);
            line->addWidget(row.value);
            line->addWidget(row.plus);
            stack->addLayout(line);
            Settings* settings = m_deps.settings;
            m_stepRefreshers.append([row, settings]() { refreshAlertsStep(row, *settings); });
            refreshAlertsStep(row, *settings);
        }
        column->addWidget(section);
    };
    const auto divider = [&]() {
        auto* line = new QFrame(box);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setForegroundRole(QPalette::Mid);
        column->addWidget(line);
    };
    addSection(QStringLiteral("Seuils d'alerte"), std::begin(kOtherRows), std::end(kOtherRows));
    divider();
    addSection(QStringLiteral("À traiter · vos étudiants"), std::begin(kCrossRows), std::end(kCrossRows));
    divider();
    auto* promotion = new QWidget(box);
    auto* stack = new QVBoxLayout(promotion);
    stack->setContentsMargins(20, 16, 20, 16);
    stack->setSpacing(10);
    stack->addWidget(new PopoverSectionLabel(QStringLiteral("Promotion"), promotion));
    auto* chips = new QWidget(promotion);
    new QVBoxLayout(chips);
    chips->layout()->setContentsMargins(0, 0, 0, 0);
    chips->layout()->setSpacing(6);
    stack->addWidget(chips);
    column->addWidget(promotion);
    m_chips = chips;
    rebuildChips();
    return box;
}

void AlertsView::rebuildChips()
{
    if (!m_chips) {
        return;
    }
    QLayout* layout = m_chips->layout();
    // A chip being clicked is among them: each goes once its signal ends.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    const std::optional<ClassGroup> chosen = alertsFilterGroup(*m_deps.settings);
    QSet<ClassGroup> present = m_deps.store->presentGroups();
    if (chosen) {
        present.insert(*chosen);
    }
    QList<LevelCounts> counts;
    const std::optional<QString> year = viewedYearId();
    for (const Branch& b : m_deps.options->offered()) {
        counts.append(m_deps.years->groupCounts(year, b.number));
    }
    if (counts.isEmpty()) {
        counts.append(m_deps.years->groupCounts(year, std::nullopt));
    }
    const QList<QList<ClassGroup>> rows = rowsByLevel(ClassGroupRules::offeredGroups(counts, present));
    bool first = true;
    for (const QList<ClassGroup>& groups : rows.isEmpty() ? QList<QList<ClassGroup>> { {} } : rows) {
        auto* line = new QWidget(m_chips);
        auto* flow = new FlowLayout(6, 6, line);
        if (first) {
            auto* all = new FilterChip(!chosen.has_value(),
                QStringLiteral("Toutes"),
                palette().color(QPalette::Highlight),
                QStringLiteral("alerts.filters.group.all"),
                line);
            connect(all, &FilterChip::clicked, this, [this]() {
                m_deps.settings->setString(QString::fromLatin1(AlertSettings::groupFilter), QString());
            });
            flow->addWidget(all);
            first = false;
        }
        for (const ClassGroup& g : groups) {
            auto* chip = new FilterChip(chosen && chosen->rawValue() == g.rawValue(),
                g.shortName(),
                Colours::badgeColor(g.rawValue(), *m_deps.settings, palette()),
                TestId::id({ QStringLiteral("alerts.filters.group"), g.rawValue() }),
                line);
            const QString raw = g.rawValue();
            connect(chip, &FilterChip::clicked, this, [this, raw]() {
                m_deps.settings->setString(QString::fromLatin1(AlertSettings::groupFilter), raw);
            });
            flow->addWidget(chip);
        }
        layout->addWidget(line);
    }
}

void AlertsView::rebuildList()
{
    auto* content = TestId::set(new QWidget, QStringLiteral("alerts.list.content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(6);
    addCrossSections(column, content);
    column->addSpacing(14);
    addOtherSignals(column, content);
    column->addStretch(1);
    const int scroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // The old content may hold the button being clicked: it goes once its signal ends.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(content);
    m_scroll->verticalScrollBar()->setValue(scroll);
}

void AlertsView::addCrossSections(QVBoxLayout* column, QWidget* parent)
{
    const QList<CrossAlert>& alerts = m_deps.store->crossAlerts();
    QList<CrossAlert> badge;
    QList<CrossAlert> repeated;
    QList<std::pair<QDateTime, CrossAlert>> resolved;
    for (const CrossAlert& alert : alerts) {
        if (alert.resolution) {
            std::optional<QDateTime> at = CrossAlertLookup::instant(alert.resolution->at);
            resolved.append(
                std::make_pair(at.value_or(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)), alert));
        } else if (alert.rule == AlertRule::AbsencesRepeated) {
            repeated.append(alert);
        } else {
            badge.append(alert);
        }
    }
    const std::optional<QString> me = m_deps.teacherId ? m_deps.teacherId() : std::nullopt;
    const std::optional<AcademicYear>& active = m_deps.years->activeYear();
    const std::optional<QString> viewed = viewedYearId();

    if (me && active && (!viewed || *viewed != active->id)) {
        column->addWidget(alertsSecondary(alertsLabel(
            QStringLiteral("Le badge compte l'année active (") + active->label + QStringLiteral(")."), parent, 0.85)));
    }
    column->addWidget(TestId::set(
        alertsHeadline(
            QStringLiteral("À traiter · vos étudiants (") + QString::number(badge.size()) + QLatin1Char(')'), parent),
        QStringLiteral("alerts.cross.title")));

    const CrossAlertLookup& lookup = m_deps.store->crossLookup();
    EditAccess* access = m_deps.access;
    YearService* years = m_deps.years;
    const CrossAlertLookup::Colleagues colleagues = [access, years](const QString& courseId) -> QStringList {
        if (!access || access->myCourseIds().contains(courseId)) {
            return {};
        }
        return access->teacherNames(courseId, years->yearOnScreenId());
    };
    const auto addRow = [&](const CrossAlert& alert) {
        column->addWidget(new CrossAlertRow(
            alert,
            lookup,
            colleagues,
            *m_deps.center,
            m_toStudent,
            [this](const CrossAlert& a) { openResolve(a); },
            parent));
    };

    if (const std::optional<QString>& error = m_deps.store->crossError()) {
        QLabel* text = alertsLabel(*error, parent);
        QPalette red = text->palette();
        red.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, palette()));
        text->setPalette(red);
        column->addWidget(text);
        return;
    }
    if (!me) {
        column->addWidget(alertsSecondary(
            alertsLabel(QStringLiteral("Choisissez votre profil enseignant dans Préférences"), parent)));
        return;
    }
    if (badge.isEmpty() && repeated.isEmpty()) {
        column->addWidget(alertsSecondary(alertsLabel(QStringLiteral("Aucune alerte à traiter"), parent)));
    }
    for (const CrossAlert& alert : std::as_const(badge)) {
        addRow(alert);
    }
    if (!repeated.isEmpty()) {
        column->addSpacing(6);
        column->addWidget(
            alertsSecondary(alertsLabel(QStringLiteral("Absences répétées"), parent, 0.85, QFont::DemiBold)));
        for (const CrossAlert& alert : std::as_const(repeated)) {
            addRow(alert);
        }
    }
    if (resolved.isEmpty()) {
        return;
    }
    std::stable_sort(resolved.begin(), resolved.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const QDateTime cutOff = QDateTime::currentDateTimeUtc().addSecs(-2592000);
    QList<CrossAlert> recent;
    QList<CrossAlert> older;
    for (const auto& [at, alert] : std::as_const(resolved)) {
        (at >= cutOff ? recent : older).append(alert);
    }
    column->addSpacing(10);
    auto* disclosure = TestId::set(new QToolButton(parent), QStringLiteral("alerts.cross.resolved"));
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure->setAutoRaise(true);
    disclosure->setArrowType(m_showsResolved ? Qt::DownArrow : Qt::RightArrow);
    disclosure->setText(QStringLiteral("Résolues (") + QString::number(resolved.size()) + QLatin1Char(')'));
    connect(disclosure, &QToolButton::clicked, this, [this]() {
        m_showsResolved = !m_showsResolved;
        rebuildList();
    });
    column->addWidget(disclosure);
    if (!m_showsResolved) {
        return;
    }
    for (const CrossAlert& alert : std::as_const(recent)) {
        addRow(alert);
    }
    if (older.isEmpty()) {
        return;
    }
    auto* nested = TestId::set(new QToolButton(parent), QStringLiteral("alerts.cross.older"));
    nested->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    nested->setAutoRaise(true);
    nested->setArrowType(m_showsOlderResolved ? Qt::DownArrow : Qt::RightArrow);
    nested->setText(QStringLiteral("Plus anciennes (") + QString::number(older.size()) + QLatin1Char(')'));
    connect(nested, &QToolButton::clicked, this, [this]() {
        m_showsOlderResolved = !m_showsOlderResolved;
        rebuildList();
    });
    column->addWidget(nested);
    if (m_showsOlderResolved) {
        for (const CrossAlert& alert : std::as_const(older)) {
            addRow(alert);
        }
    }
}

void AlertsView::addOtherSignals(QVBoxLayout* column, QWidget* parent)
{
    const OtherSignals& signals = m_deps.store->otherSignals();
    column->addWidget(alertsHeadline(QStringLiteral("Autres signaux"), parent));
    if (signals.totalCount() == 0) {
        column->addWidget(TestId::set(
            alertsSecondary(alertsLabel(
                QStringLiteral("Aucune alerte — tous les étudiants respectent les seuils définis."), parent)),
            QStringLiteral("alerts.signals.empty")));
        return;
    }
    const auto section = [&](const QString& title, const QList<AlertItem>& items) {
        if (items.isEmpty()) {
            return;
        }
        column->addSpacing(8);
        column->addWidget(
            alertsLabel(title + QStringLiteral(" (") + QString::number(items.size()) + QLatin1Char(')'), parent));
        for (const AlertItem& item : items) {
            QPushButton* row = alertSignalRow(item, parent);
            const bool evaluation = item.kind == AlertItem::Kind::MissingGrades;
            const QString id = evaluation ? item.evaluationId : item.studentId;
            connect(row, &QPushButton::clicked, this, [this, evaluation, id]() {
                const auto& open = evaluation ? m_toEvaluation : m_toStudent;
                if (open) {
                    open(id);
                }
            });
            column->addWidget(row);
        }
    };
    section(QStringLiteral("Étudiants en risque"), signals.atRisk);
    section(QStringLiteral("Moyenne insuffisante"), signals.lowGrade);
    section(QStringLiteral("Absentéisme"), signals.absenteeism);
    section(QStringLiteral("Notes manquantes"), signals.missingGrades);
    section(QStringLiteral("Observations préoccupantes"), signals.concerningNotes);
}

void AlertsView::openResolve(const CrossAlert& alert)
{
    if (m_sheet) {
        return;
    }
    auto* sheet = new ResolveAlertSheet(m_deps.store->crossLookup().resolveTitle(alert), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    QPointer<ResolveAlertSheet> guard(sheet);
    connect(sheet, &ResolveAlertSheet::submitted, this, [this, guard, alert](const std::optional<QString>& comment) {
        resolve(guard, alert, comment);
    });
    sheet->open();
}

QCoro::Task<> AlertsView::resolve(QPointer<ResolveAlertSheet> sheet, CrossAlert alert, std::optional<QString> comment)
{
    AlertCenter* center = m_deps.center;
    std::optional<QString> failure;
    try {
        co_await center->append(alert, QStringLiteral("resolved"), comment);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!sheet) {
        co_return;
    }
    if (failure) {
        sheet->showError(*failure);
        sheet->setSaving(false);
        co_return;
    }
    sheet->accept();
}
