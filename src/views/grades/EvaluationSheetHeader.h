#pragma once

#include <QColor>
#include <QWidget>

#include "models/grades/Evaluation.h"

class FlowLayout;
class HoverRevealButton;
class QBoxLayout;
class QLabel;

// The header of the evaluation sheet: the type tile, the evaluation's name and its
// facts (course, date, type, local-only mark, scale and coefficient), then the
// actions the user's rights allow: the grouping toggle, edit and delete. In a narrow
// column the tile gets smaller, the texts wrap and the actions go under them.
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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* pill(const QString& text, const QColor& colour, const QColor& fill, const QString& id);
    void followWidth();
    void placeParts();

    QBoxLayout* m_row = nullptr;
    QBoxLayout* m_below = nullptr;
    QLabel* m_tile = nullptr;
    QColor m_tileColour;
    QString m_tileSymbol;
    bool m_narrow = false;
    QLabel* m_title = nullptr;
    QWidget* m_facts = nullptr;
    FlowLayout* m_factsLayout = nullptr;
    QWidget* m_actions = nullptr;
    QBoxLayout* m_actionsLayout = nullptr;
};
