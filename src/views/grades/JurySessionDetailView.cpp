/*
 * Shows one jury session and lets those allowed type a global score for each student. reload()
 * fetches the students, then their scores, into m_model, which the list draws and edits through
 * two delegates. Keystrokes go straight to the model, whose signals drive the statistics bar and
 * the saving. refreshHeader() follows the store and the access rights, while the students are
 * loaded at the first show and again when the session or the shown options change. Saving and
 * deleting are coroutines that may outlive the page, so they watch it through a QPointer.
 */
#include "views/grades/JurySessionDetailView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "models/common/TextRules.h"
#include "models/programme/OptionFilter.h"
#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/grades/GradesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "views/grades/JurySessionFormView.h"
#include "views/grades/JuryStudentModel.h"
#include "views/grades/SheetWrites.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/AdminOnlyNote.h"
#include "views/widgets/Dates.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/TestId.h"

namespace {

// Passed to the access check together with the session id; see editingAllowed().
const QString juryTable = QStringLiteral("jury_sessions");

// The score cell's field: each keystroke updates the page's text; leaving the field
// (focus, Tab, Return) commits it, which saves it. Escape puts back the stored score
// (a refused text left in the cell included) and saves nothing.
class ScoreDelegate : public QStyledItemDelegate
{
public:
    // `onLeave` gets the student and +1 (Return, Tab) or -1 (Shift+Tab).
    ScoreDelegate(JuryStudentModel* model, std::function<void(const QString&, int)> onLeave, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_onLeave(std::move(onLeave))
    {
    }

    // The field is tied to a student id, not to a row: the id goes into its object name, where
    // eventFilter() finds it again, and into the lambda that sends each keystroke to the model.
    // The field is also the connection's context, so the link ends with it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const QString id = index.data(JuryStudentModel::IdRole).toString();
        auto* field = TestId::set(new QLineEdit(parent), { QStringLiteral("juries.detail.score"), id });
        field->setPlaceholderText(QStringLiteral("—"));
        field->setAlignment(Qt::AlignRight);
        JuryStudentModel* model = m_model;
        QObject::connect(
            field, &QLineEdit::textEdited, field, [model, id](const QString& text) { model->setTyped(id, text); });
        return field;
    }

    // An editable score is drawn as a field, so that the user sees where to type.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(JuryStudentModel::IsHeaderRole).toBool()) {
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // In a cell 64 wide and 42 high this leaves a box of 56 by 26; the digits keep another 4
        // pixels from its left and right edges.
        const QRectF field = QRectF(option.rect).adjusted(4, 8, -4, -8);
        // A score that cannot be edited gets no box, just its digits.
        if (index.flags() & Qt::ItemIsEditable) {
            painter->setPen(option.palette.mid().color());
            painter->setBrush(option.palette.base());
            painter->drawRoundedRect(field, 4, 4);
        }
        QFont digits = option.font;
        digits.setStyleHint(QFont::Monospace);
        digits.setFixedPitch(true);
        painter->setFont(digits);
        painter->setPen(option.palette.text().color());
        painter->drawText(field.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, index.data().toString());
        painter->restore();
    }

    // setText() does not emit textEdited, so filling the field is not taken for typing and does
    // not write back to the model.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
    }

protected:
    // Handles Return, Tab, Shift+Tab and Escape before the base class, whose own Tab handling
    // would move to the view's next item; here the page picks the next field from its order of
    // students. Other events, loss of focus included, go to the base class, which commits and
    // closes the field.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QLineEdit*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const int step = key == Qt::Key_Backtab                                     ? -1
                : (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) ? 1
                                                                                        : 0;
            if (key == Qt::Key_Escape) {
                // The edit is cancelled: the stored score comes back and nothing is saved.
                const QString id = editor->objectName().section(QLatin1Char('.'), 3);
                // Keystrokes have already changed the model's text, so closing the field alone
                // would not undo them.
                m_model->setTyped(id, m_model->storedText(id));
                // No commitData goes out before this, which is what keeps Escape from saving.
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                return true;
            }
            if (step != 0) {
                // The object name reads like "juries.detail.score.s1": everything from section 3
                // on is the student id, even if the id contains dots itself.
                const QString id = editor->objectName().section(QLatin1Char('.'), 3);
                // The order matters: the text is read from the field while it is still open, then
                // the field closes, and only then does the page look for the next one.
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                m_onLeave(id, step);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    JuryStudentModel* m_model;
    std::function<void(const QString&, int)> m_onLeave;
};

