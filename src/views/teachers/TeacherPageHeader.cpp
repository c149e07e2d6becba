/*
 * Shows one teacher at the top of a page and turns clicks, menu choices and dropped images into
 * writes on the teachers store. The widgets are built once; setTeacher then fills them and hides
 * what the rights or the teacher's state rule out, so setTeacherId must come before it. Button
 * handlers look the teacher up in the store when they fire. Editing and marking inactive go to
 * sheets, while portrait changes, deletion and reactivation end in runAction, a coroutine that may
 * outlive the widget and therefore asks its ticket before touching members.
 */
#include "views/teachers/TeacherPageHeader.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/teachers/TeachersViewModel.h"
#include "views/style/Colours.h"
#include "views/teachers/TeacherSheets.h"
#include "views/widgets/AdminOnlyNote.h"
#include "views/widgets/Dates.h"
#include "views/widgets/DroppedImage.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FileDialogs.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/PortraitFile.h"
#include "views/widgets/TestId.h"
#include "views/widgets/TextFit.h"

namespace {

// Passed as a plain int, since the class declares `int kind` and this enum is local to the file.
// Both store kinds make the same store call; they differ in that the file of a dropped image is
// deleted afterwards, while a file picked in the chooser is left alone.
enum ActionKind {
    StorePhoto,
    StoreDroppedPhoto,
    RemovePhoto,
    Delete,
    Reactivate,
};

// followWidth reckons with the wide size even while the narrow one is shown, so the switching
// width is the same in both directions and the layout can't flip back and forth.
constexpr int widePortrait = 80;
constexpr int narrowPortrait = 48;

// The width of the widest shown item of a column of actions, whatever its direction.
int columnWidth(const QLayout& layout)
{
    // The layout's own size hint would add the buttons up once they stand in a row, so the widest
    // is sought item by item. Hidden widgets count as empty: with shown items of 90 and 130 and a
    // hidden one of 200, the result is 130. Nothing shown gives 0.
    int widest = 0;
    for (int i = 0; i < layout.count(); ++i) {
        if (QLayoutItem* item = layout.itemAt(i); item && !item->isEmpty()) {
            widest = std::max(widest, item->sizeHint().width());
        }
    }
    return widest;
}

} // namespace

