#pragma once

#include <optional>

#include <QColor>
#include <QGroupBox>

#include "models/courses/CourseDraft.h"
#include "models/programme/StudyLevel.h"

class CoursesViewModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

// The "Informations" group of the course form: name, school code (typed only when
// creating), colour, type, credits, hours and language, written into the form's draft.
class CourseFormFactsSection : public QGroupBox
{
    Q_OBJECT

public:
    CourseFormFactsSection(CoursesViewModel& store, CourseDraft& draft, bool creating, QWidget* parent = nullptr);

    QColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor& colour);
    // While creating, the colour follows the level of the chosen unit until one is
    // picked by hand.
    void followUnitColour();
    void showCodeError(const std::optional<QString>& error);

    // The colour of a unit's level: BAC1 blue, BAC2 teal, BAC3 orange.
    static QColor levelColor(StudyLevel level);

Q_SIGNALS:
    void nameEdited();
    void codeEdited();
    void typeChanged();

private:
    void refreshSteppers();

    CoursesViewModel& m_store;
    CourseDraft& m_draft;
    QColor m_selectedColor;
    std::optional<QColor> m_autoSetColor;

    QLineEdit* m_name;
    QLineEdit* m_code = nullptr;
    QLabel* m_codeErrorLabel = nullptr;
    QToolButton* m_color;
    QComboBox* m_type;
    QSpinBox* m_ects;
    QLabel* m_ectsLabel;
    QSpinBox* m_hours;
    QLabel* m_hoursLabel;
    QLineEdit* m_language;
};