// A student's row: the avatar and the display name; a class-group header row in
// small semibold secondary text.
class NameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The two heights differ, which is why the list cannot use uniform row heights; 42 leaves room
    // for the avatar of 34 pixels.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool header = index.data(JuryStudentModel::IsHeaderRole).toBool();
        return { option.rect.width(), header ? 28 : 42 };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect rect = option.rect;
        // This branch returns early, so it has to restore the painter itself.
        if (index.data(JuryStudentModel::IsHeaderRole).toBool()) {
            QFont font = option.font;
            font.setPointSizeF(font.pointSizeF() * 0.85);
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(Colours::secondary(option.palette));
            painter->drawText(rect.adjusted(12, 6, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
            painter->restore();
            return;
        }
        const QColor accent = option.palette.highlight().color();
        // In a row starting at 0, 0 and 42 high the centre is at y = 20, so the avatar covers x 12
        // to 46 and y 3 to 37.
        const QRectF avatar(rect.left() + 12, rect.center().y() - 17, 34, 34);
        PersonAvatarView::paint(painter,
            avatar,
            index.data(JuryStudentModel::InitialsRole).toString(),
            Colours::withOpacity(accent, 0.2),
            accent,
            std::nullopt,
            option.palette.mid().color());
        QFont font = option.font;
        font.setWeight(QFont::Medium);
        painter->setFont(font);
        painter->setPen(option.palette.text().color());
        // In a cell 300 wide starting at 0, the avatar ends at 46, so the name starts at 58 and
        // has 241 pixels; a longer one is cut with an ellipsis.
        const QRect text(int(avatar.right()) + 12, rect.top(), rect.right() - int(avatar.right()) - 12, rect.height());
        painter->drawText(text,
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }
};

// A rounded label with the colour as text and a faint tint of it behind. The background is written
// as HexArgb because the plain colour name would drop the alpha value and fill the label with the
// full colour.
QLabel* badge(const QString& text, const QColor& colour, const QString& testId, QWidget* parent)
{
    auto* label = TestId::set(new QLabel(text, parent), testId);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 6px; "
                                        "font-weight: 500; }")
                             .arg(colour.name(), Colours::withOpacity(colour, 0.15).name(QColor::HexArgb)));
    return label;
}

// Writes one score and tells the model once it is stored. Ids and texts are taken by value because
// the coroutine goes on after its caller has returned. The page and the model are tested again
// after the write, while `store` is a plain pointer and has to outlive it.
QCoro::Task<> saveScore(QPointer<JurySessionDetailView> page,
    QPointer<JuryStudentModel> model,
    GradesViewModel* store,
    FailureAlert* failure,
    QString sessionId,
    QString studentId,
    QString typed,
    double score)
{
    // The page may be gone when the write ends (another session or section shown): the
    // failure is then said over the window the score was typed in.
    const QPointer<QWidget> window(page ? page->window() : nullptr);
    try {
        co_await store->grading().upsertGlobalJuryGrade(sessionId, studentId, score, std::nullopt);
        // Reached only when the write succeeded, so a refused score does not become the one that
        // Escape restores.
        if (page && model) {
            model->setStored(studentId, typed); // what Escape puts back from now on
        }
    } catch (const std::exception& error) {
        const QString text = QStringLiteral("Note de jury non enregistrée : ") + AppError::messageOf(error);
        // The alert is a child of the page, so it may be touched only while the page exists.
        if (page) {
            failure->report(text);
        } else {
            SheetWrites::reportElsewhere(window, text);
        }
    }
}