TeacherPageHeader::TeacherPageHeader(TeachersViewModel& store,
    EditAccess& access,
    Settings& settings,
    FailureAlert* failure,
    std::function<void()> onDeleted,
    QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_access(access)
    , m_settings(settings)
    , m_failure(failure)
    , m_onDeleted(std::move(onDeleted))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 6, 20, 16);
    outer->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    outer->addLayout(header);
    m_row = header;
    // Stays empty until placeParts moves the actions and the note here.
    m_below = new QHBoxLayout;
    m_below->setSpacing(8);
    outer->addLayout(m_below);
    m_avatar = new PersonAvatarView(this);
    m_avatar->setAvatarSize(widePortrait);
    m_avatar->setColors(Colours::withOpacity(Colours::named(Colours::Named::Mint), 0.8), Qt::white);
    m_avatar->setAcceptDrops(true);
    // Clicks, menu requests and drops on the portrait reach eventFilter before the avatar handles
    // them itself.
    m_avatar->installEventFilter(this);
    TestId::set(m_avatar, QStringLiteral("teachers.detail.avatar"));
    header->addWidget(m_avatar);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_name = new QLabel(this);
    // With plain text, a character such as `<` in a name is shown as typed instead of being read
    // as rich text.
    m_name->setTextFormat(Qt::PlainText);
    QFont nameFont = m_name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.5);
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    m_name->setWordWrap(true);
    TestId::set(m_name, QStringLiteral("teachers.detail.name"));
    texts->addWidget(m_name);
    m_email = new QLabel(this);
    m_email->setTextFormat(Qt::PlainText);
    m_email->setStyleSheet(QStringLiteral("color: palette(link);"));
    m_email->setWordWrap(true);
    TestId::set(m_email, QStringLiteral("teachers.detail.email"));
    texts->addWidget(m_email);
    m_inactive = new QWidget(this);
    auto* inactiveRow = new QHBoxLayout(m_inactive);
    inactiveRow->setContentsMargins(0, 0, 0, 0);
    inactiveRow->setSpacing(6);
    auto* inactiveBadge = new QLabel(QStringLiteral("Inactif"), m_inactive);
    inactiveBadge->setStyleSheet(QStringLiteral(
        "color: palette(placeholder-text); background: rgba(128,128,128,38); border-radius: 7px; padding: 2px 6px;"));
    inactiveRow->addWidget(inactiveBadge);
    m_inactiveText = new QLabel(m_inactive);
    m_inactiveText->setWordWrap(true);
    m_inactiveText->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    inactiveRow->addWidget(m_inactiveText);
    inactiveRow->addStretch();
    TestId::set(m_inactive, QStringLiteral("teachers.detail.inactive"));
    texts->addWidget(m_inactive);
    header->addLayout(texts, 1);

    // One container for the buttons, so that setTeacher can hide them together and placeParts can
    // move them and turn their direction in one step.
    m_actions = new QWidget(this);
    auto* actions = new QVBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    m_edit = new HoverRevealButton(QStringLiteral("Modifier"), QStringLiteral("pencil"), m_actions);
    m_edit->setToolTip(QStringLiteral("Modifier l'enseignant"));
    TestId::set(m_edit, QStringLiteral("teachers.detail.edit"));
    // Asks the store at the click, so the sheet opens on the current record; nothing happens if
    // the store no longer has the teacher.
    connect(m_edit, &QAbstractButton::clicked, this, [this]() {
        if (const auto t = teacher()) {
            TeacherSheets::openForm(this, *t, m_store, m_access, m_settings);
        }
    });
    actions->addWidget(m_edit, 0, Qt::AlignRight);
    m_reactivate = new QPushButton(QStringLiteral("Réactiver"), m_actions);
    m_reactivate->setFlat(true);
    FlatButtonFocus::apply(m_reactivate);
    m_reactivate->setToolTip(QStringLiteral("Ne rétablit ni les notes privées, ni les cours terminés, ni le compte"));
    TestId::set(m_reactivate, QStringLiteral("teachers.detail.reactivate"));
    connect(m_reactivate, &QPushButton::clicked, this, &TeacherPageHeader::reactivate);
    actions->addWidget(m_reactivate, 0, Qt::AlignRight);
    m_markInactive = new QPushButton(QStringLiteral("Marquer inactif"), m_actions);
    m_markInactive->setFlat(true);
    FlatButtonFocus::apply(m_markInactive);
    m_markInactive->setToolTip(QStringLiteral("Garde l'historique ; termine ses cours et le retire des sélecteurs"));
    TestId::set(m_markInactive, QStringLiteral("teachers.detail.mark-inactive"));
    connect(m_markInactive, &QPushButton::clicked, this, [this]() {
        if (const auto t = teacher()) {
            TeacherSheets::openMarkInactive(this, *t, m_store, m_access, m_settings);
        }
    });
    actions->addWidget(m_markInactive, 0, Qt::AlignRight);
    m_delete = new HoverRevealButton(QStringLiteral("Supprimer"), QStringLiteral("trash"), m_actions);
    m_delete->setToolTip(QStringLiteral("Supprimer l'enseignant"));
    // The secondary colour at rest, red while hovered.
    m_delete->setHoverTint(Colours::Named::Red);
    TestId::set(m_delete, QStringLiteral("teachers.detail.delete"));
    connect(m_delete, &QAbstractButton::clicked, this, &TeacherPageHeader::confirmDeletion);
    actions->addWidget(m_delete, 0, Qt::AlignRight);
    header->addWidget(m_actions, 0, Qt::AlignTop);
    m_lock = new AdminOnlyNote(this);
    TestId::set(m_lock, QStringLiteral("teachers.detail.lock"));
    header->addWidget(m_lock, 0, Qt::AlignTop);
}

std::optional<Teacher> TeacherPageHeader::teacher() const
{
    return m_store.teacher(m_teacherId);
}

