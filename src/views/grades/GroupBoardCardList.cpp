/*
 * Paints student cards and tells a click on one from a drag of it. A press stores the card under
 * the cursor, and a left-button release on that same card emits cardClicked unless startDrag ran
 * in between. Selected tints are read from the model and drag content is requested from it, so the
 * view's own selection stays off. A list that does not scroll also fixes its height to its row
 * count, at construction and after each model reset.
 */
#include "views/grades/GroupBoardCardList.h"

#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "models/common/NumberTexts.h"
#include "services/core/ApplicationFolder.h"
#include "views/grades/GroupBoardStudentModel.h"
#include "views/style/Colours.h"
#include "views/widgets/PersonAvatarView.h"

namespace {

// A card: avatar, display name cut at its end, on the accent tint when selected.
class CardDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        Q_UNUSED(index);
        return { option.rect.width(), GroupBoardCardList::cardHeight };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // One pixel is trimmed above and below, so the tints of neighbouring selected cards do not
        // touch.
        const QRectF card = QRectF(option.rect).adjusted(0, 1, 0, -1);
        const QColor accent = option.palette.highlight().color();
        if (index.data(GroupBoardStudentModel::SelectedRole).toBool()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(Colours::withOpacity(accent, 0.22));
            painter->drawRoundedRect(card, 5, 5);
        }
        const qreal size = 22;
        // In a 28-pixel row starting at 0, the card spans 1 to 27 and the avatar 3 to 25.
        const QRectF avatar(card.left() + 6, card.center().y() - size / 2, size, size);
        // Stays empty when there is no path, no file for it or no readable image; the initials are
        // passed in every case.
        std::optional<QImage> portrait;
        const QVariant path = index.data(GroupBoardStudentModel::PhotoPathRole);
        if (path.isValid()) {
            if (const std::optional<QString> file = ApplicationFolder::portraitFile(path.toString())) {
                const QImage image(*file);
                if (!image.isNull()) {
                    portrait = image;
                }
            }
        }
        PersonAvatarView::paint(painter,
            avatar,
            index.data(GroupBoardStudentModel::InitialsRole).toString(),
            Colours::withOpacity(accent, 0.2),
            accent,
            portrait,
            option.palette.mid().color());
        // The 14 is the gap of 8 before the text plus a right margin of 6: a card 200 wide has
        // text from 36 to 194.
        const QRectF text(avatar.right() + 8, card.top(), card.right() - avatar.right() - 14, card.height());
        painter->setPen(option.palette.text().color());
        painter->drawText(text,
            Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, int(text.width())));
        painter->restore();
    }
};

} // namespace

GroupBoardCardList::GroupBoardCardList(GroupBoardStudentModel* model, bool scrolls, QWidget* parent)
    : QListView(parent)
    , m_model(model)
    , m_scrolls(scrolls)
{
    setModel(model);
    setItemDelegate(new CardDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setDragEnabled(true);
    setAcceptDrops(false); // drops go to the column or well holding the list
    setDragDropMode(QAbstractItemView::DragOnly);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setSpacing(1);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!scrolls) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Only a reset refits the height, so a change in the number of cards must reach this list
        // as a model reset.
        connect(model, &QAbstractItemModel::modelReset, this, &GroupBoardCardList::fitHeight);
        fitHeight();
    }
}

QSize GroupBoardCardList::sizeHint() const
{
    if (m_scrolls) {
        return QListView::sizeHint();
    }
    // Each row counts 30 pixels, the card's 28 plus the spacing of 1 on both sides, so three cards
    // take 90. Must agree with fitHeight.
    return { QListView::sizeHint().width(), m_model->rowCount() * (cardHeight + 2) };
}

void GroupBoardCardList::mousePressEvent(QMouseEvent* event)
{
    // Kept as a persistent index: it follows its row if rows move and turns invalid on a reset,
    // which then cancels the click or drag.
    m_pressed = indexAt(event->position().toPoint());
    m_dragged = false;
    QListView::mousePressEvent(event);
}

void GroupBoardCardList::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    const QModelIndex released = indexAt(event->position().toPoint());
    // A press on one card released on another, or on empty space, is no click. The modifiers
    // reported are those held at release.
    if (!m_dragged && event->button() == Qt::LeftButton && released.isValid() && released == m_pressed) {
        Q_EMIT cardClicked(released.data(GroupBoardStudentModel::IdRole).toString(), event->modifiers());
    }
    m_pressed = QPersistentModelIndex();
}

// Replaces Qt's version, which drags the view's selected indexes; with NoSelection there are none.
void GroupBoardCardList::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    if (!m_pressed.isValid()) {
        return;
    }
    // Set before the payload is requested, so a drag the model refuses still does not end as a
    // click.
    m_dragged = true;
    QMimeData* mime = m_model->mimeData({ QModelIndex(m_pressed) });
    if (!mime) {
        return;
    }
    // Ids are joined by commas, so two commas mean three students. A single student shows the
    // card's own text instead.
    const int count = int(mime->text().count(QLatin1Char(',')) + 1);
    const QString caption
        = count > 1 ? NumberTexts::integer(count) + QStringLiteral(" étudiants") : m_pressed.data().toString();
    const QFontMetrics metrics(font());
    QPixmap image(metrics.horizontalAdvance(caption) + 12, metrics.height() + 12);
    image.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the pixmap is copied into the drag.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colours::withOpacity(palette().window().color(), 0.9));
        painter.drawRoundedRect(QRectF(image.rect()), 6, 6);
        painter.setPen(palette().text().color());
        painter.drawText(image.rect(), Qt::AlignCenter, caption);
    }
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data.
    drag->setMimeData(mime);
    drag->setPixmap(image);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void GroupBoardCardList::fitHeight()
{
    // An empty list collapses to height 0.
    setFixedHeight(std::max(0, m_model->rowCount() * (cardHeight + 2)));
}
