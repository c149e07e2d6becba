#pragma once

#include <optional>

#include <QWidget>

#include "models/programme/OptionFilter.h"
#include "services/core/LoadGuard.h"
#include "views/students/StudentRecordContext.h"

class EmptyState;
class MyCoursesSwitch;
class QStackedWidget;
class QVBoxLayout;

// The frame of the record's read-only sheet tabs (attendance, grades): the "Mes cours"
// switch above a stack of the loading page, the tab's own list page and its two
// empty states (nothing at all, nothing in the user's courses). The tab loads again
// when the student, the year or the shown options change, and draws again when the
// switch or the edit rights change.
class StudentSheetTab : public QWidget
{
    Q_OBJECT

public:
    // Loads again when the student or the year differs from the shown ones.
    void setInputs(const QString& studentId, const std::optional<QString>& yearId);

    bool isLoading() const { return m_loading; }
    QString loadKey() const;

Q_SIGNALS:
    // A load finished and its result is on screen.
    void loaded();

protected:
    StudentSheetTab(const StudentRecordContext& context,
        const QString& studentId,
        const std::optional<QString>& yearId,
        QWidget* parent);

    // The page under the switch where the tab lays out its lines.
    QWidget* listPage() const { return m_listPage; }
    // Adds the empty states; then follows the inputs, draws and loads. The tab calls
    // it last in its constructor.
    // `noPeriods` says why a year without periods shows nothing.
    void finish(const QString& icon,
        const QString& title,
        const QString& noData,
        const QString& filteredAway,
        const QString& noPeriods);
    // Shows the page for the tab's state: loading, nothing at all (`hasLines` false),
    // nothing after the own-courses filter, or the list page, which the tab then fills.
    // The switch shows only over lines.
    enum class Page { loading, empty, list };
    Page showPageFor(bool hasLines, bool hasShownLines);
    void setLoading(bool loading) { m_loading = loading; }
    // The loaded year has no period: its empty page says so.
    void setYearWithoutPeriods(bool without) { m_yearWithoutPeriods = without; }

    virtual void refresh() = 0;
    virtual void reload(QString studentId, std::optional<QString> yearId, OptionFilter filter) = 0;

    StudentRecordContext m_context;
    QString m_studentId;
    std::optional<QString> m_yearId;
    LoadGuard m_loads;
    MyCoursesSwitch* m_switch;

private:
    void reloadIfNeeded();

    QString m_loadedKey;
    bool m_loading = true;
    QWidget* m_switchLine;
    QStackedWidget* m_stack;
    QWidget* m_loadingPage;
    QWidget* m_listPage;
    EmptyState* m_noData = nullptr;
    EmptyState* m_filteredAway = nullptr;
    EmptyState* m_noPeriods = nullptr;
    bool m_yearWithoutPeriods = false;
};