// The rights are asked for m_teacherId while the texts come from `t`, so both must name the same
// teacher.
void TeacherPageHeader::setTeacher(const Teacher& t, bool deletable)
{
    m_avatar->setInitials(t.initials());
    m_avatar->setStoredPhotoPath(t.photo);
    const bool editable = m_access.canEditShared(QStringLiteral("teachers"), m_teacherId);
    m_avatar->setToolTip(editable ? QStringLiteral("Changer la photo (cliquer ou déposer une image)") : QString());
    m_avatar->setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!editable) {
        // The right lost under the pointer: the avatar no longer offers anything.
        m_avatar->setOverlay(PersonAvatarView::Overlay::None);
    }
    m_name->setText(Teacher::formatDisplayName(t.firstName, t.lastName, std::nullopt, m_settings));
    // The visible text is prepared for wrapping in a narrow column; the accessible name below
    // keeps the address as stored.
    m_email->setText(TextFit::breakableAddress(t.email.value_or(QString())));
    m_email->setAccessibleName(t.email.value_or(QString()));
    m_email->setVisible(t.email && !t.email->isEmpty());
    m_inactive->setVisible(t.isInactive());
    if (t.isInactive()) {
        // isInactive is the guard for dereferencing inactiveSince, so the two must keep agreeing.
        m_inactiveText->setText(
            QStringLiteral("inactif depuis le ") + Dates::formattedDate(*t.inactiveSince, Dates::Style::Short));
    }
    m_actions->setVisible(editable);
    m_lock->setVisible(!editable);
    const std::optional<QString> me = m_access.context().me;
    const std::optional<QString> mine = m_store.currentTeacherId();
    m_reactivate->setVisible(t.isInactive());
    // Offered for an active teacher who can't be deleted and whose id is neither `me` nor `mine`.
    // Either of these may be absent, and an absent one hides nothing: with `me` empty and `mine`
    // equal to t.id the button is hidden, with both empty it is shown.
    m_markInactive->setVisible(!t.isInactive() && !deletable && (!me || *me != t.id) && (!mine || *mine != t.id));
    m_delete->setVisible(deletable);
    // Comes last because the width needed depends on which buttons are shown now.
    followWidth();
}

void TeacherPageHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followWidth();
}

// Beside the texts, the actions leave them room for a name of a usual length; below
// it, they go under the texts in a row and the portrait shrinks.
void TeacherPageHeader::followWidth()
{
    // With margins of 20 on each side, the wide arrangement needs 20 + 80 + 16 + 200 + 16 + side +
    // 20, that is 352 plus the width of the actions or of the note. If the widest button takes
    // 120, the limit is 472: at 471 the header is narrow, at 472 it is wide.
    constexpr int textRoom = 200;
    const QMargins margins = layout()->contentsMargins();
    // isVisibleTo tells whether the actions would show once the header does, so the choice also
    // holds before the header is on screen, when isVisible would be false.
    const QWidget* side = m_actions->isVisibleTo(this) ? m_actions : m_lock;
    const int sideWidth = side == m_actions ? columnWidth(*m_actions->layout()) : m_lock->sizeHint().width();
    const int wide = margins.left() + widePortrait + 16 + textRoom + 16 + sideWidth + margins.right();
    const bool narrow = width() < wide;
    // Widgets are moved only when the state flips, not at each resize. m_narrow starts false,
    // which matches the arrangement the constructor builds.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        placeParts();
    }
}

