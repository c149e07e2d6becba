#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

class FailureAlert;
class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The comment of a grade or of an evaluation group on one line, and its editor.
// Three faces: the text (one line, a click unfolds it; a lock when private; a pencil
// that starts editing), a faint "+ Commentaire" link when there is none yet, and the
// editor (a field of 1 to 5 lines, "Garder privée", a byte counter near the limit,
// "↩ pour valider"). The line keeps no data: a confirmed edit goes to the owner's save
// action, which the line awaits; a failed save is shown in the failure alert and the
// edit goes on with the draft intact.
class GradeCommentLine : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString idPrefix; // first part of every identifier, before the role suffix
        QString idKey; // second part (student id, group id, grade line id)
        QString text; // shown in the text face; empty: no comment
        bool isPrivate = false;
        QString editText; // the editor starts with it
        bool editPrivate = false; // "Garder privée" starts with it
        bool isEditable = false;
        bool rowHovered = false; // shows the add link and the pencil
        bool startEditing = false; // editing starts as soon as the line is shown
    };

    // Stores the comment (text exactly as typed, private flag); throws on failure.
    using SaveAction = std::function<QCoro::Task<>(QString text, bool isPrivate)>;

    static constexpr int maxBytes = 1000;
    static constexpr int counterFromBytes = 900;

    // A null save action does nothing (read-only owners).
    explicit GradeCommentLine(const Inputs& inputs, SaveAction onSave = {}, QWidget* parent = nullptr);
    ~GradeCommentLine() override;

    // The owner redraws the line with new inputs; the editing state is kept.
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }
    void setRowHovered(bool hovered);

    bool isEditing() const { return m_editing; }
    bool isSaving() const { return m_saving; }
    bool isExpanded() const { return m_expanded; }
    QString draft() const;
    bool draftPrivate() const;
    const std::optional<QString>& failure() const;

    // Confirms the edit as Return does (nothing when not editing or while a save runs).
    QCoro::Task<> commit();

    // The comparison form of a comment: trimmed, blank as none, cut to 1000 bytes.
    static std::optional<QString> normalized(const QString& text);

Q_SIGNALS:
    void editingChanged(bool editing);
    // Editing ended: after a save, an unchanged confirmation or Escape.
    void ended();
    // A save failed; the message is about to be shown.
    void saveFailed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void refresh();
    void refreshDisplayText();
    void refreshFieldHeight();
    void refreshCounter();
    void begin();
    void setEditing(bool editing);
    void focusFieldLater();
    void onDraftChanged();
    void onFieldFocusLost();
    void onFailureChanged();
    void startCommit();
    QString identifier(const QString& suffix) const;

    Inputs m_inputs;
    SaveAction m_onSave;

    bool m_expanded = false;
    bool m_editing = false;
    bool m_cancelled = false;
    bool m_saving = false;
    bool m_adjustingDraft = false;

    QWidget* m_empty = nullptr;
    QWidget* m_display = nullptr;
    QLabel* m_lock = nullptr;
    QLabel* m_textButton = nullptr;
    QPushButton* m_pencil = nullptr;
    QGraphicsOpacityEffect* m_pencilOpacity = nullptr;
    QPushButton* m_add = nullptr;
    QGraphicsOpacityEffect* m_addOpacity = nullptr;
    QWidget* m_editor = nullptr;
    QPlainTextEdit* m_field = nullptr;
    QCheckBox* m_private = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_hint = nullptr;
    FailureAlert* m_failure = nullptr;
};
