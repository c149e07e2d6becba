#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>

#include "models/courses/TeachingUnit.h"

class ActiveOptions;
class CoursesViewModel;
class FailureAlert;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The form of a teaching unit, in create mode (no unit) or edit mode. It hands its
// values back and never saves; `open` wires it to the store.
class TeachingUnitFormDialog : public QDialog
{
    Q_OBJECT

public:
    struct Values
    {
        QString code; // trimmed of spaces and tabs
        QString name;
        std::optional<StudyLevel> level;
        std::optional<Branch> branch;
        bool isArchived = false;
    };

    TeachingUnitFormDialog(
        const std::optional<TeachingUnit>& unit, const ActiveOptions& options, QWidget* parent = nullptr);

    const std::optional<TeachingUnit>& unit() const { return m_unit; }
    Values values() const;
    bool isValid() const;
    void setRefused(bool refused);
    void setSaving(bool saving);
    void setSuggesting(bool suggesting);
    void setCode(const QString& code);

    // Opens the form over `parent` and saves through the store: the rights are asked
    // at each save; a failure is shown and the form stays open with its values.
    static TeachingUnitFormDialog* open(CoursesViewModel& store,
        const std::optional<TeachingUnit>& unit,
        QWidget* parent,
        std::function<void(const TeachingUnit&)> onCreated = {});

Q_SIGNALS:
    void submitted();
    // Both an option and a level are chosen (create mode only).
    void codeSuggestionWanted(Branch branch, StudyLevel level);

private:
    void refresh();
    void onChoiceChanged();

    std::optional<TeachingUnit> m_unit;
    bool m_saving = false;
    QLabel* m_refused;
    QLineEdit* m_code;
    QProgressBar* m_busy;
    QLineEdit* m_name;
    QComboBox* m_option;
    std::optional<Branch> m_unlistedBranch; // kept while the picker shows no row
    QComboBox* m_level;
    QCheckBox* m_archived = nullptr;
    QPushButton* m_save;
};
