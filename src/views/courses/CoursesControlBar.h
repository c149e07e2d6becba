#pragma once

#include <QWidget>

class ActiveOptions;
class CoursesViewModel;
class FiltersButton;
class QLineEdit;
class QToolButton;
class Settings;

// The bar above the courses list: the periods button, the search field, the sort
// menu and the filters. It writes the list settings that the store reads.
class CoursesControlBar : public QWidget
{
    Q_OBJECT

public:
    CoursesControlBar(CoursesViewModel& store, QWidget* parent = nullptr);

    QString searchText() const;
    void setSearchText(const QString& text);
    // The search field is left out when another field (the window's) filters the list.
    void hideSearch();

    // A period, a known type, a shown option or "my courses only" narrows the list.
    static bool hasActiveFilters(const Settings& settings, const ActiveOptions& options);
    static void resetFilters(Settings& settings);

Q_SIGNALS:
    void periodsRequested();
    void searchTextChanged(const QString& text);

private:
    void refresh();
    QWidget* makeFiltersContent();

    CoursesViewModel& m_store;
    QLineEdit* m_search = nullptr;
    QToolButton* m_sort = nullptr;
    FiltersButton* m_filters = nullptr;
};
