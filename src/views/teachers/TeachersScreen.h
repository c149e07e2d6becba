#pragma once

#include <QPointer>
#include <QWidget>

#include "views/teachers/TeacherDetailView.h"

class EditAccess;
class ListDetailSplit;
class QStackedLayout;
class Settings;
class TeachersView;
class TeachersViewModel;
class YearService;

// The Teachers section: the list beside the page of the one selected teacher. The
// application's create-teacher command reaches the list through this screen.
class TeachersScreen : public QWidget
{
    Q_OBJECT

public:
    TeachersScreen(TeachersViewModel& store,
        EditAccess& access,
        YearService& years,
        Settings& settings,
        QWidget* parent = nullptr);

    TeachersView* list() const { return m_list; }

public Q_SLOTS:
    // The main window's search text.
    void setSearchText(const QString& text);

public:
    TeacherDetailView* page() const { return m_page; }

private:
    void onSelectionChanged(const QStringList& ids);

    TeachersViewModel& m_store;
    EditAccess& m_access;
    YearService& m_years;
    Settings& m_settings;
    TeachersView* m_list;
    QWidget* m_detailHost;
    QStackedLayout* m_detail;
    QWidget* m_noSelection;
    QPointer<TeacherDetailView> m_page;
};
