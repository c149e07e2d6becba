/*
 * Shows the documents of one student in a stack of three pages: loading, list and empty. The state
 * is m_loading and m_attachments; refresh() reads both and picks the page, so a change to either
 * is followed by a call to it. load() fills the list from the note store, while add() and remove()
 * wait for the store and then patch the list in memory without reading it again. These three are
 * coroutines that may resume after the tab is gone, so they test a LoadGuard ticket before
 * touching a member.
 */
#include "views/students/StudentDocumentsTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/students/StudentNotesStore.h"
#include "services/students/StudentsViewModel.h"
#include "views/students/StudentConfirm.h"
#include "views/students/StudentRecordStyle.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/Dates.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/LoadingState.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/TestId.h"

namespace {

// A file name on one line, cut with "…" when the row is too narrow; the label keeps
// the whole name (its text and tooltip) for readers and assistive tools.
class OneLineLabel : public QLabel
{
public:
    OneLineLabel(const QString& text, QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setToolTip(text);
        // The Ignored width policy lets the layout disregard the width of the text, so a long name
        // is cut instead of widening the row.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect room = contentsRect();
        painter.drawText(room,
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

} // namespace

StudentDocumentsTab::StudentDocumentsTab(const StudentRecordContext& context, const QString& studentId, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_studentId(studentId)
    , m_failure(new FailureAlert(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 7, 12, 7);
    barRow->addStretch(1);
    auto* add
        = TestId::set(new QPushButton(Icons::icon(QStringLiteral("plus")), QStringLiteral("Ajouter un document"), bar),
            QStringLiteral("students.documents.add"));
    connect(add, &QPushButton::clicked, this, &StudentDocumentsTab::addDocument);
    barRow->addWidget(add);
    column->addWidget(bar);
    column->addWidget(StudentRecordStyle::divider(this));

    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);
    m_loadingPage = new LoadingState(QStringLiteral("Chargement…"), m_stack);
    m_list = TestId::set(new PageScrollArea(m_stack), QStringLiteral("students.documents.list"));
    m_empty = new EmptyState(
        QStringLiteral("paperclip"),
        QStringLiteral("Aucun document"),
        QStringLiteral("Ajoutez des certificats médicaux, justificatifs ou autres pièces jointes."),
        QStringLiteral("Ajouter un document"),
        [this]() { addDocument(); },
        QStringLiteral("nav.empty-state.action"),
        m_stack);
    m_stack->addWidget(m_loadingPage);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    // The stack and its three pages must exist before this call, because refresh() and load()
    // switch between them.
    refresh();
    load(m_studentId);
}

void StudentDocumentsTab::setStudentId(const QString& studentId)
{
    if (studentId == m_studentId) {
        return;
    }
    m_studentId = studentId;
    load(m_studentId);
}

// Takes the id by value because a coroutine parameter held by reference could dangle once the call
// suspends. A later load makes this ticket stale: if student A is replaced by B before A's answer
// arrives, A's run ends at the ticket test and B's run fills the list.
QCoro::Task<> StudentDocumentsTab::load(QString studentId)
{
    const LoadGuard::Ticket ticket = m_loads.begin(this);
    m_loading = true;
    refresh();
    QList<StudentAttachment> list;
    try {
        list = co_await m_context.students->noteStore().loadAttachments(studentId);
    } catch (...) {
        list = {};
    }
    // A stale run stops before writing anything, including m_loading, which now belongs to the
    // newer run.
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_attachments = std::move(list);
    m_loading = false;
    refresh();
    Q_EMIT loaded();
}

void StudentDocumentsTab::addDocument()
{
    const std::optional<QString> file
        = m_context.pickFile(this, QStringLiteral("Choisir un document"), QStringLiteral("Tous les fichiers (*)"));
    if (file) {
        addFile(*file);
    }
}

void StudentDocumentsTab::addFile(const QString& file)
{
    // The student is fixed here, at the time of the choice, so a later setStudentId() cannot move
    // the document to someone else.
    add(file, m_studentId);
}

// Adds the file through the store and then puts the new record at the front, which keeps the
// newest-first order without a reload. A failure is held in a local until the ticket test, since
// m_failure may be gone with the tab. A file added for a student who is no longer shown is stored
// but not put in the visible list.
QCoro::Task<> StudentDocumentsTab::add(QString file, QString studentId)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<StudentAttachment> added;
    std::optional<QString> failure;
    try {
        added = co_await m_context.students->noteStore().addAttachment(file, studentId);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    if (failure) {
        m_failure->setMessage(QStringLiteral("Document non ajouté : ") + *failure);
    } else if (added && studentId == m_studentId) {
        m_attachments.prepend(*added);
        refresh();
    }
    Q_EMIT changed();
}

void StudentDocumentsTab::openAttachment(const StudentAttachment& attachment)
{
    // Only a stored file inside the student's documents folder is handed to the desktop.
    if (const std::optional<QString> path = m_context.students->noteStore().attachmentPath(attachment)) {
        m_context.open(*path);
    }
}

// Nothing is removed here: the deletion starts from the callback. It captures a copy of the
// attachment, so a list rebuilt while the question is open leaves it valid.
void StudentDocumentsTab::requestDelete(const StudentAttachment& attachment)
{
    confirmStudentAction(this,
        QStringLiteral("Supprimer \"") + attachment.originalName + QStringLiteral("\" ?"),
        QStringLiteral("Le fichier sera supprimé définitivement."),
        QStringLiteral("Supprimer"),
        QStringLiteral("students.documents.delete-confirm"),
        [this, attachment]() { remove(attachment); });
}

QCoro::Task<> StudentDocumentsTab::remove(StudentAttachment attachment)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<QString> failure;
    try {
        co_await m_context.students->noteStore().deleteAttachment(attachment);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    if (failure) {
        m_failure->setMessage(QStringLiteral("Document non supprimé : ") + *failure);
    } else {
        // Rows are matched by id rather than by position, since the list may have been reloaded or
        // extended during the wait.
        m_attachments.removeIf([&](const StudentAttachment& a) { return a.id == attachment.id; });
        refresh();
    }
    Q_EMIT changed();
}

// Rebuilds the whole list instead of changing single rows. Loading is tested first, so old rows
// kept in m_attachments during a change of student are not shown, and a list not yet read does not
// pass for a student without documents.
void StudentDocumentsTab::refresh()
{
    if (m_loading) {
        m_stack->setCurrentWidget(m_loadingPage);
        return;
    }
    if (m_attachments.isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(0);
    for (const StudentAttachment& attachment : m_attachments) {
        column->addWidget(attachmentRow(attachment, body));
    }
    column->addStretch(1);
    // QScrollArea takes ownership of the new body and deletes the previous one with its rows and
    // connections, so no pointer to a row may be kept across a refresh.
    m_list->setWidget(body);
    m_stack->setCurrentWidget(m_list);
}

QWidget* StudentDocumentsTab::attachmentRow(const StudentAttachment& attachment, QWidget* parent)
{
    auto* row = TestId::set(new QWidget(parent), { QStringLiteral("students.documents.row"), attachment.id });
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(12);
    const StudentRecordStyle::Mark mark = StudentRecordStyle::fileIcon(attachment.originalName, palette());
    auto* icon = TestId::set(new QLabel(row), { QStringLiteral("students.documents.icon"), attachment.id });
    icon->setPixmap(Icons::drawn(mark.symbol, mark.colour).pixmap(22, 22));
    // A pixmap cannot tell which icon it shows, so the symbol's name is kept as a property that
    // can be read back.
    icon->setProperty("symbol", mark.symbol);
    icon->setFixedWidth(28);
    icon->setAlignment(Qt::AlignCenter);
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = TestId::set(
        new OneLineLabel(attachment.originalName, row), { QStringLiteral("students.documents.name"), attachment.id });
    // With its width hint ignored the name could shrink to nothing; 40 pixels keep its start
    // visible.
    name->setMinimumWidth(40);
    texts->addWidget(name);
    auto* added = new QLabel(
        QStringLiteral("Ajouté le ") + Dates::formattedDate(attachment.createdAt, Dates::Style::Medium), row);
    added->setTextFormat(Qt::PlainText);
    QFont caption = added->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    added->setFont(caption);
    QPalette secondary = added->palette();
    secondary.setColor(QPalette::WindowText, Colours::secondary(palette()));
    secondary.setColor(QPalette::Text, secondary.color(QPalette::WindowText));
    added->setPalette(secondary);
    texts->addWidget(added);
    line->addLayout(texts, 1);
    auto* open = TestId::set(new QToolButton(row), { QStringLiteral("students.documents.open"), attachment.id });
    open->setIcon(Icons::icon(QStringLiteral("arrow.up.right.square")));
    open->setAutoRaise(true);
    open->setToolTip(QStringLiteral("Ouvrir le document"));
    ClickableCursor::apply(open);
    // The lambda keeps its own copy of the attachment, because the reference points into
    // m_attachments, which can change while the row is on screen.
    connect(open, &QToolButton::clicked, this, [this, attachment]() { openAttachment(attachment); });
    line->addWidget(open);
    auto* remove = TestId::set(new QToolButton(row), { QStringLiteral("students.documents.delete"), attachment.id });
    remove->setIcon(Icons::drawn(QStringLiteral("trash"), Colours::secondary(palette())));
    remove->setAutoRaise(true);
    remove->setToolTip(QStringLiteral("Supprimer le document"));
    ClickableCursor::apply(remove);
    connect(remove, &QToolButton::clicked, this, [this, attachment]() { requestDelete(attachment); });
    line->addWidget(remove);
    return row;
}