void TeacherPageHeader::placeParts()
{
    m_avatar->setAvatarSize(m_narrow ? narrowPortrait : widePortrait);
    m_row->setSpacing(m_narrow ? 10 : 16);
    static_cast<QBoxLayout*>(m_actions->layout())
        ->setDirection(m_narrow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (m_narrow) {
        // Both move, though one of them is hidden, so that setTeacher can swap them later without
        // a new arrangement.
        for (QWidget* side : { m_actions, m_lock }) {
            m_row->removeWidget(side);
            m_below->addWidget(side);
        }
        // Takes up the rest of the row and keeps the buttons together at its start.
        m_below->addStretch(1);
    } else {
        // takeAt hands over the layout item, so it must be deleted here. This frees the wrappers
        // and the stretch, not the widgets, which remain children of the header. A stretch left
        // behind would be joined by another at the next narrowing.
        while (QLayoutItem* item = m_below->takeAt(0)) {
            delete item;
        }
        m_row->addWidget(m_actions, 0, Qt::AlignTop);
        m_row->addWidget(m_lock, 0, Qt::AlignTop);
    }
}

// m_lastPhoto starts empty, so a first call without a photo does nothing. Only the path is
// compared, not the image behind it.
void TeacherPageHeader::showPhoto(const std::optional<QString>& photo)
{
    if (m_lastPhoto != photo) {
        m_lastPhoto = photo;
        m_avatar->setStoredPhotoPath(photo);
    }
}

// The right is asked again at each event on the portrait, so losing it stops the gestures at once
// and the avatar gets its events as if no filter were there. With the right, handlePortraitEvent
// picks the gesture, and returning true keeps the event from the avatar.
bool TeacherPageHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_avatar || !m_access.canEditShared(QStringLiteral("teachers"), m_teacherId)) {
        return QWidget::eventFilter(watched, event);
    }
    PersonAvatarView::PortraitGestures gestures;
    gestures.choose = [this]() { selectPortrait(); };
    gestures.menu = [this](const QPoint& at) {
        // popup returns at once, so the menu lives on the heap and deletes itself when closed.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* choose = menu->addAction(QStringLiteral("Choisir une photo…"));
        choose->setObjectName(QStringLiteral("teachers.detail.avatar-choose"));
        connect(choose, &QAction::triggered, this, &TeacherPageHeader::selectPortrait);
        const auto t = teacher();
        if (t && t->photo && !t->photo->isEmpty()) {
            QAction* remove = menu->addAction(QStringLiteral("Supprimer la photo…"));
            remove->setObjectName(QStringLiteral("teachers.detail.avatar-remove"));
            connect(remove, &QAction::triggered, this, &TeacherPageHeader::confirmPhotoRemoval);
        }
        menu->popup(at);
    };
    gestures.receive = [this](const QMimeData* data) {
        // The receiver has to live until imageReady brings the path of the file to store. It is
        // freed in that handler, or straight away when it declines the data. deleteLater is needed
        // in the handler because the receiver is still emitting its signal there.
        auto* receiver = new DroppedImageReceiver(this);
        connect(receiver, &DroppedImageReceiver::imageReady, this, [this, receiver](const QString& path) {
            receiver->deleteLater();
            if (const auto t = teacher()) {
                runAction(StoreDroppedPhoto, *t, path, LoadGuard::watch(this));
            }
        });
        if (receiver->receive(data)) {
            return true;
        }
        receiver->deleteLater();
        return false;
    };
    if (m_avatar->handlePortraitEvent(event, gestures)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TeacherPageHeader::selectPortrait()
{
    FileDialogs::Options options;
    options.title = QStringLiteral("Choisir une photo");
    options.filters = { FileDialogs::Filters::images() };
    // The chooser doesn't block: the choice arrives later through fileSelected, and cancelling
    // emits nothing, so the portrait stays as it is.
    QFileDialog* dialog = FileDialogs::create(this, FileDialogs::Kind::OpenFile, options);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, &TeacherPageHeader::storePortrait);
    dialog->open();
}

// The file is read here first, so a refused one is reported at once and never reaches the store.
// Dropped images take another path, from eventFilter straight to runAction.
void TeacherPageHeader::storePortrait(const QString& file)
{
    if (file.isEmpty()) {
        return;
    }
    if (const std::optional<QString> refusal = PortraitFile::read(file).refusal) {
        m_failure->report(*refusal);
        return;
    }
    if (const auto t = teacher()) {
        runAction(StorePhoto, *t, file, LoadGuard::watch(this));
    }
}

// The promise that nothing else is deleted rests on the `deletable` flag given to setTeacher,
// which decides whether the button shows. This method itself asks only whether the teacher exists.
void TeacherPageHeader::confirmDeletion()
{
    if (const auto t = teacher()) {
        const QString name = Teacher::formatDisplayName(t->firstName, t->lastName, std::nullopt, m_settings);
        confirmThenRun(QStringLiteral("Supprimer « ") + name + QStringLiteral(" » ?"),
            QStringLiteral("Il n'a ni cours, ni notes, ni alertes : rien d'autre n'est supprimé."),
            QStringLiteral("Supprimer"),
            QStringLiteral("teachers.detail.delete-confirm"),
            Delete);
    }
}

void TeacherPageHeader::confirmPhotoRemoval()
{
    askPhotoRemoval(LoadGuard::watch(this));
}

