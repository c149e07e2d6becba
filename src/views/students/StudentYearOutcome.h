#pragma once

#include <QList>
#include <QWidget>

#include "models/students/StudentEnrollment.h"

class QLabel;
class QLineEdit;
class QToolButton;

// The outcome of the shown year under the student record's year bar: five chips and a
// comment field for a user with the edit right, else the outcome pill and the comment.
// It keeps the typed comment; the record fills it and writes.
class StudentYearOutcome : public QWidget
{
    Q_OBJECT

public:
    explicit StudentYearOutcome(QWidget* parent = nullptr);

    // `stored` is the outcome of the shown year, `storedComment` its stored comment.
    void setInputs(EnrollmentOutcome stored, const QString& storedComment, bool editable);

    QString comment() const;
    void setComment(const QString& text);
    QLineEdit* commentField() const { return m_comment; }
    QToolButton* chip(EnrollmentOutcome outcome) const;

Q_SIGNALS:
    void chipClicked(EnrollmentOutcome outcome);
    void commentSubmitted();

private:
    QWidget* m_editable;
    QWidget* m_readOnly;
    QList<QToolButton*> m_chips;
    QLineEdit* m_comment;
    QLabel* m_pill;
    QLabel* m_commentValue;
};
