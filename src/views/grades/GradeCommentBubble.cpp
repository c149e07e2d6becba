/*
 * Draws the comment button of a grade and runs the popover that opens from it. A click or an
 * editing request leads to openPopover, where buildContent fills the frame with a blocking reason,
 * an editor line or the comments to read, and placePopover sets it near the button. m_showPopover
 * tells whether the popover counts as open and m_editing whether it holds the editor; m_line can
 * outlive a dismissal while its save runs. Hiding the frame reaches onPopoverHidden through the
 * event filter, where an open draft is committed and ended is emitted.
 */
#include "views/grades/GradeCommentBubble.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int kIconSize = 15;
constexpr int kContentWidth = 320;
constexpr int kPadding = 12;

QFont scaled(const QFont& base, double factor)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    return font;
}

QLabel* captionHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = scaled(parent->font(), 0.85);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Colours::secondary(palette));
    label->setPalette(palette);
    return label;
}

} // namespace

GradeCommentBubble::GradeCommentBubble(const Inputs& inputs, GradeCommentLine::SaveAction onSave, QWidget* parent)
    : QAbstractButton(parent)
    , m_inputs(inputs)
    , m_onSave(std::move(onSave))
{
    // Without a focus policy, a click on the bubble does not take the keyboard focus from the
    // widget that has it.
    setFocusPolicy(Qt::NoFocus);
    ClickableCursor::apply(this);
    m_popover = new QFrame(this, Qt::Popup);
    m_popover->setFrameShape(QFrame::StyledPanel);
    m_popover->setAttribute(Qt::WA_NoMouseReplay); // a click on the bubble closes without reopening
    // The filter is how the bubble learns that the popover was hidden, including when the platform
    // closes it after a click outside.
    m_popover->installEventFilter(this);
    auto* layout = new QVBoxLayout(m_popover);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    connect(this, &QAbstractButton::clicked, this, &GradeCommentBubble::onClicked);
    refresh();
}

GradeCommentBubble::~GradeCommentBubble()
{
    // The popover is a child and is destroyed only after this destructor has run. A hide event at
    // that point must not reach onPopoverHidden, which would use members already gone.
    m_closing = true;
    m_popover->removeEventFilter(this);
}

// Painting, enabling and opening all go by this test, so a bubble that is not drawn cannot be
// opened either. A blocking reason alone does not make it drawn.
bool GradeCommentBubble::isDrawn(const Inputs& inputs)
{
    return inputs.hasComment() || inputs.isEditable;
}

QString GradeCommentBubble::toolTipFor(const Inputs& inputs)
{
    if (inputs.privateText && inputs.shared) {
        return *inputs.privateText + QStringLiteral(" | ") + *inputs.shared;
    }
    if (inputs.privateText) {
        return *inputs.privateText;
    }
    if (inputs.shared) {
        return *inputs.shared;
    }
    // Comes after the comments but before the invitation: a blocked grade says why instead of
    // offering to add a comment.
    if (inputs.blockedReason) {
        return *inputs.blockedReason;
    }
    if (inputs.isEditable) {
        return QStringLiteral("Ajouter un commentaire");
    }
    return {};
}

QString GradeCommentBubble::symbolFor(const Inputs& inputs)
{
    return inputs.hasComment() ? QStringLiteral("text.bubble.fill") : QStringLiteral("bubble.left");
}

double GradeCommentBubble::opacityFor(const Inputs& inputs, bool popoverShown)
{
    // An empty bubble is all but invisible until its row is hovered or its popover is open, yet it
    // stays enabled and can be clicked.
    return inputs.hasComment() || inputs.rowHovered || popoverShown ? 1.0 : 0.01;
}

QString GradeCommentBubble::identifier(const QString& suffix) const
{
    return TestId::id({ m_inputs.idPrefix + suffix, m_inputs.idKey });
}

QFrame* GradeCommentBubble::popover() const
{
    // The frame exists for the bubble's whole life; callers get it only while it counts as open.
    return m_showPopover ? m_popover : nullptr;
}

