#pragma once

#include <QWidget>

#include "models/students/StudentDraft.h"

class QAbstractButton;
class QVariantAnimation;

// The folding section of the student form with the contact fields, the address and
// the notes. Its fields write into the form's draft as they are typed. It opens
// folded, unless an edited student already has one of these filled.
class StudentContactSection : public QWidget
{
    Q_OBJECT

public:
    // `draft` is the form's and outlives the section.
    StudentContactSection(StudentDraft& draft, bool editing, QWidget* parent);

    bool isOpen() const;
    // The chevron's turn, from 0 (folded) to 90 degrees (open), moving for 0.15 s.
    double chevronAngle() const;

Q_SIGNALS:
    void openChanged(bool open);

private:
    void apply(bool open);

    StudentDraft& m_draft;
    QAbstractButton* m_toggle = nullptr;
    QWidget* m_fields = nullptr;
    QVariantAnimation* m_unfold = nullptr;
};
