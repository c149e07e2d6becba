#pragma once

#include <QWidget>

#include "models/grades/Evaluation.h"
#include "models/grades/JurySession.h"

// The row of an evaluation in the browser: its type tile, the title line the
// caller gives (the course and its cohort), the name, type badge and coefficient,
// and the local-only pill. The browser draws the rows again only when one of the
// fields read here changes (see EvaluationListPanel's sources).
class EvaluationRowView : public QWidget
{
    Q_OBJECT

public:
    EvaluationRowView(const Evaluation& evaluation, bool isLocalOnly, QWidget* title, QWidget* parent = nullptr);
};

// The row of a jury session: its tile, name, short date and type badge.
class JurySessionRowView : public QWidget
{
    Q_OBJECT

public:
    explicit JurySessionRowView(const JurySession& session, QWidget* parent = nullptr);
};
