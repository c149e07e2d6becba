/*
 * Builds a small form prefilled from a copy of the note and keeps the save button in step with
 * what is typed. Each change of text or kind runs refresh(), which enables saving only for a real
 * change to a text that is not blank. Saving emits the result and then accepts the dialog;
 * cancelling rejects it without emitting. The stored copy is never updated, so comparisons are
 * always with the note as it was on opening.
 */
#include "views/students/NoteEditSheet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/common/EnumCases.h"
#include "views/widgets/TestId.h"

NoteEditSheet::NoteEditSheet(const StudentNote& note, QWidget* parent)
    : QDialog(parent)
    , m_note(note)
{
    TestId::set(this, QStringLiteral("students.note-edit"));
    setWindowTitle(QStringLiteral("Modifier la note"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Modifier la note"), this);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    column->addWidget(title);
    auto* form = new QFormLayout;
    m_type = TestId::set(new QComboBox(this), QStringLiteral("students.note-edit.type"));
    for (const NoteType type : allCases<NoteType>()) {
        // The enum value travels as item data, so reading the choice back does not depend on the
        // order of the entries.
        m_type->addItem(label(type), int(type));
    }
    m_type->setCurrentIndex(m_type->findData(int(note.type)));
    form->addRow(QStringLiteral("Type"), m_type);
    column->addLayout(form);
    m_text = TestId::set(new QPlainTextEdit(this), QStringLiteral("students.note-edit.text"));
    m_text->setPlainText(note.content);
    m_text->setMinimumHeight(100);
    column->addWidget(m_text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel
        = TestId::set(new QPushButton(QStringLiteral("Annuler"), this), QStringLiteral("students.note-edit.cancel"));
    m_save
        = TestId::set(new QPushButton(QStringLiteral("Enregistrer"), this), QStringLiteral("students.note-edit.save"));
    m_save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this]() {
        // Repeats the rule held by refresh() at the point of saving, so nothing is emitted while
        // the button is disabled.
        if (!m_save->isEnabled()) {
            return;
        }
        Q_EMIT saved(m_text->toPlainText().trimmed(), NoteType(m_type->currentData().toInt()));
        accept();
    });
    connect(m_text, &QPlainTextEdit::textChanged, this, &NoteEditSheet::refresh);
    connect(m_type, &QComboBox::currentIndexChanged, this, &NoteEditSheet::refresh);
    // The fields were filled before the connections were made, so the first state of the button
    // has to be worked out here.
    refresh();
}

// Only the edited text is trimmed: with "Bien" stored, typing "Bien " still counts as unchanged.
bool NoteEditSheet::unchanged() const
{
    return m_text->toPlainText().trimmed() == m_note.content && NoteType(m_type->currentData().toInt()) == m_note.type;
}

// Text of spaces alone trims to nothing and disables saving, even when the kind has changed.
void NoteEditSheet::refresh()
{
    m_save->setEnabled(!m_text->toPlainText().trimmed().isEmpty() && !unchanged());
}
