/*
 * Shows one student's notes as a feed of cards and posts, edits, shares or deletes them through
 * the notes store. Writes run as coroutines that leave the feed alone: it is rebuilt by refresh()
 * when the store signals a change in the notes, the author names or the current teacher. A rebuild
 * creates a first batch of cards, and scrolling, range changes and viewport events add further
 * batches. The compose area is cleared as soon as a note is sent and filled again if the write
 * fails. Failures of the four writes go to the tab's alert.
 */
#include "views/students/StudentNotesTab.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/common/EnumCases.h"
#include "models/students/NoteStamp.h"
#include "platform/AppError.h"
#include "services/students/StudentNotesStore.h"
#include "services/students/StudentsViewModel.h"
#include "views/students/NoteCard.h"
#include "views/students/NoteEditSheet.h"
#include "views/students/StudentConfirm.h"
#include "views/students/StudentRecordStyle.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/TestId.h"

namespace {

// Finds the raw text of a kind by a linear search of its text table, for the test id of its chip.
// A kind missing from the table gives a null string.
QString kindRaw(NoteType type)
{
    for (const auto& [value, text] : EnumTexts<NoteType>::all()) {
        if (value == type) {
            return text;
        }
    }
    return {};
}

} // namespace

// Builds the widgets first, then connects the store, then draws what the store already holds, and
// asks for this student's notes last. The store is connected before loadNotes(), so a change
// signalled during that call already reaches refresh().
StudentNotesTab::StudentNotesTab(const StudentRecordContext& context, const QString& studentId, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_studentId(studentId)
    , m_failure(new FailureAlert(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stack = new QStackedWidget(this);
    m_empty = new EmptyState(QStringLiteral("note.text"),
        QStringLiteral("Aucune observation"),
        QStringLiteral("Ajoutez une première note ci-dessous."),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        m_stack);
    m_feed = TestId::set(new PageScrollArea(m_stack), QStringLiteral("students.notes.feed"));
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_feed);
    connect(m_feed->verticalScrollBar(), &QScrollBar::valueChanged, this, &StudentNotesTab::onFeedScrolled);
    // A batch shorter than the view leaves nothing to scroll: the next one follows, as
    // soon as the feed has its height, also when it was built out of sight.
    connect(m_feed->verticalScrollBar(), &QScrollBar::rangeChanged, this, &StudentNotesTab::fillView);
    // The viewport's Show and Resize events are needed besides the scroll bar's signals:
    // fillView() does nothing while the feed is hidden, and showing it need not change the scroll
    // range.
    m_feed->viewport()->installEventFilter(this);
    // The stretch of 1 gives the spare height to the feed, while the compose area below keeps the
    // height it needs.
    column->addWidget(m_stack, 1);
    column->addWidget(StudentRecordStyle::divider(this));

    auto* compose = new QWidget(this);
    auto* composeColumn = new QVBoxLayout(compose);
    composeColumn->setContentsMargins(12, 12, 12, 12);
    composeColumn->setSpacing(8);
    auto* kinds = new QHBoxLayout;
    kinds->setSpacing(4);
    // The chips are appended in the order of allCases(), and refreshCompose() pairs chip i with
    // kind i. Changing the order here, or skipping a kind, would mark the wrong chip.
    for (const NoteType type : allCases<NoteType>()) {
        const StudentRecordStyle::Mark mark = StudentRecordStyle::noteKind(type, palette());
        auto* chip
            = TestId::set(new QToolButton(compose), { QStringLiteral("students.notes.compose.type"), kindRaw(type) });
        chip->setText(label(type));
        chip->setIcon(Icons::drawn(mark.symbol, mark.colour));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // A click toggles a checkable button by itself, and there is no button group. The handler
        // goes through refreshCompose(), which sets the checked states again, so clicking the
        // selected chip does not leave it unchecked.
        chip->setCheckable(true);
        chip->setAutoRaise(true);
        chip->setToolTip(label(type));
        ClickableCursor::apply(chip);
        connect(chip, &QToolButton::clicked, this, [this, type]() { setSelectedType(type); });
        m_chips.append(chip);
        kinds->addWidget(chip);
    }
    kinds->addStretch(1);
    m_private = TestId::set(
        new QCheckBox(QStringLiteral("Garder privée"), compose), QStringLiteral("students.notes.compose.private"));
    m_private->setToolTip(QStringLiteral("Note visible par vous seul·e"));
    kinds->addWidget(m_private);
    composeColumn->addLayout(kinds);
    auto* editRow = new QHBoxLayout;
    editRow->setSpacing(8);
    m_compose = TestId::set(new QPlainTextEdit(compose), QStringLiteral("students.notes.compose.text"));
    m_compose->setPlaceholderText(QStringLiteral("Ajouter une observation…"));
    m_compose->setMinimumHeight(54);
    m_compose->setMaximumHeight(120);
    editRow->addWidget(m_compose, 1);
    m_send = TestId::set(new QToolButton(compose), QStringLiteral("students.notes.compose.send"));
    m_send->setAutoRaise(true);
    m_send->setIconSize(QSize(24, 24));
    m_send->setToolTip(QStringLiteral("Envoyer (Ctrl+Entrée)"));
    ClickableCursor::apply(m_send);
    connect(m_send, &QToolButton::clicked, this, &StudentNotesTab::sendNote);
    editRow->addWidget(m_send, 0, Qt::AlignBottom);
    composeColumn->addLayout(editRow);
    column->addWidget(compose);
    // Qt reports the main Return key and the keypad's Enter as two different keys, hence two
    // shortcuts for one action.
    for (const QKeySequence& keys :
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
        auto* shortcut = new QShortcut(keys, this);
        // Limits the shortcut to times when the focus is in this tab or one of its children, so
        // the same keys stay free in the rest of the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &StudentNotesTab::sendNote);
    }
    connect(m_compose, &QPlainTextEdit::textChanged, this, &StudentNotesTab::refreshCompose);

    StudentNotesStore* store = &m_context.students->noteStore();
    connect(store, &StudentNotesStore::notesChanged, this, &StudentNotesTab::refresh);
    connect(store, &StudentNotesStore::noteAuthorNamesChanged, this, &StudentNotesTab::refresh);
    connect(store, &StudentNotesStore::myTeacherIdChanged, this, &StudentNotesTab::refresh);
    refreshCompose();
    refresh();
    store->loadNotes(m_studentId);
}

// Asks the store for the new student's notes, or returns at once when the student is unchanged.
// The cards are not touched here: they follow when the store signals.
void StudentNotesTab::setStudentId(const QString& studentId)
{
    if (studentId == m_studentId) {
        return;
    }
    m_studentId = studentId;
    m_context.students->noteStore().loadNotes(m_studentId);
}

void StudentNotesTab::setSelectedType(NoteType type)
{
    m_type = type;
    refreshCompose();
}

// Returns the cards built so far, not one per note: a record of 45 notes may give 20 at first. The
// list is empty while the feed has no widget.
QList<NoteCard*> StudentNotesTab::cards() const
{
    return m_feed->widget() ? m_feed->widget()->findChildren<NoteCard*>() : QList<NoteCard*>();
}

// Derives the look of the compose area from m_type and the text. It runs after a change of kind
// and on each edit of the text, so it must not change either of them.
void StudentNotesTab::refreshCompose()
{
    const QList<NoteType> types = allCases<NoteType>();
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips.at(i)->setChecked(types.at(i) == m_type);
        QFont font = m_chips.at(i)->font();
        font.setWeight(types.at(i) == m_type ? QFont::DemiBold : QFont::Normal);
        m_chips.at(i)->setFont(font);
    }
    // Uses the same trimming as sendNote(): a text of blanks disables the button, and the keyboard
    // shortcut, which bypasses the button, is refused there.
    const bool sendable = !m_compose->toPlainText().trimmed().isEmpty();
    m_send->setEnabled(sendable);
    const QColor colour
        = sendable ? StudentRecordStyle::noteKind(m_type, palette()).colour : Colours::secondary(palette());
    m_send->setIcon(Icons::drawn(QStringLiteral("arrow.up.circle.fill"), colour));
}