QSize GradeCommentBubble::sizeHint() const
{
    return { kIconSize + 4, kIconSize + 4 };
}

void GradeCommentBubble::setInputs(const Inputs& inputs)
{
    // Compared before m_inputs is replaced, so only the change from false to true opens the
    // popover; passing the same request again does not reopen one the user closed.
    const bool requestStarts = inputs.startEditing && !m_inputs.startEditing;
    m_inputs = inputs;
    refresh();
    // A hidden bubble has no place on screen to open from; showEvent picks the request up later. A
    // popover already open keeps the content it was built with, as refresh only touches the
    // bubble.
    if (requestStarts && isVisible()) {
        openOnRequest();
    }
}

void GradeCommentBubble::setRowHovered(bool hovered)
{
    if (m_inputs.rowHovered != hovered) {
        m_inputs.rowHovered = hovered;
        refresh();
    }
}

void GradeCommentBubble::refresh()
{
    TestId::set(this, identifier(QStringLiteral("-bubble")));
    const bool drawn = isDrawn(m_inputs);
    setEnabled(drawn);
    setToolTip(PlainToolTip::from(toolTipFor(m_inputs)));
    update();
}

void GradeCommentBubble::paintEvent(QPaintEvent*)
{
    if (!isDrawn(m_inputs)) {
        return;
    }
    QColor colour = Colours::secondary(palette());
    // The private comment decides the colour when both kinds are present.
    if (m_inputs.privateText) {
        colour = Colours::named(Colours::Named::Purple, palette());
    } else if (m_inputs.shared) {
        colour = Colours::named(Colours::Named::Blue, palette());
    }
    QPainter painter(this);
    painter.setOpacity(opacityFor(m_inputs, m_showPopover));
    const QRect target((width() - kIconSize) / 2, (height() - kIconSize) / 2, kIconSize, kIconSize);
    Icons::drawn(symbolFor(m_inputs), colour).paint(&painter, target);
}

void GradeCommentBubble::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // Serves a request that arrived while the bubble was hidden.
    if (m_inputs.startEditing && !m_showPopover) {
        openOnRequest();
    }
}

void GradeCommentBubble::onClicked()
{
    if (!isDrawn(m_inputs)) {
        return;
    }
    // A click goes straight to the editor only when there is nothing to read. With a comment the
    // reading view comes first, and with a blocking reason the reason does.
    openPopover(!m_inputs.hasComment() && m_inputs.isEditable && !m_inputs.blockedReason);
}

void GradeCommentBubble::openOnRequest()
{
    if (!isDrawn(m_inputs)) {
        return; // nothing is drawn, so nothing opens
    }
    // Unlike a click, a request opens the editor even when a comment exists.
    openPopover(m_inputs.isEditable && !m_inputs.blockedReason);
}

void GradeCommentBubble::openPopover(bool editing)
{
    // An editor still saving (or failed) after a dismissal is shown again as it was.
    const bool keepLine = m_line && (m_line->isSaving() || m_line->isEditing());
    if (!keepLine) {
        m_editing = editing;
        buildContent();
    } else {
        // onPopoverHidden cleared this flag. Left false, the event filter would take Return for
        // "Modifier" and rebuild the content, losing the draft being shown again.
        m_editing = true;
    }
    // Set before show, because onPopoverHidden ignores a hide while this is false.
    m_showPopover = true;
    placePopover();
    m_popover->show();
    placePopover(); // once shown, where the platform may have moved it for its frame
    update();
}

