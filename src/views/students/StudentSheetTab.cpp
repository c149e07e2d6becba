/*
 * Builds the common frame of a sheet tab, and decides when it loads, when it redraws and which
 * page it shows. Changes of student, year or options go through reloadIfNeeded, which compares a
 * text key with that of the last load and calls the tab's reload only when they differ. The switch
 * and the edit rights lead to refresh alone. showPageFor picks the page from the loading flag, the
 * lines and the filter. finish has to run before showPageFor, since it makes the empty pages and
 * fills the stack.
 */
#include "views/students/StudentSheetTab.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/programme/ActiveOptions.h"
#include "views/students/StudentRecordStyle.h"
#include "views/students/StudentTabLoadKey.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/LoadingState.h"
#include "views/widgets/MyCoursesSwitch.h"

StudentSheetTab::StudentSheetTab(const StudentRecordContext& context,
    const QString& studentId,
    const std::optional<QString>& yearId,
    QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_studentId(studentId)
    , m_yearId(yearId)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_switch = new MyCoursesSwitch(*m_context.settings, this);
    m_switch->followEditAccess(*m_context.access);
    m_switchLine = StudentRecordStyle::divider(this);
    column->addWidget(m_switch);
    column->addWidget(m_switchLine);

    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);
    m_loadingPage = new LoadingState(QStringLiteral("Chargement…"), m_stack);
    m_listPage = new QWidget(m_stack);
}

void StudentSheetTab::finish(const QString& icon,
    const QString& title,
    const QString& noData,
    const QString& filteredAway,
    const QString& noPeriods)
{
    m_noData = new EmptyState(icon, title, noData, {}, {}, QStringLiteral("nav.empty-state.action"), m_stack);
    m_filteredAway
        = new EmptyState(icon, title, filteredAway, {}, {}, QStringLiteral("nav.empty-state.action"), m_stack);
    m_noPeriods = new EmptyState(QStringLiteral("calendar.badge.exclamationmark"),
        QStringLiteral("Aucune période"),
        noPeriods,
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        m_stack);
    m_noPeriods->setObjectName(QStringLiteral("students.record.no-periods"));
    // The stack's order is free: showPageFor chooses pages by pointer, not by index.
    for (QWidget* page :
        std::initializer_list<QWidget*> { m_loadingPage, m_listPage, m_noData, m_filteredAway, m_noPeriods }) {
        m_stack->addWidget(page);
    }

    // Every input of the screen: the shown options reload, the rest only redraws.
    connect(m_context.options, &ActiveOptions::branchesChanged, this, &StudentSheetTab::reloadIfNeeded);
    connect(m_context.access, &EditAccess::contextChanged, this, &StudentSheetTab::refresh);
    connect(m_context.access, &EditAccess::snapshotChanged, this, &StudentSheetTab::refresh);
    connect(m_context.settings, &Settings::changed, this, [this](const QString& key) {
        if (key == MyCoursesSwitch::settingsKey()) {
            refresh();
        }
    });
    // Both calls reach pure virtual methods, so they wait for the tab's own constructor, where its
    // overrides are already in place. Drawing comes first, while m_loading still has its initial
    // true unless the tab changed it.
    refresh();
    reloadIfNeeded();
}

void StudentSheetTab::setInputs(const QString& studentId, const std::optional<QString>& yearId)
{
    m_studentId = studentId;
    m_yearId = yearId;
    reloadIfNeeded();
}

QString StudentSheetTab::loadKey() const
{
    return studentTabLoadKey(m_studentId, m_yearId, m_context.options->filter().active());
}

void StudentSheetTab::reloadIfNeeded()
{
    const QString key = loadKey();
    // A key has at least its dashes and brackets, so the empty initial m_loadedKey matches none
    // and the first call loads.
    if (key == m_loadedKey) {
        return;
    }
    // Stored before the load starts, so a second signal with the same inputs does not start
    // another one.
    m_loadedKey = key;
    reload(m_studentId, m_yearId, m_context.options->filter());
}

StudentSheetTab::Page StudentSheetTab::showPageFor(bool hasLines, bool hasShownLines)
{
    const bool lines = !m_loading && hasLines;
    m_switch->setVisible(lines && m_switch->isTeacherKnown());
    m_switchLine->setVisible(lines);
    if (m_loading) {
        m_stack->setCurrentWidget(m_loadingPage);
        return Page::loading;
    }
    if (!hasShownLines) {
        // Lines that exist but are all filtered out give m_filteredAway; with no lines, a year
        // without periods has its own page.
        m_stack->setCurrentWidget(hasLines ? m_filteredAway : (m_yearWithoutPeriods ? m_noPeriods : m_noData));
        return Page::empty;
    }
    m_stack->setCurrentWidget(m_listPage);
    return Page::list;
}
