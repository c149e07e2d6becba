#pragma once

#include <QDialog>

#include "models/students/StudentNote.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

// The sheet in which the author changes a note's text and kind. It writes nothing:
// "Enregistrer" hands the trimmed text and the kind over (`saved`) and closes.
class NoteEditSheet : public QDialog
{
    Q_OBJECT

public:
    explicit NoteEditSheet(const StudentNote& note, QWidget* parent = nullptr);

    QComboBox* typePicker() const { return m_type; }
    QPlainTextEdit* textEdit() const { return m_text; }
    QPushButton* saveButton() const { return m_save; }
    // The trimmed text equals the stored one and the kind is unchanged.
    bool unchanged() const;

Q_SIGNALS:
    void saved(const QString& text, NoteType type);

private:
    void refresh();

    StudentNote m_note;
    QComboBox* m_type;
    QPlainTextEdit* m_text;
    QPushButton* m_save;
};
