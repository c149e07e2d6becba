/*
 * Shows a comment as text, as an add button or as an editor; the three faces are built once and
 * refresh() picks one from m_inputs and m_editing. begin() fills the draft from the inputs, Return
 * or a loss of focus leads to commit(), and Escape closes the editor without committing. commit()
 * is a coroutine that waits for the save action, so m_editing, m_saving and m_cancelled guard
 * against a second commit while focus moves. A saved draft is not copied into m_inputs: the owner
 * supplies the new text through setInputs().
 */
#include "views/widgets/GradeCommentLine.h"

#include <algorithm>
#include <exception>

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "models/grades/GradeComment.h"
#include "platform/AppError.h"
#include "services/core/LoadGuard.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/TestId.h"

namespace {

QFont scaled(const QFont& base, double factor)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    return font;
}

// A base of 10 points gives 8.5 here and 7.8 in caption2.
QFont caption(const QFont& base)
{
    return scaled(base, 0.85);
}

QFont caption2(const QFont& base)
{
    return scaled(base, 0.78);
}

// Labels draw with WindowText, buttons with ButtonText and text fields with Text; setting all
// three lets one helper serve different widgets.
void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// The limit counts UTF-8 bytes, not characters: "é" is one QChar but two bytes.
int utf8Length(const QString& text)
{
    return static_cast<int>(text.toUtf8().size());
}

} // namespace

GradeCommentLine::GradeCommentLine(const Inputs& inputs, SaveAction onSave, QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
    , m_onSave(std::move(onSave))
{
    // build() must come first, since refresh() uses the widgets it creates.
    build();
    refresh();
}

GradeCommentLine::~GradeCommentLine() = default;

// Serves the comparison in commit(): " bien " equals "bien", and a draft of blanks equals an empty
// one, both being nullopt. The save action receives the draft as typed, not this form.
std::optional<QString> GradeCommentLine::normalized(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return GradeComment::prefix(trimmed, maxBytes);
}

QString GradeCommentLine::identifier(const QString& suffix) const
{
    return TestId::id({ m_inputs.idPrefix + suffix, m_inputs.idKey });
}

void GradeCommentLine::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const QColor secondary = Colours::secondary(palette());

    // The text face.
    m_display = new QWidget(this);
    auto* displayRow = new QHBoxLayout(m_display);
    displayRow->setContentsMargins(0, 0, 0, 0);
    displayRow->setSpacing(4);
    m_lock = new QLabel(m_display);
    m_lock->setPixmap(Icons::icon(QStringLiteral("lock.fill")).pixmap(QSize(10, 10)));
    m_lock->setToolTip(QStringLiteral("Commentaire privé"));
    displayRow->addWidget(m_lock, 0, Qt::AlignTop);
    m_textButton = new QLabel(m_display);
    m_textButton->setTextFormat(Qt::PlainText);
    m_textButton->setFont(caption(font()));
    setTextColour(m_textButton, secondary);
    m_textButton->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A label's minimum width otherwise follows its text, which would keep the row from shrinking
    // and the text from being shortened further.
    m_textButton->setMinimumWidth(1);
    // A QLabel has no click signal; eventFilter turns a mouse release on it into folding and
    // unfolding.
    m_textButton->installEventFilter(this);
    ClickableCursor::apply(m_textButton);
    displayRow->addWidget(m_textButton, 1, Qt::AlignTop);
    m_pencil = new QPushButton(m_display);
    m_pencil->setIcon(Icons::icon(QStringLiteral("pencil")));
    m_pencil->setIconSize(QSize(11, 11));
    m_pencil->setToolTip(QStringLiteral("Modifier le commentaire"));
    m_pencil->setFocusPolicy(Qt::NoFocus);
    ClickableCursor::plainClickable(m_pencil);
    m_pencilOpacity = new QGraphicsOpacityEffect(m_pencil);
    m_pencil->setGraphicsEffect(m_pencilOpacity);
    connect(m_pencil, &QPushButton::clicked, this, &GradeCommentLine::begin);
    displayRow->addWidget(m_pencil, 0, Qt::AlignTop);
    column->addWidget(m_display);

    // The add face.
    m_add = new QPushButton(QStringLiteral("+ Commentaire"), this);
    m_add->setFont(caption(font()));
    m_add->setFocusPolicy(Qt::NoFocus);
    ClickableCursor::plainClickable(m_add);
    setTextColour(m_add, secondary);
    m_add->setStyleSheet(QStringLiteral("text-align: left; padding: 0;"));
    m_add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_addOpacity = new QGraphicsOpacityEffect(m_add);
    m_add->setGraphicsEffect(m_addOpacity);
    connect(m_add, &QPushButton::clicked, this, &GradeCommentLine::begin);
    column->addWidget(m_add);

    // The editing face.
    m_editor = new QWidget(this);
    auto* editorColumn = new QVBoxLayout(m_editor);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(4);
    m_field = new QPlainTextEdit(m_editor);
    m_field->setPlaceholderText(QStringLiteral("Commentaire"));
    m_field->setFont(caption(font()));
    // Tab thus moves the focus out of the field, which commits the draft through
    // onFieldFocusLost().
    m_field->setTabChangesFocus(true);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field->installEventFilter(this);
    connect(m_field, &QPlainTextEdit::textChanged, this, &GradeCommentLine::onDraftChanged);
    // The document size also changes when a new width wraps the text differently, which
    // textChanged would not report.
    connect(m_field->document()->documentLayout(),
        &QAbstractTextDocumentLayout::documentSizeChanged,
        this,
        &GradeCommentLine::refreshFieldHeight);
    // Sets the height for the empty field, without waiting for a first size change.
    refreshFieldHeight();
    editorColumn->addWidget(m_field);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    m_private = new QCheckBox(QStringLiteral("Garder privée"), m_editor);
    m_private->setFont(caption(font()));
    // A click on the checkbox leaves the focus in the field, so it never ends the edit.
    m_private->setFocusPolicy(Qt::NoFocus);
    ClickableCursor::apply(m_private);
    controls->addWidget(m_private, 0, Qt::AlignVCenter);
    m_counter = new QLabel(m_editor);
    m_counter->setTextFormat(Qt::PlainText);
    m_counter->setFont(caption2(font()));
    controls->addWidget(m_counter, 0, Qt::AlignVCenter);
    controls->addStretch(1);
    m_hint = new QLabel(QStringLiteral("↩ pour valider"), m_editor);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setFont(caption(font()));
    setTextColour(m_hint, secondary);
    controls->addWidget(m_hint, 0, Qt::AlignVCenter);
    editorColumn->addLayout(controls);
    column->addWidget(m_editor);
    column->addStretch(1);

    m_failure = new FailureAlert(this);
    connect(m_failure, &FailureAlert::messageChanged, this, &GradeCommentLine::onFailureChanged);
}