// Deletes the session and then calls `onDeleted`, which runs only after success and while the page
// still exists. The session is a copy, so it stays valid when the store drops its own.
QCoro::Task<> deleteSession(QPointer<JurySessionDetailView> page,
    GradesViewModel* store,
    FailureAlert* failure,
    JurySession session,
    std::function<void()> onDeleted)
{
    try {
        co_await store->deleteJurySession(session);
    } catch (const std::exception& error) {
        if (page) {
            failure->report(QStringLiteral("Jury non supprimé : ") + AppError::messageOf(error));
        }
        co_return;
    }
    if (page && onDeleted) {
        onDeleted();
    }
}

} // namespace

// Builds the widgets, connects the signals, then fills the header and the statistics. The students
// are not loaded here but by the first showEvent().
JurySessionDetailView::JurySessionDetailView(GradesViewModel& store,
    const ActiveOptions& options,
    const YearService& years,
    const QString& jurySessionId,
    std::function<void()> onDeleted,
    std::function<void(const QString&)> navigateToStudent,
    QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_options(options)
    , m_years(years)
    , m_sessionId(jurySessionId)
    , m_onDeleted(std::move(onDeleted))
    , m_navigateToStudent(std::move(navigateToStudent))
{
    setObjectName(QStringLiteral("juries.detail"));
    m_failure = new FailureAlert(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    auto* notFound = TestId::set(new EmptyState(QStringLiteral("rosette"),
                                     QStringLiteral("Jury introuvable"),
                                     QStringLiteral("Cette séance de jury n'existe plus.")),
        QStringLiteral("juries.detail.not-found"));
    // Position 0 of m_pages, with the content added later at position 1: refreshHeader() chooses
    // by these numbers, so the order of the two calls has to stay.
    m_pages->addWidget(notFound);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget(content);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 14, 20, 14);
    auto* tile = new QLabel(header);
    tile->setFixedSize(64, 64);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(Icons::drawn(QStringLiteral("rosette"), Qt::white).pixmap(24, 24));
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;")
            .arg(Colours::withOpacity(Colours::named(Colours::Named::Orange), 0.8).name(QColor::HexArgb)));
    headerRow->addWidget(tile);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    m_title = TestId::set(new QLabel(header), QStringLiteral("juries.detail.title"));
    // The session name is shown letter for letter, even when it looks like rich text.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    titles->addWidget(m_title);
    auto* facts = new QHBoxLayout();
    facts->setSpacing(8);
    m_period = TestId::set(new QLabel(header), QStringLiteral("juries.detail.period"));
    m_period->setTextFormat(Qt::PlainText);
    m_period->setStyleSheet(QStringLiteral("QLabel { border: 0.5px solid palette(mid); border-radius: 8px; padding: "
                                           "1px 6px; background: palette(button); font-weight: 500; }"));
    facts->addWidget(m_period);
    m_date = TestId::set(new QLabel(header), QStringLiteral("juries.detail.date"));
    m_date->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
    facts->addWidget(m_date);
    // Created empty; refreshHeader() sets the text once the session is known.
    m_type = badge(QString(), Colours::named(Colours::Named::Orange), QStringLiteral("juries.detail.type"), header);
    facts->addWidget(m_type);
    facts->addStretch(1);
    titles->addLayout(facts);
    headerRow->addLayout(titles, 1);

    // Both buttons sit in one container so that refreshHeader() can hide them together and show
    // the admin-only note in their place.
    m_buttons = new QWidget(header);
    auto* buttons = new QVBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    auto* edit = TestId::set(new HoverRevealButton(QStringLiteral("Modifier"), QStringLiteral("pencil"), m_buttons),
        QStringLiteral("juries.detail.edit"));
    edit->setToolTip(QStringLiteral("Modifier le jury"));
    buttons->addWidget(edit, 0, Qt::AlignRight);
    auto* remove = TestId::set(new HoverRevealButton(QStringLiteral("Supprimer"), QStringLiteral("trash"), m_buttons),
        QStringLiteral("juries.detail.delete"));
    remove->setToolTip(QStringLiteral("Supprimer le jury"));
    remove->setHoverTint(Colours::Named::Red);
    buttons->addWidget(remove, 0, Qt::AlignRight);
    headerRow->addWidget(m_buttons);
    m_adminOnly = TestId::set(new AdminOnlyNote(header), QStringLiteral("juries.detail.admin-only"));
    headerRow->addWidget(m_adminOnly);
    connect(edit, &QAbstractButton::clicked, this, &JurySessionDetailView::openEdit);
    connect(remove, &QAbstractButton::clicked, this, &JurySessionDetailView::confirmDelete);
    column->addWidget(header);

    auto* line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);

    // Statistics bar.
    auto* stats = new QWidget(content);
    stats->setAutoFillBackground(true);
    stats->setBackgroundRole(QPalette::Button);
    auto* statsRow = new QHBoxLayout(stats);
    statsRow->setContentsMargins(20, 10, 20, 10);
    m_average = TestId::set(new QLabel(stats), QStringLiteral("juries.detail.stat-average"));
    m_average->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::named(Colours::Named::Orange).name()));
    // Fixed width policies keep the two figures at their natural width and leave the rest of the
    // bar to the linked courses.
    m_average->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    statsRow->addWidget(m_average);
    m_graded = TestId::set(new QLabel(stats), QStringLiteral("juries.detail.stat-graded"));
    m_graded->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
    m_graded->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    statsRow->addWidget(m_graded);
    statsRow->addSpacing(8);
    m_linked = TestId::set(new QLabel(stats), QStringLiteral("juries.detail.linked-courses"));
    m_linked->setTextFormat(Qt::PlainText);
    // Every linked course stays readable, on as many lines as it takes over the width the
    // figures leave (its own guess at a line width ignored: it folded into a narrow column).
    m_linked->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    m_linked->setWordWrap(true); // which asks for the height at the width given
    m_linked->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_linked->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
    m_linked->setToolTip(QStringLiteral("Ces cours ont une évaluation formelle liée à ce jury. Les notes de cours sont "
                                        "saisies dans chaque évaluation."));
    statsRow->addWidget(m_linked, 1);
    column->addWidget(stats);

    // The students.
    m_listPages = new QStackedWidget(content);
    auto* empty = TestId::set(
        new QLabel(QStringLiteral("Aucun étudiant inscrit pour cette année.")), QStringLiteral("juries.detail.empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
    // Position 0 is the empty text and position 1 the list; the modelReset handler below relies on
    // that order.
    m_listPages->addWidget(empty);
    m_model = new JuryStudentModel(this);
    m_list = TestId::set(new QTreeView(), QStringLiteral("juries.detail.list"));
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setHeaderHidden(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // These triggers include a change of the current cell, which focusScore() uses to open a
    // field. Cells the model does not flag as editable stay closed.
    m_list->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // A view does not own its item delegates, so the list is made their parent to have them
    // destroyed with it.
    m_list->setItemDelegateForColumn(JuryStudentModel::ScoreColumn,
        new ScoreDelegate(
            m_model, [this](const QString& id, int step) { onFieldLeft(id, step); }, m_list));
    m_list->setItemDelegateForColumn(JuryStudentModel::NameColumn, new NameDelegate(m_list));
    m_list->setUniformRowHeights(false);
    m_list->setFrameShape(QFrame::NoFrame);
    // Only the name column stretches: the others take 64 + 44 = 108 pixels, so a viewport 600 wide
    // leaves 492 for the names.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(JuryStudentModel::NameColumn, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(JuryStudentModel::ScoreColumn, QHeaderView::Fixed);
    m_list->header()->setSectionResizeMode(JuryStudentModel::MaxColumn, QHeaderView::Fixed);
    m_list->header()->resizeSection(JuryStudentModel::ScoreColumn, 64);
    m_list->header()->resizeSection(JuryStudentModel::MaxColumn, 44);
    m_listPages->addWidget(m_list);
    column->addWidget(m_listPages, 1);
    m_pages->addWidget(content);

    connect(m_model, &JuryStudentModel::scoreCommitted, this, &JurySessionDetailView::onScoreCommitted);
    connect(m_model, &JuryStudentModel::scoresChanged, this, &JurySessionDetailView::refreshStatistics);
    // A reset clears the view's spanned rows, so they are set again each time and the class-group
    // headers run across all columns. The connection is made after setModel(), so the view's own
    // reset handling comes first and does not wipe the new spans.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this]() {
        m_listPages->setCurrentIndex(m_model->students().isEmpty() ? 0 : 1);
        for (int row = 0; row < m_model->rowCount(); ++row) {
            m_list->setFirstColumnSpanned(
                row, {}, m_model->index(row, 0).data(JuryStudentModel::IsHeaderRole).toBool());
        }
    });
    connect(m_list, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (m_navigateToStudent && index.column() == JuryStudentModel::NameColumn) {
            const QString id = index.data(JuryStudentModel::IdRole).toString();
            // Rows without a student id lead nowhere.
            if (!id.isEmpty()) {
                m_navigateToStudent(id);
            }
        }
    });
    // Each of these signals can change something the header shows: the session itself, its period
    // name, its linked courses or the user's rights. None of them reloads the students.
    connect(&m_store, &GradesViewModel::jurySessionsChanged, this, &JurySessionDetailView::refreshHeader);
    connect(&m_store, &GradesViewModel::periodsChanged, this, &JurySessionDetailView::refreshHeader);
    connect(&m_store, &GradesViewModel::evaluationsChanged, this, &JurySessionDetailView::refreshHeader);
    connect(&m_store, &GradesViewModel::coursesChanged, this, &JurySessionDetailView::refreshHeader);
    connect(&m_store.access(), &EditAccess::contextChanged, this, &JurySessionDetailView::refreshHeader);
    connect(&m_store.access(), &EditAccess::snapshotChanged, this, &JurySessionDetailView::refreshHeader);
    // Goes through the key comparison, so a signal that leaves the same option numbers does not
    // fetch anything.
    connect(&m_options, &ActiveOptions::branchesChanged, this, &JurySessionDetailView::reloadIfKeyChanged);
    // The signals report only later changes, so the first state is filled in by hand.
    refreshHeader();
    refreshStatistics();
}

