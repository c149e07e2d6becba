#pragma once

#include <QWidget>

#include "models/grades/Evaluation.h"

class FlowLayout;
class HoverRevealButton;
class QLabel;
class QVBoxLayout;

// The header of the evaluation sheet: the type tile, the evaluation's name and its
// facts (course, date, type, local-only mark, scale and coefficient), then the
// actions the user's rights allow: the grouping toggle, edit and delete.
class EvaluationSheetHeader : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        Evaluation evaluation;
        QString courseName;
        bool localOnly = false;
        bool mayGrade = false;
        bool mayEditEvaluation = false;
        bool groupingMode = false;
    };

    explicit EvaluationSheetHeader(QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);

Q_SIGNALS:
    void editRequested();
    void deleteRequested();
    void groupsToggled();

private:
    QLabel* pill(const QString& text, const QColor& colour, const QColor& fill, const QString& id);

    QLabel* m_tile = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_facts = nullptr;
    FlowLayout* m_factsLayout = nullptr;
    QWidget* m_actions = nullptr;
    QVBoxLayout* m_actionsLayout = nullptr;
};
