#pragma once

#include <QPointer>

#include "views/courses/TeachingUnitDetailView.h"
#include "views/lists/SectionColumns.h"

class CoursesViewModel;
class TeachingUnitsView;

// The teaching-units section of the main window: the list in the list column, and
// the page of the selected unit in the detail column.
class TeachingUnitsSection : public SectionColumns
{
    Q_OBJECT

public:
    explicit TeachingUnitsSection(CoursesViewModel& store, QWidget* parent = nullptr);

    TeachingUnitsView* list() const { return m_list; }
    TeachingUnitDetailView* detail() const { return m_detail; }

    QStringList selection() const override;
    void setSelection(const QStringList& ids) override;
    void setSearchText(const QString& text) override;
    void createRequested(const QString& kind) override;
    QWidget* makeDetail(const QStringList& ids, QWidget* parent) override;

private:
    CoursesViewModel& m_store;
    TeachingUnitsView* m_list;
    QPointer<TeachingUnitDetailView> m_detail;
    QString m_forwardedSearch;
};