// Switches the page to another session; the same id does nothing. The header changes at once,
// while the students are fetched here only if the page has loaded before, otherwise by its first
// show.
void JurySessionDetailView::setJurySessionId(const QString& jurySessionId)
{
    if (m_sessionId == jurySessionId) {
        return;
    }
    m_sessionId = jurySessionId;
    refreshHeader();
    reloadIfKeyChanged();
}

// Looks the session up in the store at each call instead of keeping a copy, so a changed name or a
// deletion is seen the next time. Empty means that the store no longer lists it.
std::optional<JurySession> JurySessionDetailView::session() const
{
    for (const JurySession& session : m_store.jurySessions()) {
        if (session.id == m_sessionId) {
            return session;
        }
    }
    return std::nullopt;
}

// Asked anew at each use, before a save and after the delete question too, because the rights can
// change while the page is open.
bool JurySessionDetailView::editingAllowed() const
{
    return m_store.access().canEditShared(juryTable, m_sessionId);
}

// Describes what the loaded students depend on. The order of the branches does not matter, since
// JuryScores::loadKey() sorts their numbers.
QString JurySessionDetailView::loadKey() const
{
    QList<int> numbers;
    for (const Branch& branch : m_options.branches()) {
        numbers.append(branch.number);
    }
    return JuryScores::loadKey(m_sessionId, numbers);
}

void JurySessionDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing the page again later does not reload it, so returning to it keeps the loaded
    // students and the typed texts.
    if (!m_loadedOnce) {
        reload();
    }
}

void JurySessionDetailView::hideEvent(QHideEvent* event)
{
    // A field being typed in is left when the page goes: its score is saved.
    if (QWidget* focused = focusWidget(); focused && isAncestorOf(focused)) {
        // Done before the base call: the loss of focus reaches the score delegate, which commits
        // the text in the field.
        focused->clearFocus();
    }
    QWidget::hideEvent(event);
}

void JurySessionDetailView::reloadIfKeyChanged()
{
    // Before the first show there is nothing to replace, and showEvent() will load with the
    // options valid by then.
    if (m_loadedOnce && loadKey() != m_loadedKey) {
        reload();
    }
}

// Fetches the students, then their scores, and puts both into the model in one step. The ticket is
// tested after each co_await: if the options change while the students are on their way, a second
// reload() starts and the first one stops there instead of putting its older result over the newer
// one.
QCoro::Task<> JurySessionDetailView::reload()
{
    const LoadGuard::Ticket ticket = m_loads.begin(this);
    // Both members are set before the first suspension, so a change arriving during the load is
    // compared with the key being loaded, and a second show does not start another load.
    m_loadedOnce = true;
    m_loadedKey = loadKey();
    const std::optional<JurySession> found = session();
    if (!found) {
        // Without a session the list is emptied, so no students of an earlier load remain.
        m_model->setContent({}, {});
        co_return;
    }
    QSet<int> numbers;
    for (const Branch& branch : m_options.branches()) {
        numbers.insert(branch.number);
    }
    // Copied before the first suspension, so the second request names the session the first one
    // was made for.
    const QString sessionId = m_sessionId;
    GradesViewModel* store = &m_store;
    const QList<Student> students = co_await store->grading().studentsForJurySession(*found, OptionFilter(numbers));
    if (!ticket.isCurrent()) {
        co_return;
    }
    const QList<JuryGrade> grades = co_await store->grading().globalJuryGradesForSession(sessionId);
    if (!ticket.isCurrent()) {
        co_return;
    }
    QHash<QString, QString> scores;
    for (const JuryGrade& grade : grades) {
        // A student without a stored grade gets no entry; if one student had two grades, the later
        // in the list would win.
        scores.insert(grade.studentId, JuryScores::text(grade.score));
    }
    m_model->setContent(students, scores);
    // The rights are asked for again, as they may have changed while the load was running.
    m_model->setEditable(editingAllowed());
}

