#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/students/StudentNote.h"
#include "views/students/StudentRecordContext.h"

class EmptyState;
class FailureAlert;
class NoteCard;
class NoteEditSheet;
class QCheckBox;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class QStackedWidget;
class QToolButton;

// The "Observations" tab of the student record: the notes written about the student,
// newest first (others' private notes never reach it), above a compose area that
// writes a new note with a kind and an optional privacy. The author edits, shares or
// makes private, and deletes their own notes from the cards.
class StudentNotesTab : public QWidget
{
    Q_OBJECT

public:
    StudentNotesTab(const StudentRecordContext& context, const QString& studentId, QWidget* parent = nullptr);

    void setStudentId(const QString& studentId);

    FailureAlert& failure() const { return *m_failure; }
    QPlainTextEdit* composeText() const { return m_compose; }
    QToolButton* sendButton() const { return m_send; }
    QCheckBox* privateBox() const { return m_private; }
    NoteType selectedType() const { return m_type; }
    void setSelectedType(NoteType type);
    QList<NoteCard*> cards() const;
    NoteEditSheet* editSheet() const;

    void sendNote();
    void editNote(const StudentNote& note);
    void togglePrivate(const StudentNote& note);
    void requestDelete(const StudentNote& note);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void appendCards();
    // Builds the next batch when the end of the built cards is in or near the view.
    void fillView();
    void onFeedScrolled(int value);
    void refreshCompose();
    QCoro::Task<> add(QString text, NoteType type, bool isPrivate);
    QCoro::Task<> update(StudentNote note, QString text, NoteType type);
    QCoro::Task<> setPrivate(StudentNote note, bool isPrivate);
    QCoro::Task<> remove(StudentNote note);

    StudentRecordContext m_context;
    QString m_studentId;
    NoteType m_type = NoteType::Neutral;
    QStackedWidget* m_stack;
    EmptyState* m_empty;
    QScrollArea* m_feed;
    static constexpr qsizetype kCardsPerBatch = 20;
    QList<StudentNote> m_feedNotes; // the notes the feed shows, the first `m_builtCards` as cards
    qsizetype m_builtCards = 0;
    QVBoxLayout* m_feedColumn = nullptr;
    QList<QToolButton*> m_chips;
    QCheckBox* m_private;
    QPlainTextEdit* m_compose;
    QToolButton* m_send;
    FailureAlert* m_failure;
    QPointer<NoteEditSheet> m_sheet;
};