// Starts the feed over from the store's list. The notes are copied into m_feedNotes so that later
// batches continue the same list as the cards already built.
void StudentNotesTab::refresh()
{
    const StudentNotesStore& store = m_context.students->noteStore();
    const QList<StudentNote>& notes = store.notes();
    m_feedNotes = notes;
    // The old layout goes away with the old body, which QScrollArea deletes in setWidget().
    // Clearing the pointer first keeps a scroll signal raised meanwhile from adding cards to it:
    // appendCards() returns on null.
    m_feedColumn = nullptr;
    m_builtCards = 0;
    if (notes.isEmpty()) {
        // Replacing the body with a bare widget removes the previous cards, so cards() gives an
        // empty list as well.
        m_feed->setWidget(new QWidget);
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    auto* body = new QWidget;
    m_feedColumn = new QVBoxLayout(body);
    m_feedColumn->setContentsMargins(12, 12, 12, 12);
    m_feedColumn->setSpacing(8);
    // This stretch stays the last item of the column and holds the cards at the top when they are
    // fewer than the view can show.
    m_feedColumn->addStretch(1);
    appendCards();
    m_feed->setWidget(body);
    m_stack->setCurrentWidget(m_feed);
}

// The cards are built a batch at a time, as the feed is scrolled towards its end: a
// long record creates only the cards near the view.
void StudentNotesTab::appendCards()
{
    if (!m_feedColumn || m_builtCards >= m_feedNotes.size()) {
        return;
    }
    QWidget* body = m_feedColumn->parentWidget();
    const StudentNotesStore& store = m_context.students->noteStore();
    const std::optional<QString>& me = store.myTeacherId();
    // With 45 notes and batches of 20, successive calls stop at 20, 40 and 45; a further call
    // returns at the check above.
    const qsizetype end = std::min(m_feedNotes.size(), m_builtCards + kCardsPerBatch);
    for (; m_builtCards < end; ++m_builtCards) {
        const StudentNote& note = m_feedNotes.at(m_builtCards);
        const bool mine = note.authorTeacherId == me;
        // Stays empty for a note without an author and for an author whose name the store does not
        // hold. When names arrive, noteAuthorNamesChanged rebuilds the cards with them.
        std::optional<QString> author;
        if (note.authorTeacherId) {
            if (const auto found = store.noteAuthorNames().constFind(*note.authorTeacherId);
                found != store.noteAuthorNames().constEnd()) {
                author = *found;
            }
        }
        auto* card = new NoteCard(note, NoteStamp::text(author, mine, note.updatedAt), mine, body);
        // The handlers capture the note by value, because m_feedNotes is replaced at the next
        // refresh() and a reference into it would dangle.
        connect(card, &NoteCard::editRequested, this, [this, note]() { editNote(note); });
        connect(card, &NoteCard::togglePrivateRequested, this, [this, note]() { togglePrivate(note); });
        connect(card, &NoteCard::deleteRequested, this, [this, note]() { requestDelete(note); });
        // With the stretch alone the count is 1 and the card goes to index 0; after three cards it
        // is 4 and the next goes to index 3.
        m_feedColumn->insertWidget(m_feedColumn->count() - 1, card); // before the stretch
    }
}

// Adds a batch once the end is less than or exactly one view height away. With a maximum of 1000
// and a view of 400, that is from 600 on; with nothing to scroll, 0 >= -400 holds too. New cards
// extend the range, which calls fillView() again until the end is further away or the notes run
// out.
void StudentNotesTab::onFeedScrolled(int value)
{
    const QScrollBar* bar = m_feed->verticalScrollBar();
    if (value >= bar->maximum() - m_feed->viewport()->height()) {
        appendCards();
    }
}

void StudentNotesTab::fillView()
{
    if (m_feed->isVisible()) {
        onFeedScrolled(m_feed->verticalScrollBar()->value());
    }
}

// Only observes the viewport: the event is passed on to the base class whether or not a batch was
// added.
bool StudentNotesTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_feed->viewport() && (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
        fillView();
    }
    return QWidget::eventFilter(watched, event);
}

