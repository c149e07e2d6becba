#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include "views/grades/EvaluationSheetParts.h"

class EvaluationSheetFacts;
class EvaluationSheetReloads;
class GradeCommentBubble;
class GradeGridModel;
class GradeGridView;
class GradesViewModel;
class SheetTaskCounter;
struct EvaluationSheetState;

// The comments of the evaluation sheet: one bubble per student row and one per group
// header, what each shows (the shared and the private text, whether a grade must come
// first), which row the pointer is over, the personal comment asked for from the
// row's menu, and the saving of a typed comment.
class EvaluationCommentsSection : public QObject
{
    Q_OBJECT

public:
    EvaluationCommentsSection(const EvaluationSheetParts& parts, QObject* parent = nullptr);

    // A student's bubble, kept to be refreshed until the grid is made again.
    GradeCommentBubble* makeStudentBubble(const QString& studentId);
    // A group's bubble, for its header.
    GradeCommentBubble* makeGroupBubble(const QString& groupId);
    void fillGroupBubble(GradeCommentBubble* bubble, const QString& groupId);
    void refreshBubbles();
    // The grid is made again: its bubbles go with it.
    void forgetBubbles();
    // The sheet goes: an open bubble closes (a typed comment is kept, as on any
    // dismissal) while the sheet's state is still there to follow it.
    void closePopovers();
    // Another evaluation is shown.
    void reset();

    void onHoveredRowChanged(int row);
    void setGroupHovered(const QString& groupId, bool hovered);
    void requestPersonalComment(const QString& studentId);

private:
    void fillStudentBubble(GradeCommentBubble* bubble, const QString& studentId);
    QCoro::Task<> saveGradeComment(QString evaluationId, QString studentId, QString text, bool isPrivate);
    QCoro::Task<> saveGroupComment(QString groupId, QString text, bool isPrivate);

    EvaluationSheetParts m_parts;

    std::optional<QString> m_hoveredRowId;
    std::optional<QString> m_hoveredGroupId;
    std::optional<QString> m_personalEditRequest;
    QHash<QString, QPointer<GradeCommentBubble>> m_studentBubbles;
    QHash<QString, QPointer<GradeCommentBubble>> m_groupBubbles;
};