void GradeCommentBubble::buildContent()
{
    // The editor line lives inside the content, so both pointers are dropped together.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr); // may be running one of its own signals: deleted later
        m_content->deleteLater();
        m_content = nullptr;
        m_line = nullptr;
    }
    m_content = new QWidget(m_popover);
    m_content->setFixedWidth(kContentWidth);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QColor secondary = Colours::secondary(palette());

    // The reason takes over even when editing was asked for, but gives way to an existing comment,
    // which stays readable.
    if (m_inputs.blockedReason && !m_inputs.hasComment()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* icon = new QLabel(m_content);
        icon->setPixmap(Icons::drawn(QStringLiteral("info.circle"), secondary).pixmap(QSize(14, 14)));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* reason = new QLabel(*m_inputs.blockedReason, m_content);
        reason->setTextFormat(Qt::PlainText);
        reason->setWordWrap(true);
        QPalette palette = reason->palette();
        palette.setColor(QPalette::WindowText, secondary);
        reason->setPalette(palette);
        TestId::set(reason, identifier(QStringLiteral("-blocked")));
        row->addWidget(reason, 1);
        column->addLayout(row);
    } else if (m_editing) {
        column->addWidget(captionHeading(QStringLiteral("Commentaire"), m_content));
        GradeCommentLine::Inputs line;
        line.idPrefix = m_inputs.idPrefix;
        line.idKey = m_inputs.idKey;
        line.editText = m_inputs.editText;
        line.editPrivate = m_inputs.editPrivate;
        line.isEditable = true;
        line.rowHovered = true;
        line.startEditing = true;
        m_line = new GradeCommentLine(line, m_onSave, m_content);
        // The line's end closes the popover, while a failed save may have to open it again.
        connect(m_line, &GradeCommentLine::ended, this, &GradeCommentBubble::onLineEnded);
        connect(m_line, &GradeCommentLine::editingChanged, this, &GradeCommentBubble::editingChanged);
        connect(m_line, &GradeCommentLine::saveFailed, this, &GradeCommentBubble::onLineSaveFailed);
        column->addWidget(m_line);
    } else {
        auto block = [&](const QString& title, const QString& symbol, const QString& text, const QString& suffix) {
            auto* heading = new QHBoxLayout;
            heading->setSpacing(4);
            if (!symbol.isEmpty()) {
                auto* icon = new QLabel(m_content);
                icon->setPixmap(Icons::drawn(symbol, secondary).pixmap(QSize(11, 11)));
                heading->addWidget(icon);
            }
            heading->addWidget(captionHeading(title, m_content));
            heading->addStretch(1);
            column->addLayout(heading);
            auto* body = new QLabel(text, m_content);
            // The text is typed by users; a label left to detect the format could render it as
            // markup.
            body->setTextFormat(Qt::PlainText);
            body->setWordWrap(true);
            body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            TestId::set(body, identifier(suffix));
            column->addWidget(body);
        };
        if (m_inputs.privateText) {
            block(QStringLiteral("Commentaire privé"), QStringLiteral("lock.fill"), *m_inputs.privateText, "-line");
        }
        if (m_inputs.shared) {
            // The shared block is titled and identified by what precedes it: alone it takes
            // "-line", after a private one "-line-shared", so the two never bear the same
            // identifier.
            const bool afterPrivate = m_inputs.privateText.has_value();
            block(afterPrivate ? QStringLiteral("Partagé par un collègue") : QStringLiteral("Commentaire partagé"),
                QString(),
                *m_inputs.shared,
                afterPrivate ? QStringLiteral("-line-shared") : QStringLiteral("-line"));
        }
        if (m_inputs.isEditable) {
            auto* row = new QHBoxLayout;
            row->addStretch(1);
            auto* edit = new QPushButton(QStringLiteral("Modifier"), m_content);
            edit->setDefault(true);
            ClickableCursor::apply(edit);
            TestId::set(edit, identifier(QStringLiteral("-edit")));
            // The handler replaces the content that holds this very button, then places the
            // popover again since the editor may need another height.
            connect(edit, &QPushButton::clicked, this, [this]() {
                m_editing = true;
                buildContent();
                placePopover();
            });
            row->addWidget(edit);
            column->addLayout(row);
        }
    }
    m_popover->layout()->addWidget(m_content);
    // A child added to a popover already on screen starts hidden, and a layout gives hidden
    // widgets no room; it is shown before placePopover measures.
    m_content->show();
}

