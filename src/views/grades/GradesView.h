#pragma once

#include <functional>
#include <optional>

#include <QPointer>

#include "models/grades/Evaluation.h"
#include "models/grades/JurySession.h"
#include "views/grades/GradesBrowserRules.h"
#include "views/lists/SectionColumns.h"

class ActiveOptions;
class CalendarRecordList;
class CoursesViewModel;
class EvaluationListPanel;
class FailureAlert;
class FloatingActionButton;
class GradesFilterBar;
class GradesViewModel;
class JuryListPanel;
class LoadingState;
class QDialog;
class QMenu;
class QStackedWidget;
class Settings;
class YearService;

// The evaluations and juries browser, the list column of the grades section: the
// evaluations or the jury sessions of the viewed year by month and day, their
// filters, and their creation, editing and deletion. The detail of a selected
// evaluation is the evaluation sheet (or what the factory given makes), that of a jury
// session its page.
class GradesView : public SectionColumns
{
    Q_OBJECT

public:
    using Mode = GradesBrowserRules::Mode;
    // The evaluation sheet of an evaluation; none shows the section's placeholder.
    using EvaluationDetailFactory = std::function<QWidget*(const QString& evaluationId, QWidget* parent)>;

    struct Dependencies
    {
        GradesViewModel* grades = nullptr;
        CoursesViewModel* courses = nullptr;
        YearService* years = nullptr;
        ActiveOptions* options = nullptr;
        Settings* settings = nullptr;
    };

    GradesView(const Dependencies& dependencies, EvaluationDetailFactory evaluationDetail, QWidget* parent = nullptr);

    void setEvaluationDetailFactory(EvaluationDetailFactory factory) { m_evaluationDetail = std::move(factory); }

    // SectionColumns
    QStringList selection() const override;
    void setSelection(const QStringList& ids) override;
    void createRequested(const QString& kind) override;
    QWidget* makeDetail(const QStringList& ids, QWidget* parent) override;

    Mode mode() const;
    void setMode(Mode mode);
    std::optional<QString> selectedEvaluationId() const { return m_selectedEvaluation; }
    std::optional<QString> selectedJurySessionId() const { return m_selectedJury; }
    bool canCreateEvaluation() const;
    bool canEditJuries() const;

    // What the rows, menus and buttons do.
    void openCreateEvaluation();
    void openCreateJury();
    void editRecord(const QString& id);
    void fillMenu(QMenu& menu, const QString& id);
    void confirmDeleteEvaluation(const Evaluation& evaluation);
    void confirmDeleteJury(const JurySession& session);

    static QString modeKey(); // "filter.grades.mode"
    static QString courseFilterKey(); // "filter.grades.courseId"
    static QString myCoursesOnlyKey(); // "filter.grades.myOnly"

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool canEditEvaluation(const Evaluation& evaluation) const;
    void showSheet(QDialog* sheet);
    void select(const std::optional<QString>& id);
    void refresh();
    void placeButtons();
    void onModeChanged();
    QWidget* makeEvaluationSheet(const QString& evaluationId, QWidget* parent);

    GradesViewModel& m_store;
    CoursesViewModel& m_courses;
    YearService& m_years;
    ActiveOptions& m_options;
    Settings& m_settings;

    EvaluationDetailFactory m_evaluationDetail;
    std::optional<QString> m_selectedEvaluation;
    std::optional<QString> m_selectedJury;
    QPointer<QDialog> m_sheet;

    FailureAlert* m_failure;
    GradesFilterBar* m_bar;
    QStackedWidget* m_pages;
    LoadingState* m_loading;
    QWidget* m_emptyHolder;
    EvaluationListPanel* m_evaluations;
    CalendarRecordList* m_evaluationList;
    JuryListPanel* m_juries;
    CalendarRecordList* m_juryList;
    FloatingActionButton* m_addEvaluation;
    FloatingActionButton* m_addJury;
};
