/*
 * Builds the band at the top of a student's record from a single Inputs value and turns clicks,
 * drops and key presses into signals, leaving the work itself to whoever listens. The constructor
 * lays out portrait, texts and side column once; no setter exists, so changed data needs a new
 * header. The edit right decides much of the content: without it there is no photo menu, no drop
 * receiver and no clickable path line, and a note replaces the actions. After that only the width
 * matters: each resize may move the side column beside or under the texts.
 */
#include "views/students/StudentHeader.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "models/students/StudentTexts.h"
#include "views/lists/LinkToServerButton.h"
#include "views/students/StudentRecordStyle.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/AdminOnlyNote.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/DroppedImage.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/LocalOnlyBadge.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/TestId.h"

namespace {

// Makes a label whose font is scaled from the inherited one, so 0.85 on a 10 point font gives 8.5.
// Plain text is forced because some of the texts come from student data, and markup in them must
// show as typed.
QLabel* tinted(const QString& text, const QColor& colour, double scale, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    // Both text roles get the same colour, so the tint holds whichever of the two draws the label.
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    label->setPalette(palette);
    return label;
}

} // namespace

// The suffix begins with a space because it is glued straight onto the finished sentence. The
// method is static, so the wording can be had without building a header.
QString StudentHeader::pathHelp(const std::optional<Gender>& gender, bool editable)
{
    const QString help = StudentTexts::byGender(gender,
        QStringLiteral("Parcours annuel (PAE) — cet étudiant suit un programme individuel."),
        QStringLiteral("Parcours annuel (PAE) — cette étudiante suit un programme individuel."),
        QStringLiteral("Parcours annuel (PAE) — cet·te étudiant·e suit un programme individuel."));
    return editable ? help + QStringLiteral(" Cliquer pour modifier.") : help;
}