void StudentNotesTab::sendNote()
{
    const QString text = m_compose->toPlainText().trimmed();
    if (text.isEmpty()) {
        return;
    }
    // Kind and privacy are read before the reset below, which would otherwise send a neutral,
    // shared note.
    const NoteType type = m_type;
    const bool isPrivate = m_private->isChecked();
    m_compose->clear();
    m_private->setChecked(false);
    setSelectedType(NoteType::Neutral);
    add(text, type, isPrivate);
}

// The parameters are taken by value because the coroutine goes on after sendNote() has returned
// and its locals are gone.
QCoro::Task<> StudentNotesTab::add(QString text, NoteType type, bool isPrivate)
{
    // The tab can be destroyed while the write is pending, so after the co_await no member is
    // touched before ownerAlive() has been asked.
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<QString> failure;
    try {
        co_await m_context.students->noteStore().addNote(m_studentId, text, type, isPrivate);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!failure || !ticket.ownerAlive()) {
        co_return;
    }
    // The unsaved note is put back only into an empty field: a text typed since the sending is
    // kept, and the alert is shown in both cases.
    if (m_compose->toPlainText().isEmpty()) {
        m_compose->setPlainText(text);
        setSelectedType(type);
        m_private->setChecked(isPrivate);
    }
    m_failure->setMessage(QStringLiteral("Note non enregistrée : ") + *failure);
}

