#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QList>
#include <QSet>
#include <QStringList>

#include "models/courses/Course.h"
#include "models/grades/Evaluation.h"
#include "models/grades/EvaluationCriterion.h"
#include "models/grades/EvaluationDraft.h"
#include "models/grades/JurySession.h"

class CoursesViewModel;
class EditAccess;
class GradesViewModel;
class QComboBox;
class DateField;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class Settings;

// The form of an evaluation, to create one (no evaluation) or change one. It edits
// an EvaluationDraft and hands it back through `submitted`; it never saves. In
// edit mode a criteria evaluation is not saved before its stored criteria have
// been read: saving from an editor that failed to load them would replace them.
class EvaluationFormView : public QDialog
{
    Q_OBJECT

public:
    struct CourseGroup
    {
        QString title; // "BAC 1" ... "Autres"
        QList<Course> courses;
    };

    EvaluationFormView(const std::optional<Evaluation>& evaluation,
        const QList<CourseGroup>& courses,
        const QList<JurySession>& jurySessions,
        QWidget* parent = nullptr);

    const std::optional<Evaluation>& evaluation() const { return m_evaluation; }
    const EvaluationDraft& draft() const { return m_draft; }
    // The stored criteria arrived: the editor fills and may be used.
    void setCriteria(const QList<EvaluationCriterion>& criteria);
    // They could not be read: the form says so and cannot save.
    void setCriteriaFailed(const QString& message);
    bool criteriaReady() const { return m_criteriaReady; }
    bool canSave() const;
    void setRefused(bool refused);
    void setSaving(bool saving);
    // The courses offered again (the rights or the courses changed); the chosen one stays
    // chosen and shown when it is no longer offered, and saving it is then refused.
    void setCourses(const QList<CourseGroup>& courses);

    // The courses the form offers: those the user may write evaluations for (in
    // edit mode the evaluation's own too), grouped for the picker.
    static QList<CourseGroup> groupedCourses(const GradesViewModel& store,
        const CoursesViewModel& courses,
        const Settings& settings,
        const std::optional<Evaluation>& evaluation);
    // Whether the user may save `draft`: its course and, in edit mode, the
    // evaluation's stored course (a local-only evaluation always for its own course).
    static bool mayWrite(const EditAccess& access,
        const EvaluationDraft& draft,
        const std::optional<Evaluation>& evaluation,
        const QSet<QString>& localOnlyEvaluationIds);

    // Opens the form over `parent`, reads the stored criteria in edit mode and saves
    // through the store: rights asked at each save, a failure shown, the form kept.
    // `created` is told of a new evaluation once the store holds it.
    static EvaluationFormView* open(GradesViewModel& store,
        const CoursesViewModel& courses,
        const Settings& settings,
        const std::optional<Evaluation>& evaluation,
        QWidget* parent,
        std::function<void(const Evaluation&)> created = {});

Q_SIGNALS:
    void submitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the chosen course is among them; one shown before stays listed when not.
    bool fillCourses(const QList<CourseGroup>& courses);
    void buildCriteriaRows();
    void onModeOrTypeChanged();
    void refresh();
    // What the number fields shown hold that does not read as a number, one text each.
    QStringList unreadNumbers() const;
    // Grows the form to what its fields need, up to the screen (they scroll beyond);
    // run again each time the fields are laid out.
    void growToContent();

    std::optional<Evaluation> m_evaluation;
    EvaluationDraft m_draft;
    bool m_criteriaReady = true;
    bool m_saving = false;
    bool m_maxScoreUnread = false;
    bool m_coefficientUnread = false;

    QComboBox* m_course;
    QComboBox* m_mode;
    QComboBox* m_type;
    QComboBox* m_jury;
    QLabel* m_juryLabel;
    QLineEdit* m_name;
    DateField* m_date;
    QLineEdit* m_maxScore;
    QLabel* m_maxScoreLabel;
    QLineEdit* m_coefficient;
    QLineEdit* m_description;
    QLabel* m_numberError;
    QLabel* m_refused;
    QWidget* m_criteria;
    QVBoxLayout* m_criteriaRows;
    QLabel* m_criteriaState;
    QPushButton* m_addCriterion;
    QLabel* m_total;
    QPushButton* m_save;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_buttons = nullptr;
    bool m_shrinkQueued = false; // a criterion was removed: the next fit gives its room back
};