void GradeCommentLine::setInputs(const Inputs& inputs)
{
    // An open draft is left alone, but commit() compares it with the new editText and editPrivate
    // from now on.
    m_inputs = inputs;
    refresh();
}

void GradeCommentLine::setRowHovered(bool hovered)
{
    if (m_inputs.rowHovered == hovered) {
        return;
    }
    m_inputs.rowHovered = hovered;
    refresh();
}

QString GradeCommentLine::draft() const
{
    return m_field->toPlainText();
}

bool GradeCommentLine::draftPrivate() const
{
    return m_private->isChecked();
}

const std::optional<QString>& GradeCommentLine::failure() const
{
    return m_failure->message();
}

void GradeCommentLine::refresh()
{
    // The identifiers are built from m_inputs, so they are set again whenever the inputs may have
    // changed.
    TestId::set(m_lock, identifier(QStringLiteral("-lock")));
    TestId::set(m_textButton, identifier(QStringLiteral("-line")));
    TestId::set(m_pencil, identifier(QStringLiteral("-edit")));
    TestId::set(m_add, identifier(QStringLiteral("-add")));
    TestId::set(m_field, identifier(QStringLiteral("-field")));
    TestId::set(m_private, identifier(QStringLiteral("-private")));
    TestId::set(m_counter, identifier(QStringLiteral("-bytes")));
    TestId::set(m_hint, identifier(QStringLiteral("-hint")));

    // At most one face shows. An empty comment that is not editable shows none of them.
    const bool editing = m_editing;
    const bool display = !editing && !m_inputs.text.isEmpty();
    const bool add = !editing && !display && m_inputs.isEditable;
    m_editor->setVisible(editing);
    m_display->setVisible(display);
    m_add->setVisible(add);

    m_lock->setVisible(m_inputs.isPrivate);
    m_pencil->setVisible(m_inputs.isEditable);
    // The buttons fade instead of being hidden: they keep their place in the layout and still take
    // clicks, so the row does not shift when the pointer enters it.
    const double opacity = m_inputs.rowHovered ? 1.0 : 0.01;
    m_pencilOpacity->setOpacity(opacity);
    m_addOpacity->setOpacity(opacity);
    m_textButton->setWordWrap(m_expanded);
    m_textButton->setToolTip(
        m_expanded ? QStringLiteral("Cliquer pour replier") : QStringLiteral("Cliquer pour déplier"));
    refreshDisplayText();
    refreshCounter();
}

