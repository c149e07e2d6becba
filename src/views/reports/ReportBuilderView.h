#pragma once

#include <optional>

#include <QDialog>
#include <QList>
#include <QPointer>

#include "models/programme/AcademicPeriod.h"
#include "models/reports/Report.h"
#include "models/reports/ReportDraft.h"
#include "views/reports/CriterionRowView.h"

class FailureAlert;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class Settings;

// The sheet that creates or edits a saved report: its name, its conditions, its metric
// and an optional limit to the best or worst N. It hands the definition back through
// `submitted`; the opener saves it, then closes the sheet or shows the failure here.
// The sheet draws the new report's id once, so that pressing save twice can only
// write the same report; save stays disabled while a save runs.
class ReportBuilderView : public QDialog
{
    Q_OBJECT

public:
    struct Inputs
    {
        std::optional<QString> yearId; // the year on screen; a new report starts with it
        std::optional<Report> editTarget; // none for a new report
        CriterionChoices choices; // without periods: they arrive with setPeriods
        Settings* settings = nullptr; // the monochrome-icons preference
    };

    ReportBuilderView(const Inputs& inputs, QWidget* parent = nullptr);

    const ReportDraft& draft() const { return m_draft; }
    // The year the sheet was opened on; its class groups are offered.
    const std::optional<QString>& yearId() const { return m_yearId; }
    // The courses, teachers, years, options and groups as the stores hold them now; the
    // periods stay those that setPeriods gave.
    void setChoices(CriterionChoices choices);
    // Every period of every year, newest start first.
    void setPeriods(const QList<AcademicPeriod>& periods);
    // The class groups offered to the conditions on the group.
    void setGroups(const QList<ClassGroup>& groups);

    // The problem that keeps the draft from being saved, shown beside the save button:
    // incomplete conditions first, then the first period problem; none otherwise.
    std::optional<QString> problem() const;
    bool canSave() const;
    qsizetype incompleteCount() const;
    bool isSaving() const { return m_saving; }
    // The opener's save is under way (true) or has failed (false).
    void setSaving(bool saving);
    // A failed save: the sheet stays open with what was typed and says why.
    void showFailure(const QString& message);
    FailureAlert* failureAlert() const { return m_failure; }

    // The French problems line for `count` incomplete conditions.
    static QString incompleteText(qsizetype count);

Q_SIGNALS:
    void submitted(const Report& report);

private:
    void rebuildRows();
    void refreshControls();
    void onMetricChosen(int index);
    void addCriterion();
    void removeCriterion(const QString& id);
    void onCriterionChanged(const ReportCriterion& criterion);
    void save();

    std::optional<QString> m_yearId;
    ReportDraft m_draft;
    CriterionChoices m_choices;
    Settings* m_settings = nullptr;
    bool m_saving = false;

    QLineEdit* m_name = nullptr;
    QWidget* m_addCriterion = nullptr;
    QWidget* m_rowsBox = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    QList<QPointer<CriterionRowView>> m_rows;
    QLabel* m_criteriaEmpty = nullptr;
    QComboBox* m_metric = nullptr;
    QWidget* m_evalFilterLine = nullptr;
    QComboBox* m_evalFilter = nullptr;
    QLabel* m_progressionNote = nullptr;
    QCheckBox* m_topToggle = nullptr;
    QWidget* m_topLine = nullptr;
    QSpinBox* m_topN = nullptr;
    QComboBox* m_topOrder = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_save = nullptr;
    FailureAlert* m_failure = nullptr;
};
