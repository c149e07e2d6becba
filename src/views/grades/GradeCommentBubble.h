#pragma once

#include <optional>

#include <QAbstractButton>
#include <QPointer>
#include <QString>

#include "views/widgets/GradeCommentLine.h"

class QFrame;

// The speech-bubble button of one grade or one evaluation group: its symbol says
// whether a comment exists (purple with a private one, blue with a shared one
// alone), its help text shows the comments, and a click opens a popover that reads
// them, edits them through the inline comment line, or says why none can be
// written yet. The bubble keeps no copy of the comments: the owner passes new
// inputs after a save.
class GradeCommentBubble : public QAbstractButton
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString idPrefix;
        QString idKey;
        std::optional<QString> shared;
        std::optional<QString> privateText;
        QString editText; // the editor starts with it
        bool editPrivate = false;
        bool isEditable = false;
        std::optional<QString> blockedReason; // why no comment can be written yet
        bool rowHovered = false;
        bool startEditing = false; // the owner asks for the editor now

        bool hasComment() const { return shared.has_value() || privateText.has_value(); }
    };

    explicit GradeCommentBubble(const Inputs& inputs, GradeCommentLine::SaveAction onSave, QWidget* parent = nullptr);
    ~GradeCommentBubble() override;

    // New inputs from the owner; a request to edit turning on opens the popover.
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }
    void setRowHovered(bool hovered);

    bool isPopoverShown() const { return m_showPopover; }
    bool isEditing() const { return m_editing; }
    // The popover while it is shown (tests and the owner's checks).
    QFrame* popover() const;

    // Nothing is drawn without a comment when the comment may not be written.
    static bool isDrawn(const Inputs& inputs);
    static QString toolTipFor(const Inputs& inputs);
    static QString symbolFor(const Inputs& inputs);
    // The opacity of the button: faint (0.01) when empty, not hovered and closed.
    static double opacityFor(const Inputs& inputs, bool popoverShown);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The popover closed.
    void ended();
    // The embedded editor started or stopped editing.
    void editingChanged(bool editing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onClicked();
    void openOnRequest();
    void openPopover(bool editing);
    void buildContent();
    void placePopover();
    void onPopoverHidden();
    void onLineEnded();
    void onLineSaveFailed();
    void refresh();
    QString identifier(const QString& suffix) const;

    Inputs m_inputs;
    GradeCommentLine::SaveAction m_onSave;
    bool m_showPopover = false;
    bool m_editing = false;
    bool m_closing = false;
    QFrame* m_popover = nullptr;
    QWidget* m_content = nullptr;
    QPointer<GradeCommentLine> m_line;
};