void GradeCommentLine::refreshDisplayText()
{
    if (m_expanded) {
        m_textButton->setText(m_inputs.text);
        return;
    }
    QString oneLine = m_inputs.text;
    // A line break would make the label several lines high, while the folded text is to be cut to
    // one.
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Before the first layout the label may have no width. The Resize branch of eventFilter
    // shortens the text again once it has one.
    const int width = std::max(1, m_textButton->contentsRect().width());
    m_textButton->setText(m_textButton->fontMetrics().elidedText(oneLine, Qt::ElideRight, width));
}

void GradeCommentLine::refreshFieldHeight()
{
    // The field grows with its text from one to five lines, then scrolls.
    const qreal lines = m_field->document()->documentLayout()->documentSize().height();
    // The layout of a QPlainTextEdit gives its document height in lines, not pixels. Three wrapped
    // lines with a line spacing of 15, a document margin of 4 and a frame of 1 make 45 + 8 + 2 + 2
    // = 57 pixels.
    const int shown = std::clamp(static_cast<int>(lines), 1, 5);
    const int margins = static_cast<int>(2 * m_field->document()->documentMargin());
    m_field->setFixedHeight(shown * m_field->fontMetrics().lineSpacing() + margins + 2 * m_field->frameWidth() + 2);
}

void GradeCommentLine::refreshCounter()
{
    const int bytes = utf8Length(m_field->toPlainText());
    const bool shown = m_editing && bytes >= counterFromBytes;
    m_counter->setVisible(shown);
    if (!shown) {
        return;
    }
    m_counter->setText(QStringLiteral("%1 / %2").arg(bytes).arg(maxBytes));
    // onDraftChanged() cuts a draft that exceeds maxBytes, so red marks a full field.
    const QColor colour
        = bytes >= maxBytes ? Colours::named(Colours::Named::Red, palette()) : Colours::secondary(palette());
    setTextColour(m_counter, colour);
}

void GradeCommentLine::begin()
{
    // The draft and the flags are set before setEditing(true), because a receiver of
    // editingChanged may already read draft(). The flags must be reset: an m_cancelled left from
    // an earlier Escape would stop the loss of focus from committing.
    m_field->setPlainText(m_inputs.editText);
    m_field->moveCursor(QTextCursor::End);
    m_private->setChecked(m_inputs.editPrivate);
    m_cancelled = false;
    m_saving = false;
    setEditing(true);
    refreshFieldHeight();
    focusFieldLater();
}

void GradeCommentLine::setEditing(bool editing)
{
    if (m_editing == editing) {
        return;
    }
    // Set before refresh(): hiding the editor can take the focus from the field at once, and
    // onFieldFocusLost() must then find the edit already over. The signals follow when the new
    // face is in place, and the early return above keeps a repeated call from emitting them again.
    m_editing = editing;
    refresh();
    Q_EMIT editingChanged(editing);
    if (!editing) {
        Q_EMIT ended();
    }
}

void GradeCommentLine::focusFieldLater()
{
    QPointer<QPlainTextEdit> field(m_field);
    // Runs when control is back in the event loop, after the click that opened the editor. The
    // edit may have ended by then, hence the test of m_editing.
    QTimer::singleShot(0, this, [this, field]() {
        if (field && m_editing) {
            field->setFocus(Qt::OtherFocusReason);
        }
    });
}