// The same message as on a student's record: whether the removal reaches the server.
QCoro::Task<> TeacherPageHeader::askPhotoRemoval(LoadGuard::Ticket ticket)
{
    // The header may be destroyed while the message is awaited, so the ticket is tested before a
    // member is used again. The teacher is looked up after the wait, as the record may have
    // changed or gone meanwhile.
    TeachersViewModel& store = m_store;
    const QString message = co_await store.portraitRemovalMessage();
    if (!ticket.ownerAlive()) {
        co_return;
    }
    if (const auto t = teacher()) {
        const QString name = Teacher::formatDisplayName(t->firstName, t->lastName, std::nullopt, m_settings);
        confirmThenRun(QStringLiteral("Supprimer la photo de ") + name + QStringLiteral(" ?"),
            message,
            QStringLiteral("Supprimer la photo"),
            QStringLiteral("teachers.detail.remove-photo-confirm"),
            RemovePhoto);
    }
}

// A destructive action on the teacher on display, once confirmed; the rights are
// checked again when the answer comes.
void TeacherPageHeader::confirmThenRun(
    const QString& title, const QString& detail, const QString& button, const QString& stem, int kind)
{
    // Needs a teacher in the store; both callers here test that just before. The copy ties the
    // answer to the teacher named in the question, even if the record changes while the box is
    // open.
    const Teacher shown = *teacher();
    MessageBoxes::open(this,
        { title,
            detail,
            { { button, QMessageBox::DestructiveRole, stem + QStringLiteral(".confirm") },
                { QStringLiteral("Annuler"), QMessageBox::RejectRole, stem + QStringLiteral(".cancel") } },
            QMessageBox::Warning },
        [this, shown, kind](QMessageBox::ButtonRole role) {
            if (role == QMessageBox::DestructiveRole
                && m_access.canEditShared(QStringLiteral("teachers"), m_teacherId)) {
                runAction(kind, shown, QString(), LoadGuard::watch(this));
            }
        });
}

void TeacherPageHeader::reactivate()
{
    if (const auto t = teacher()) {
        runAction(Reactivate, *t, QString(), LoadGuard::watch(this));
    }
}

// Arguments are taken by value because the coroutine goes on after its caller has returned, and
// the callers don't wait for the task.
QCoro::Task<> TeacherPageHeader::runAction(int kind, Teacher teacher, QString file, LoadGuard::Ticket ticket)
{
    // Bound before the first suspension, so that a later call such as access.refresh() doesn't go
    // through a header that may be gone.
    TeachersViewModel& store = m_store;
    EditAccess& access = m_access;
    try {
        switch (kind) {
        case StorePhoto:
        case StoreDroppedPhoto:
            co_await store.setPhoto(teacher.id, file);
            break;
        case RemovePhoto:
            co_await store.removePhoto(teacher.id);
            break;
        case Delete:
            co_await store.deleteTeacher(teacher);
            break;
        case Reactivate:
            co_await store.reactivate(teacher);
            co_await access.refresh();
            break;
        default:
            break;
        }
    } catch (const std::exception& error) {
        const QString message = AppError::messageOf(error);
        // Done before the ticket is asked: the file must go even if the header no longer exists,
        // and `file` belongs to the coroutine, not to the widget.
        if (kind == StoreDroppedPhoto) {
            QFile::remove(file);
        }
        if (!ticket.ownerAlive()) {
            co_return;
        }
        // A failed photo write gets a prefix saying what was not saved, a failed removal opens its
        // own box, and deletion or reactivation reports the bare message.
        if (kind == StorePhoto || kind == StoreDroppedPhoto) {
            m_failure->report(QStringLiteral("Photo non enregistrée : ") + message);
        } else if (kind == RemovePhoto) {
            MessageBoxes::open(this,
                { QStringLiteral("La photo n'a pas pu être supprimée"),
                    message,
                    { { QStringLiteral("OK"), QMessageBox::RejectRole } },
                    QMessageBox::Warning },
                [](QMessageBox::ButtonRole) {});
        } else {
            m_failure->report(message);
        }
        // Leaving here keeps a failed deletion from reaching m_onDeleted.
        co_return;
    }
    if (kind == StoreDroppedPhoto) {
        QFile::remove(file);
    }
    // The order of the tests matters: m_onDeleted is a member and may be read only once the ticket
    // has confirmed that the header is alive.
    if (kind == Delete && ticket.ownerAlive() && m_onDeleted) {
        m_onDeleted();
    }
}