// open() does not block, so the result comes through saved(). The handler keeps its own copy of
// the note, since the card that asked may be replaced while the sheet is open.
void StudentNotesTab::editNote(const StudentNote& note)
{
    auto* sheet = new NoteEditSheet(note, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &NoteEditSheet::saved, this, [this, note](const QString& text, NoteType type) {
        update(note, text, type);
    });
    // The sheet deletes itself on closing; the QPointer then turns null, so editSheet() does not
    // return a dangling pointer.
    m_sheet = sheet;
    sheet->open();
}

QCoro::Task<> StudentNotesTab::update(StudentNote note, QString text, NoteType type)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    try {
        co_await m_context.students->noteStore().updateNote(note, text, type);
    } catch (const std::exception& error) {
        if (ticket.ownerAlive()) {
            m_failure->setMessage(QStringLiteral("Note non modifiée : ") + AppError::messageOf(error));
        }
    }
}

void StudentNotesTab::togglePrivate(const StudentNote& note)
{
    // Inverts the state the card was drawn with: a private note is sent with false, a shared one
    // with true.
    setPrivate(note, !note.isPrivate);
}

QCoro::Task<> StudentNotesTab::setPrivate(StudentNote note, bool isPrivate)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    try {
        co_await m_context.students->noteStore().setNotePrivate(note, isPrivate);
    } catch (const std::exception& error) {
        if (ticket.ownerAlive()) {
            m_failure->setMessage(QStringLiteral("Confidentialité non modifiée : ") + AppError::messageOf(error));
        }
    }
}

// The confirmation's callback holds a copy of the note, so it does not depend on the card still
// being there.
void StudentNotesTab::requestDelete(const StudentNote& note)
{
    confirmStudentAction(this,
        QStringLiteral("Supprimer cette note ?"),
        QStringLiteral("Cette action est irréversible."),
        QStringLiteral("Supprimer"),
        QStringLiteral("students.notes.delete-confirm"),
        [this, note]() { remove(note); });
}

QCoro::Task<> StudentNotesTab::remove(StudentNote note)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    try {
        co_await m_context.students->noteStore().deleteNote(note);
    } catch (const std::exception& error) {
        if (ticket.ownerAlive()) {
            m_failure->setMessage(QStringLiteral("Note non supprimée : ") + AppError::messageOf(error));
        }
    }
}

NoteEditSheet* StudentNotesTab::editSheet() const
{
    return m_sheet.data();
}
