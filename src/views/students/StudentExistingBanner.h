#pragma once

#include <optional>

#include <QFrame>
#include <QString>

#include "models/students/ExistingStudentMatch.h"

// The banner of the student form that shows a stored student who may be the one
// being typed (same code, or same names), with what the user can do about it:
// show or open the record, enrol the student in the viewed year, or say that it is
// another person. Only a new student's form offers these actions.
class QVariantAnimation;
class StudentExistingBanner : public QFrame
{
    Q_OBJECT

public:
    struct Facts
    {
        bool hasYear = false;
        QString viewedYearLabel;
        bool canOpenStudents = false;
    };

    StudentExistingBanner(Facts facts, QWidget* parent);

    // Hidden without a match.
    void showMatch(const std::optional<ExistingStudentMatch>& match, bool creating);
    // Whether the banner is on screen or sliding in (false while it slides out).
    bool isShown() const { return m_shown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void showRequested(const QString& studentId);
    void enrollRequested(const ExistingStudentMatch& match);
    void openRequested(const QString& studentId, const std::optional<QString>& yearId);
    void otherPersonRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void slide(bool in);
    int fullHeight() const;
    void placeContent();

    Facts m_facts;
    bool m_shown = false;
    QVariantAnimation* m_slide = nullptr;
    QWidget* m_content = nullptr; // what the banner says, rebuilt for each match
};