void GradeCommentLine::onDraftChanged()
{
    // The setPlainText() below emits textChanged and so calls this method again; the flag makes
    // that inner call return.
    if (m_adjustingDraft) {
        return;
    }
    const QString text = m_field->toPlainText();
    if (utf8Length(text) > maxBytes) {
        m_adjustingDraft = true;
        m_field->setPlainText(GradeComment::prefix(text, maxBytes));
        // setPlainText() puts the cursor at the start, where further typing would land.
        m_field->moveCursor(QTextCursor::End);
        m_adjustingDraft = false;
    }
    refreshCounter();
}

void GradeCommentLine::onFieldFocusLost()
{
    // The focus also leaves when Escape closes the editor, during a save, and while a failure is
    // on show. In none of these cases may the draft be committed again.
    if (!m_editing || m_cancelled || m_saving || m_failure->message()) {
        return;
    }
    startCommit();
}

void GradeCommentLine::onFailureChanged()
{
    // Once the failure message is cleared, the user is back in the field with the draft still
    // there.
    if (!m_failure->message() && m_editing) {
        m_field->setFocus(Qt::OtherFocusReason);
    }
}

void GradeCommentLine::startCommit()
{
    // The returned task is dropped: a QCoro task starts at once and goes on running without its
    // handle.
    commit();
}

QCoro::Task<> GradeCommentLine::commit()
{
    // A second Return during a save ends here, as does a call after the edit is over.
    if (!m_editing || m_saving) {
        co_return;
    }
    const QString draftText = m_field->toPlainText();
    const bool privateFlag = m_private->isChecked();
    // An unchanged draft closes the editor without calling the save action. A change of the
    // private flag alone is enough to save.
    if (normalized(draftText) == normalized(m_inputs.editText) && privateFlag == m_inputs.editPrivate) {
        setEditing(false);
        co_return;
    }
    // Set before the first co_await, since key and focus events are handled while the coroutine is
    // suspended.
    m_saving = true;
    // The widget may be destroyed during the wait, so the watch has to begin before it.
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    SaveAction save = m_onSave; // the frame keeps the action alive while it runs
    std::exception_ptr error;
    try {
        // An empty action counts as a success and closes the editor.
        if (save) {
            co_await save(draftText, privateFlag);
        }
    } catch (...) {
        // Kept for later, because the failure may be shown only after the check that the widget
        // still exists.
        error = std::current_exception();
    }
    // With the widget gone, members must not be touched; the local variables live on in the
    // coroutine frame.
    if (!alive.ownerAlive()) {
        co_return;
    }
    if (!error) {
        // m_saving stays set until the editor is closed, so the loss of focus this causes cannot
        // start another save.
        setEditing(false);
        m_saving = false;
        co_return;
    }
    // The editor stays open with its draft after a failure, and clearing the flag lets Return try
    // again.
    m_saving = false;
    Q_EMIT saveFailed();
    m_failure->setMessage(QStringLiteral("Commentaire non enregistré : ") + AppError::messageOf(error));
    m_field->setFocus(Qt::OtherFocusReason);
}

bool GradeCommentLine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Modifiers are not checked, so Shift+Return commits too. Returning true keeps the
            // line break out of the draft.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                startCommit();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                // Set before closing, so that the loss of focus that follows does not save what
                // was just given up.
                m_cancelled = true;
                setEditing(false);
                return true;
            }
        } else if (event->type() == QEvent::ShortcutOverride) {
            // Qt sends this event before it looks for a matching shortcut. Accepting it makes the
            // key arrive as the KeyPress handled above, even where the window has its own Escape
            // shortcut.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                event->accept(); // the field handles them, not a dialog's default button
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // A context menu of the field takes the focus for a moment: not an end of editing.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                onFieldFocusLost();
            }
        }
    } else if (watched == m_textButton) {
        // The release must fall inside the label: pressing and then sliding off does not toggle
        // the text.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
            && m_textButton->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            m_expanded = !m_expanded;
            refresh();
            return true;
        }
        // The label can change width while the whole widget does not, for example when the lock or
        // the pencil appears beside it.
        if (event->type() == QEvent::Resize && !m_expanded) {
            refreshDisplayText();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GradeCommentLine::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored, and
    // does not open the editor. A show by the program does while startEditing is set.
    if (!event->spontaneous() && m_inputs.startEditing && !m_editing) {
        begin();
    }
}

void GradeCommentLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshDisplayText();
}