void GradeCommentBubble::placePopover()
{
    // The size must be settled first, since the popover's top is worked out from its height.
    m_popover->adjustSize();
    const QSize size = m_popover->frameSize();

    const QPoint anchor = mapToGlobal(QPoint(width() / 2, 0));
    // With the bubble's top centre at (500, 300) and a popover of 344 × 100, the corner is (473,
    // 196), leaving a gap of 4 above the bubble.
    QPoint topLeft(anchor.x() - kPadding - kIconSize, anchor.y() - size.height() - 4);
    // Inside the bubble's window, and inside the screen when the window reaches past it.
    QRect area(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    if (const QScreen* screen = this->screen()) {
        area = area.intersected(screen->availableGeometry());
    }
    // Above the bubble, it stays over the list that holds it: what stands above the list
    // (the sheet's header, its date, type and maximum) stays in view.
    int top = area.top();
    // Climbs until a widget is the viewport of a scroll area; the innermost one sets the limit.
    // Without any, the top of the area stands.
    for (QWidget* inside = parentWidget(); inside && inside->parentWidget(); inside = inside->parentWidget()) {
        const auto* list = qobject_cast<const QAbstractScrollArea*>(inside->parentWidget());
        if (list && list->viewport() == inside) {
            top = std::max(top, inside->mapToGlobal(QPoint(0, 0)).y());
            break;
        }
    }
    if (!area.isEmpty()) {
        if (topLeft.y() < top) {
            topLeft.setY(mapToGlobal(QPoint(0, height())).y() + 4); // no room above: below the bubble
        }
        // QRect::right() is one less than left plus width, hence the + 1: in an area from 0 with
        // width 400, a popover of 344 goes no further right than 56. The inner max keeps the
        // bounds in the order clamp requires, so one too wide starts at the left edge.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    }
    m_popover->move(topLeft);
}

bool GradeCommentBubble::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popover && !m_closing) {
        if (event->type() == QEvent::Hide) {
            onPopoverHidden();
        } else if (event->type() == QEvent::KeyPress && !m_editing) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Only the reading view takes Return this way; while editing, the keys are left to the
            // editor. The view that shows a blocking reason offers no editing, so Return does
            // nothing there.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_inputs.isEditable
                && !(m_inputs.blockedReason && !m_inputs.hasComment())) {
                m_editing = true; // Return acts as "Modifier"
                buildContent();
                placePopover();
                return true;
            }
        }
    }
    return QAbstractButton::eventFilter(watched, event);
}

void GradeCommentBubble::onPopoverHidden()
{
    // Lets a dismissal be handled once, so ended is not emitted twice for it.
    if (!m_showPopover) {
        return;
    }
    // Dismissed by a click outside: the draft is confirmed as Return would, before the
    // popover goes away. A save that fails shows the popover again with the draft.
    m_showPopover = false;
    // The flags are cleared before the commit, so a save that ends at once finds the popover
    // closed: success hides nothing again and failure opens it anew. m_line is kept for that.
    m_editing = false;
    update();
    // A save already running is not started twice, and one that failed is not tried again merely
    // because the popover closes.
    if (m_line && m_line->isEditing() && !m_line->isSaving() && !m_line->failure()) {
        m_line->commit();
    }
    Q_EMIT ended();
}

void GradeCommentBubble::onLineEnded()
{
    // Hiding is enough here: the event filter leads to onPopoverHidden, which emits ended.
    if (m_showPopover) {
        m_popover->hide();
    }
}

void GradeCommentBubble::onLineSaveFailed()
{
    // With the popover still open the line and its draft are in view, so nothing is needed.
    if (!m_showPopover) {
        // After a dismissal: shown again once the popover has finished closing.
        QTimer::singleShot(0, this, [this]() {
            // Checked again because the popover may have been reopened, or the line ended, before
            // the timer fires.
            if (!m_showPopover && m_line && m_line->isEditing()) {
                // The line is still editing, so openPopover keeps it with its draft instead of
                // building a new one.
                openPopover(true);
            }
        });
    }
}

void GradeCommentBubble::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    // The popover is a window of its own. Hiding it here passes through the event filter too, so
    // an open draft is committed as on any other dismissal.
    if (m_showPopover) {
        m_popover->hide(); // the window going away (closing, the lock) ends the popover too
    }
}