// Brings everything but the students and figures up to date: the page shown, the window title, the
// rights and the session's facts. The rights come before the early return, so buttons and model
// follow them even when the session is not found.
void JurySessionDetailView::refreshHeader()
{
    const std::optional<JurySession> found = session();
    m_pages->setCurrentIndex(found ? 1 : 0);
    setWindowTitle(found ? found->name : QStringLiteral("Jury"));
    const bool allowed = editingAllowed();
    m_buttons->setVisible(allowed);
    m_adminOnly->setVisible(!allowed);
    m_model->setEditable(allowed);
    if (!found) {
        return;
    }
    m_title->setText(found->name);
    QString periodName;
    for (const AcademicPeriod& period : m_store.periods()) {
        if (period.id == found->periodId) {
            periodName = period.name;
            break;
        }
    }
    m_period->setText(periodName);
    // A period id that matches none of the store's periods leaves the name empty, and the label is
    // hidden.
    m_period->setVisible(!periodName.isEmpty());
    m_date->setText(Dates::formattedDate(found->date, Dates::Style::Long));
    m_type->setText(label(found->type));
    QStringList codes;
    for (const Course& course : m_store.coursesInJury(m_sessionId)) {
        codes.append(course.code);
    }
    // Codes A1 and B2 give "Cours liés : A1 · B2"; without any course the line is hidden.
    m_linked->setText(QStringLiteral("Cours liés : ") + codes.join(QStringLiteral(" · ")));
    m_linked->setVisible(!codes.isEmpty());
}

// Counts the texts in the model, saved or not, so the figures move with each keystroke. With "10",
// "15" and "x" among 30 students the average reads 12.50 and the count 2 / 30; with no readable
// score the average is hidden.
void JurySessionDetailView::refreshStatistics()
{
    const JuryScores::Statistics stats = JuryScores::statistics(m_model->students(), m_model->scores());
    m_average->setVisible(stats.average.has_value());
    if (stats.average) {
        m_average->setText(JuryScores::averageText(*stats.average));
    }
    m_graded->setText(JuryScores::gradedText(stats.graded, int(m_model->students().size())));
}