// The order counts. The tinted palette is set first because the colours below are derived from
// palette(), and the side column comes last because its width is measured once it is built.
StudentHeader::StudentHeader(const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_canEdit(inputs.canEdit)
{
    const Student& s = inputs.student;
    // A plain child widget does not paint its Window colour unless asked to; without this the tint
    // below would not show.
    setAutoFillBackground(true);
    if (inputs.hasPath && inputs.pathTint.isValid()) {
        QPalette back = palette();
        const QColor base = back.color(QPalette::Window);
        const QColor tint = inputs.pathTint;
        // Each channel is 93 % window colour and 7 % path tint. A base of 1.0 with a tint of 0.2
        // gives 0.93 + 0.014 = 0.944. The weights add up to 1, so the result stays within the 0 to
        // 1 that fromRgbF accepts.
        back.setColor(QPalette::Window,
            QColor::fromRgbF(base.redF() * 0.93 + tint.redF() * 0.07,
                base.greenF() * 0.93 + tint.greenF() * 0.07,
                base.blueF() * 0.93 + tint.blueF() * 0.07));
        setPalette(back);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 6, 16, 12);
    outer->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    outer->addLayout(row);
    m_row = row;
    // Empty in the wide shape; followWidth moves the side column here when the band gets narrow.
    m_below = new QHBoxLayout;
    m_below->setSpacing(8);
    outer->addLayout(m_below);

    m_avatar = TestId::set(new PersonAvatarView(this), QStringLiteral("students.detail.avatar"));
    // followWidth repeats this 80 in its width sum and when it returns to the wide shape, so the
    // three must change together.
    m_avatar->setAvatarSize(80);
    m_avatar->setInitials(s.initials());
    const QColor accent = palette().color(QPalette::Highlight);
    m_avatar->setColors(Colours::withOpacity(accent, 0.2), accent);
    m_avatar->setStoredPhotoPath(s.photoPath);
    // m_menu and m_drops are created only here and stay null without the edit right. eventFilter
    // tests m_canEdit before it uses either of them.
    if (m_canEdit) {
        m_avatar->setCursor(Qt::PointingHandCursor);
        m_avatar->setToolTip(QStringLiteral("Changer la photo (cliquer ou déposer une image)"));
        m_avatar->setAcceptDrops(true);
        // Routes the portrait's mouse, key and drag events through eventFilter, which is where the
        // menu and the drop receiver come into play.
        m_avatar->installEventFilter(this);
        m_drops = new DroppedImageReceiver(this);
        connect(m_drops, &DroppedImageReceiver::imageReady, this, &StudentHeader::photoDropped);
        m_menu = new QMenu(this);
        QAction* choose = m_menu->addAction(QStringLiteral("Choisir une photo…"));
        choose->setObjectName(QStringLiteral("students.detail.photo-choose"));
        connect(choose, &QAction::triggered, this, &StudentHeader::choosePhotoRequested);
        // A stored path that is present but empty counts as no photo, so there is nothing to
        // remove and no entry for it.
        if (s.photoPath && !s.photoPath->isEmpty()) {
            QAction* remove = m_menu->addAction(QStringLiteral("Supprimer la photo…"));
            remove->setObjectName(QStringLiteral("students.detail.photo-remove"));
            connect(remove, &QAction::triggered, this, &StudentHeader::removePhotoRequested);
        }
    }
    row->addWidget(m_avatar);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = TestId::set(new QLabel(inputs.displayName, this), QStringLiteral("students.detail.name"));
    name->setTextFormat(Qt::PlainText);
    QFont title = name->font();
    title.setPointSizeF(title.pointSizeF() * 1.4);
    title.setWeight(QFont::DemiBold);
    name->setFont(title);
    // Lets a long name take several lines instead of forcing a large minimum width on the whole
    // band.
    name->setWordWrap(true);
    texts->addWidget(name);
    auto* badgeLine = new QWidget(this);
    auto* badges = new FlowLayout(8, 4, badgeLine);
    badges->setContentsMargins(0, 0, 0, 0);
    auto* code = tinted(s.internalCode, Colours::secondary(palette()), 0.95, this);
    code->setObjectName(QStringLiteral("students.detail.code"));
    // The style hint backs up the family name: if no font is called "monospace", Qt still looks
    // for a fixed-width one.
    QFont mono = code->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    code->setFont(mono);
    badges->addWidget(code);
    if (inputs.group) {
        QWidget* pill = StudentRecordStyle::pill(inputs.group->cohortLabel(s.branch), inputs.groupColour, 0.15, this);
        pill->setObjectName(QStringLiteral("students.detail.group"));
        pill->setToolTip(inputs.groupHelp);
        badges->addWidget(pill);
    }
    if (inputs.localOnly) {
        auto* local = new LocalOnlyBadge(PillSize::Regular, this);
        local->setObjectName(QStringLiteral("students.detail.local"));
        badges->addWidget(local);
        // A copy for the lambda below. s refers into the constructor's argument, which may be gone
        // by the time the button is clicked.
        const QString id = s.id;
        // Null means no link is to be offered, and the badge then stands alone. The request names
        // the student with a typed key: an id of 42 becomes "students:42".
        if (auto* link = LinkToServerButton::makeIfSynchronised(
                bool(inputs.linkSheet),
                [id]() { return BulkActionState::makeLinkRequest({ QStringLiteral("students:") + id }); },
                inputs.linkSheet,
                this)) {
            badges->addWidget(link);
        }
    }
    if (s.isArchived) {
        QWidget* archived
            = StudentRecordStyle::pill(QStringLiteral("Archivée"), Colours::secondary(palette()), 0.15, this);
        archived->setObjectName(QStringLiteral("students.detail.archived"));
        badges->addWidget(archived);
    }
    texts->addWidget(badgeLine);
    if (inputs.hasPath) {
        texts->addWidget(buildPathLine(inputs));
    }
    // The stretch gives the texts all the spare width, while the side column keeps its own.
    row->addLayout(texts, 1);
    m_side = m_canEdit ? buildActions(inputs) : new AdminOnlyNote(this);
    row->addWidget(m_side);
    // Measured once, while the actions still stand in a column. Laid out in a row they are wider,
    // and measuring again then would change the limit that followWidth compares with.
    m_sideWidth = m_side->sizeHint().width();
}

void StudentHeader::resizeEvent(QResizeEvent* event)
{
    // followWidth is called from here only, so the first resize also settles the starting shape.
    QWidget::resizeEvent(event);
    followWidth();
}

// Beside the texts, the actions leave them room for a name of a usual length; below
// it, they go under the texts in a row and the portrait shrinks.
void StudentHeader::followWidth()
{
    constexpr int textRoom = 200;
    const QMargins margins = layout()->contentsMargins();
    const int wide
        = margins.left() + 80 + m_row->spacing() + textRoom + m_row->spacing() + m_sideWidth + margins.right();
    const bool narrow = width() < wide;
    // Most resizes end here. The moves below rely on a real change of shape, since they expect
    // m_side to be in the layout it is about to leave.
    if (narrow == m_narrow) {
        return;
    }
    m_narrow = narrow;
    m_avatar->setAvatarSize(narrow ? 48 : 80);
    m_row->setSpacing(narrow ? 10 : 16);
    // The cast gives null when the side widget has no box layout, and its content then keeps its
    // arrangement.
    if (auto* actions = qobject_cast<QBoxLayout*>(m_side->layout())) {
        actions->setDirection(narrow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
    if (narrow) {
        // removeWidget only takes the widget out of the layout. It stays a child of the header, so
        // it can be added to the other layout at once.
        m_row->removeWidget(m_side);
        m_below->addWidget(m_side);
        m_below->addStretch(1);
    } else {
        // takeAt hands over the item, which must then be deleted; deleting a layout item does not
        // delete its widget, so m_side survives. The loop also clears the stretch, which would
        // otherwise pile up with each return to the narrow shape.
        while (QLayoutItem* item = m_below->takeAt(0)) {
            delete item;
        }
        m_row->addWidget(m_side);
    }
}

QWidget* StudentHeader::buildPathLine(const Inputs& inputs)
{
    // With the edit right the line opens the path editor: a click, or Space or Return
    // once it has the focus.
    auto* line = TestId::set(new QWidget(this), QStringLiteral("students.detail.pae-line"));
    line->setToolTip(pathHelp(inputs.student.gender, inputs.canEdit));
    if (inputs.canEdit) {
        // Stays null without the edit right, so eventFilter never takes an event for the path
        // line.
        m_pathLine = line;
        line->setFocusPolicy(Qt::StrongFocus);
        line->setAccessibleName(QStringLiteral("Parcours annuel (PAE)"));
        // Needed for a plain QWidget to draw the border its style sheet gives it. The selector
        // QWidget matches the labels inside the line too, so the property set next limits the rule
        // to the line itself.
        line->setAttribute(Qt::WA_StyledBackground);
        line->setProperty("clickableLine", true);
        line->setStyleSheet(
            QStringLiteral("QWidget[clickableLine=\"true\"]:focus { border: 1px solid palette(highlight); "
                           "border-radius: 4px; }"));
        ClickableCursor::apply(line, true);
        line->installEventFilter(this);
    }
    auto* flow = new FlowLayout(6, 3, line);
    // An invalid tint falls back to the highlight colour, so the disc, the symbol and the title
    // always have a usable one.
    const QColor tint = inputs.pathTint.isValid() ? inputs.pathTint : palette().color(QPalette::Highlight);
    // The symbol centred in an 18 by 18 frame over a disc of its tint.
    auto* icon = new QLabel(line);
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels: a ratio of 2 gives 36 by 36. With the ratio set on it,
    // the painting below still counts in an 18 by 18 frame.
    QPixmap mark(QSize(18, 18) * ratio);
    mark.setDevicePixelRatio(ratio);
    mark.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colours::withOpacity(tint, 0.15));
        painter.drawEllipse(QRectF(0, 0, 18, 18));
        Icons::drawn(QStringLiteral("arrow.triangle.branch"), tint).paint(&painter, QRect(3, 3, 12, 12));
    }
    icon->setPixmap(mark);
    icon->setFixedSize(18, 18);
    flow->addWidget(icon);
    QLabel* title = tinted(QStringLiteral("Parcours annuel (PAE)"), tint, 0.85, line);
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    flow->addWidget(title);
    const QColor secondary = Colours::secondary(palette());
    // Captures by reference, which holds because it is called only while this method runs. The
    // leading dot separates each count from what stands before it.
    const auto segment = [&](const QString& text, const QString& id) {
        QLabel* label = tinted(QStringLiteral("\u00B7 ") + text, secondary, 0.85, line);
        label->setObjectName(id);
        flow->addWidget(label);
    };
    // The total is shown even at 0, the two other counts only from 1. With 12 courses, no retake
    // and 1 advance the line reads "· 12 cours · 1 anticipé"; only "anticipé" takes a plural form,
    // from 2 on.
    segment(
        QString::number(inputs.counts.total) + QStringLiteral(" cours"), QStringLiteral("students.detail.pae-total"));
    if (inputs.counts.retakes >= 1) {
        segment(QString::number(inputs.counts.retakes) + QStringLiteral(" à représenter"),
            QStringLiteral("students.detail.pae-retakes"));
    }
    if (inputs.counts.advances >= 1) {
        segment(QString::number(inputs.counts.advances)
                + (inputs.counts.advances == 1 ? QStringLiteral(" anticipé") : QStringLiteral(" anticipés")),
            QStringLiteral("students.detail.pae-advances"));
    }
    if (inputs.canEdit) {
        // A plain label, not a button: a click on it passes on to the line, whose filter emits the
        // signal.
        QLabel* edit = tinted(QStringLiteral("Modifier…"), palette().color(QPalette::Highlight), 0.85, line);
        edit->setContentsMargins(4, 0, 0, 0);
        flow->addWidget(edit);
    }
    return line;
}

// An archived student can be reactivated or deleted; one who is not can be archived, edited or
// deleted. Editing thus requires reactivating first.
QWidget* StudentHeader::buildActions(const Inputs& inputs)
{
    const Student& s = inputs.student;
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Returns the button so that the call can stand directly inside connect(). Without a tint
    // given, the hover tint is set to none.
    const auto button = [&](const QString& title,
                            const QString& symbol,
                            const QString& id,
                            const QString& help,
                            std::optional<Colours::Named> tint = std::nullopt) {
        auto* b = TestId::set(new HoverRevealButton(title, symbol, column), id);
        b->setToolTip(help);
        b->setHoverTint(tint);
        layout->addWidget(b, 0, Qt::AlignRight);
        return b;
    };
    const auto byGender = [&](const QString& verb) {
        return StudentTexts::byGender(s.gender,
            verb + QStringLiteral(" l'étudiant"),
            verb + QStringLiteral(" l'étudiante"),
            verb + QStringLiteral(" l'étudiant·e"));
    };
    if (s.isArchived) {
        connect(button(QStringLiteral("Réactiver"),
                    QStringLiteral("arrow.uturn.left"),
                    QStringLiteral("students.detail.unarchive"),
                    byGender(QStringLiteral("Réactiver")),
                    Colours::Named::Green),
            &QAbstractButton::clicked,
            this,
            &StudentHeader::unarchiveRequested);
    } else {
        connect(button(QStringLiteral("Archiver"),
                    QStringLiteral("archivebox"),
                    QStringLiteral("students.detail.archive"),
                    byGender(QStringLiteral("Archiver")),
                    Colours::Named::Orange),
            &QAbstractButton::clicked,
            this,
            &StudentHeader::archiveRequested);
        connect(button(QStringLiteral("Modifier"),
                    QStringLiteral("pencil"),
                    QStringLiteral("students.detail.edit"),
                    byGender(QStringLiteral("Modifier"))),
            &QAbstractButton::clicked,
            this,
            &StudentHeader::editRequested);
    }
    connect(button(QStringLiteral("Supprimer"),
                QStringLiteral("trash"),
                QStringLiteral("students.detail.delete"),
                byGender(QStringLiteral("Supprimer")),
                Colours::Named::Red),
        &QAbstractButton::clicked,
        this,
        &StudentHeader::deleteRequested);
    return column;
}

// Returning true ends the event here. What neither branch takes goes to the base class and then to
// the watched widget as usual.
bool StudentHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pathLine) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Q_EMIT pathEditRequested();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Return is the main key and Enter the one on the keypad, so both are listed.
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                Q_EMIT pathEditRequested();
                return true;
            }
        }
    }
    if (watched == m_avatar && m_canEdit) {
        // The portrait decides which events count as a gesture and calls back here: choosing and
        // the menu return nothing, while receive tells whether the dropped data was taken.
        PersonAvatarView::PortraitGestures gestures;
        gestures.choose = [this]() { Q_EMIT choosePhotoRequested(); };
        // popup returns at once, so the filter is not held up while the menu is open.
        gestures.menu = [this](const QPoint& at) { m_menu->popup(at); };
        gestures.receive = [this](const QMimeData* data) { return m_drops->receive(data); };
        if (m_avatar->handlePortraitEvent(event, gestures)) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
