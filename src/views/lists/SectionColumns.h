#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include "views/lists/RecordKind.h"
#include "views/lists/SelectionSummary.h"
#include "views/lists/SelectionSummaryModel.h"

// A section's list screen as the main window's list column. The window shows it
// beside its detail column, keeps the list's selection (record ids) and passes the
// toolbar's search text and the create commands to it. A section screen that is a
// plain widget fills the whole content column instead.
class SectionColumns : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // The ids chosen in the list.
    virtual QStringList selection() const { return {}; }
    virtual void setSelection(const QStringList& ids) { Q_UNUSED(ids); }
    virtual void setSearchText(const QString& text) { Q_UNUSED(text); }
    // A create command for this section arrived: open the creation form when the
    // user may create such a record. `kind` is "evaluation" or "jury" in the grades
    // section, empty elsewhere.
    virtual void createRequested(const QString& kind) { Q_UNUSED(kind); }
    // The detail screen of the selection, made for `parent`; none shows the window's
    // empty state or summary.
    virtual QWidget* makeDetail(const QStringList& ids, QWidget* parent)
    {
        Q_UNUSED(ids);
        Q_UNUSED(parent);
        return nullptr;
    }
    // The rows of the window's summary while several records are chosen, in the
    // order they are shown.
    virtual QList<SelectionSummaryModel::Row> summaryRows(const QStringList& ids) const
    {
        Q_UNUSED(ids);
        return {};
    }

    // The list's bulk actions over these ids, for the window's summary; none: the
    // summary has no actions.
    virtual SelectionSummary::Actions summaryActions(const QStringList& ids)
    {
        Q_UNUSED(ids);
        return {};
    }

    // The records a detail screen can open in the window.
    using Record = RecordKind;

Q_SIGNALS:
    void selectionChanged(const QStringList& ids);
    // What the summary's bulk actions read changed: the window asks for them again.
    void summaryActionsChanged();
    // A detail screen asks the window to open another record; with a year id, the
    // record of that year (the window switches to it first).
    void openRequested(RecordKind record, const QString& id, const QString& yearId = QString());
    // The list emptied its search to show a record just created that it hid: the
    // window empties the toolbar's search too.
    void searchCleared();
};
