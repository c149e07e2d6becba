#include "views/teachers/TeachersScreen.h"

#include <QStackedLayout>

#include "platform/Settings.h"
#include "services/core/AppNotifications.h"
#include "views/lists/ListDetailSplit.h"
#include "views/teachers/TeacherDetailView.h"
#include "views/teachers/TeachersView.h"
#include "views/widgets/EmptyState.h"

TeachersScreen::TeachersScreen(
    TeachersViewModel& store, EditAccess& access, YearService& years, Settings& settings, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_access(access)
    , m_years(years)
    , m_settings(settings)
{
    m_list = new TeachersView(store, access, settings, this);
    m_detailHost = new QWidget(this);
    m_detail = new QStackedLayout(m_detailHost);
    m_noSelection = new EmptyState(QStringLiteral("person.text.rectangle.fill"),
        QStringLiteral("Aucun enseignant sélectionné"),
        QStringLiteral("Choisissez un enseignant dans la liste."),
        QString(),
        {},
        QStringLiteral("nav.empty-state.action"),
        m_detailHost);
    m_detail->addWidget(m_noSelection);
    auto* split = new ListDetailSplit(QStringLiteral("layout.teachers.listWidth"),
        320,
        ListDetailWidth::Bounds {},
        m_list,
        m_detailHost,
        settings,
        this);
    auto* layout = new QStackedLayout(this);
    layout->addWidget(split);
    connect(m_list, &TeachersView::selectionChanged, this, &TeachersScreen::onSelectionChanged);
    connect(
        &AppNotifications::shared(), &AppNotifications::quillbrookCreateTeacher, m_list, &TeachersView::requestCreate);
}

void TeachersScreen::onSelectionChanged(const QStringList& ids)
{
    if (ids.size() != 1) {
        if (m_page) {
            m_page->deleteLater();
            m_page = nullptr;
        }
        m_detail->setCurrentWidget(m_noSelection);
        return;
    }
    if (m_page) {
        m_page->setTeacherId(ids.first());
        return;
    }
    m_page = new TeacherDetailView(
        ids.first(), [this]() { m_list->setSelection({}); }, m_store, m_access, m_years, m_settings, {}, m_detailHost);
    m_detail->addWidget(m_page);
    m_detail->setCurrentWidget(m_page);
}

void TeachersScreen::setSearchText(const QString& text)
{
    m_list->setSearchText(text);
}
