#pragma once

#include <optional>

#include <QFrame>
#include <QString>

#include "models/students/ExistingStudentMatch.h"

// The banner of the student form that shows a stored student who may be the one
// being typed (same code, or same names), with what the user can do about it:
// show or open the record, enrol the student in the viewed year, or say that it is
// another person. Only a new student's form offers these actions.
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

Q_SIGNALS:
    void showRequested(const QString& studentId);
    void enrollRequested(const ExistingStudentMatch& match);
    void openRequested(const QString& studentId, const std::optional<QString>& yearId);
    void otherPersonRequested();

private:
    Facts m_facts;
};