// Saves a committed score if the user may edit and the text holds a number. An emptied or
// unreadable field returns early and leaves the stored score as it is. Spaces around the number
// are removed first, so " 12 " is saved as 12.
void JurySessionDetailView::onScoreCommitted(const QString& studentId)
{
    const QString text = TextRules::trimHorizontal(m_model->scores().value(studentId));
    if (!editingAllowed() || text.isEmpty()) {
        return;
    }
    const std::optional<double> score = JuryScores::readTyped(text);
    if (!score) {
        return;
    }
    // The task is not awaited: the slot returns while the write goes on, and the outcome is
    // handled inside saveScore(). The trimmed text goes along to become the stored text.
    saveScore(this, m_model, &m_store, m_failure, m_sessionId, studentId, text, *score);
}

// Moves from one score field to a neighbour by position in order(), not by table row. With s1, s2,
// s3, leaving s2 by +1 leads to s3; leaving s3 by +1 gives position 3, past the end, and the list
// itself takes the focus. A student no longer in the order ends the same way.
void JurySessionDetailView::onFieldLeft(const QString& studentId, int step)
{
    const QStringList order = m_model->order();
    const qsizetype at = order.indexOf(studentId);
    if (at < 0 || at + step < 0 || at + step >= order.size()) {
        m_list->setFocus(); // past the last field: the focus leaves the scores
        return;
    }
    // Kept as an id, so that a model reset before the next turn cannot lead to the wrong row;
    // focusScore() gives up if the student is gone.
    const QString next = order.at(at + step);
    // On the next turn, once the closed field has gone.
    QTimer::singleShot(0, this, [this, next]() { focusScore(next); });
}

void JurySessionDetailView::focusScore(const QString& studentId)
{
    const int row = m_model->rowOf(studentId);
    if (row < 0) {
        return;
    }
    const QModelIndex index = m_model->index(row, JuryStudentModel::ScoreColumn);
    m_list->setCurrentIndex(index); // opens the field (edit trigger)
    // If the cell was already the current one, setCurrentIndex() changes nothing and opens no
    // field, so it is opened here. The test also avoids a second edit() on a field already open.
    if (!m_list->indexWidget(index)) {
        m_list->edit(index);
    }
    // A cell that cannot be edited has no field to focus; its row is still scrolled into view.
    if (QWidget* field = m_list->indexWidget(index)) {
        field->setFocus();
    }
    m_list->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void JurySessionDetailView::openEdit()
{
    // Looked up at the click, so a session that has disappeared from the store opens no form.
    if (const std::optional<JurySession> found = session()) {
        JurySessionFormView::open(m_store, m_years, found, this);
    }
}

// Asks before deleting. The answer arrives later through the callback, which acts on the
// destructive button alone.
void JurySessionDetailView::confirmDelete()
{
    const std::optional<JurySession> found = session();
    if (!found) {
        return;
    }
    MessageBoxes::Request request;
    request.title = QStringLiteral("Supprimer « ") + found->name + QStringLiteral(" » ?");
    request.message = QStringLiteral("Toutes les notes de jury de cette séance seront supprimées.");
    request.buttons = {
        { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole },
    };
    // The callback keeps its own copy, so the session deleted is the one named in the question
    // even if the page has moved to another in the meantime.
    const JurySession shown = *found;
    QMessageBox* box = MessageBoxes::open(this, request, [this, shown](QMessageBox::ButtonRole role) {
        // The right to edit is checked again here, as it may have been withdrawn while the
        // question was open.
        if (role != QMessageBox::DestructiveRole || !editingAllowed()) {
            return;
        }
        deleteSession(this, &m_store, m_failure, shown, m_onDeleted);
    });
    if (box) {
        for (QAbstractButton* button : box->buttons()) {
            // The role tells the two buttons apart, so the object names do not depend on the
            // button texts or their order.
            const bool confirm = box->buttonRole(button) == QMessageBox::DestructiveRole;
            button->setObjectName(confirm ? QStringLiteral("juries.detail.delete-confirm.confirm")
                                          : QStringLiteral("juries.detail.delete-confirm.cancel"));
        }
    }
}
