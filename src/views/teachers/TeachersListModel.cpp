/*
 * Turns a list of teachers into roles and paints each teacher as a row of fixed height. The model
 * keeps its own list and the personal teacher's id, replaced together by setRows, and data works
 * out each value when asked. The delegate sees only the roles: it paints the panel and the avatar,
 * then the badge from the right edge, and gives the name and the inactivity line the width that
 * remains. Portraits come from a cache that belongs to the delegate.
 */
#include "views/teachers/TeachersListModel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "platform/Settings.h"
#include "views/style/Colours.h"
#include "views/style/FocusRing.h"
#include "views/style/Icons.h"
#include "views/widgets/Dates.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/PillColours.h"
#include "views/widgets/TestId.h"

TeachersListModel::TeachersListModel(Settings& settings, QObject* parent)
    : QAbstractListModel(parent)
    , m_settings(settings)
{
}

void TeachersListModel::setRows(const QList<Teacher>& rows, const std::optional<QString>& personalId)
{
    // Both values change inside one reset, so a view never combines new rows with the old personal
    // id. A reset also clears a view's selection, so a caller that wants to keep it must set it
    // again, for which rowOf finds the row.
    beginResetModel();
    m_rows = rows;
    m_personalId = personalId;
    endResetModel();
}

int TeachersListModel::rowOf(const QString& id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id) {
            return i;
        }
    }
    // An id that is not in the list gives -1, which callers must check before making an index of
    // it.
    return -1;
}

int TeachersListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TeachersListModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid indexes, those of another model and rows out of range, which keeps the
    // at() below within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Teacher& t = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return Teacher::formatDisplayName(t.firstName, t.lastName, std::nullopt, m_settings);
    case IdRole:
        return t.id;
    case InitialsRole:
        return t.initials();
    case PhotoPathRole:
        // The delegate tests this value with isValid, so a missing photo has to be an invalid
        // QVariant and not an empty string.
        return t.photo ? QVariant(*t.photo) : QVariant();
    case InactiveRole:
        return t.isInactive();
    case InactiveLineRole:
        // The date is dereferenced without a test of its own: an inactive teacher is expected to
        // have inactiveSince set.
        return t.isInactive()
            ? QStringLiteral("inactif depuis le ") + Dates::formattedDate(*t.inactiveSince, Dates::Style::Short)
            : QString();
    case PersonalRole:
        // With no personal id this is false for every row, and no badge is drawn.
        return m_personalId && *m_personalId == t.id;
    case TestIdRole:
        return TestId::id({ QStringLiteral("teachers.list.row"), t.id });
    default:
        return {};
    }
}

QHash<int, QByteArray> TeachersListModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(TestIdRole, "testId");
    return names;
}

void TeacherRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // Only the row's panel is drawn by the style; the avatar and the texts are placed by hand.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, option.widget);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(TeachersListModel::InactiveRole).toBool()) {
        // The opacity holds until restore, so it fades the avatar, the badge and the texts. The
        // panel is already painted and the focus ring follows the restore, so neither is faded.
        painter->setOpacity(0.45);
    }
    const QRect r = option.rect.adjusted(8, 2, -8, -2);
    const QRectF avatar(r.left(), r.center().y() - 18, 36, 36);
    const QVariant path = index.data(TeachersListModel::PhotoPathRole);
    const std::optional<QImage> portrait
        = path.isValid() ? m_portraits.image(path.toString(), int(avatar.width())) : std::nullopt;
    const QPalette& palette = option.palette;
    PersonAvatarView::paint(painter,
        avatar,
        index.data(TeachersListModel::InitialsRole).toString(),
        Colours::withOpacity(Colours::named(Colours::Named::Mint, palette), 0.8),
        Qt::white,
        portrait,
        palette.color(QPalette::Mid));

    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    int right = r.right();
    if (index.data(TeachersListModel::PersonalRole).toBool()) {
        QFont badgeFont = option.font;
        badgeFont.setPointSizeF(badgeFont.pointSizeF() * 0.8);
        badgeFont.setWeight(QFont::Medium);
        const QString label = QStringLiteral("Mon profil");
        const int width = QFontMetrics(badgeFont).horizontalAdvance(label) + 12 + 14;
        const QRectF badge(right - width, r.center().y() - 9, width, 18);
        const PillColours colours
            = PillColours::of(Colours::named(Colours::Named::Mint, palette), 0.15, selected, palette);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colours.fill);
        painter->drawRoundedRect(badge, 9, 9);
        Icons::drawn(QStringLiteral("person.crop.circle.badge.checkmark"), colours.text)
            .paint(painter, QRect(int(badge.left()) + 6, int(badge.top()) + 3, 12, 12));
        painter->setFont(badgeFont);
        painter->setPen(colours.text);
        // The label starts after a 6-pixel margin, the 12-pixel icon and a 3-pixel gap, 21 in all.
        painter->drawText(badge.adjusted(21, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
        // The name has to stop 8 pixels before the badge. A label 60 wide makes a badge of 60 + 12
        // + 14 = 86; with the right edge at 291 it starts at 205, and the name ends at 197.
        right = int(badge.left()) - 8;
    }

    const int left = int(avatar.right()) + 12;
    QFont nameFont = option.font;
    nameFont.setWeight(QFont::Medium);
    const QString line = index.data(TeachersListModel::InactiveLineRole).toString();
    const QFontMetrics nameMetrics(nameFont);
    QFont captionFont = option.font;
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    const QFontMetrics captionMetrics(captionFont);
    // The name and the optional line are centred as one block. Heights of 16 and 14 give 16 + 2 +
    // 14 = 32, so y starts 16 above the centre; without the line it starts 8 above.
    const int height = nameMetrics.height() + (line.isEmpty() ? 0 : 2 + captionMetrics.height());
    int y = r.center().y() - height / 2;
    painter->setFont(nameFont);
    painter->setPen(text);
    painter->drawText(QRect(left, y, right - left, nameMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, right - left));
    if (!line.isEmpty()) {
        y += nameMetrics.height() + 2;
        painter->setFont(captionFont);
        painter->setPen(selected ? text : Colours::secondary(palette));
        painter->drawText(QRect(left, y, right - left, captionMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            captionMetrics.elidedText(line, Qt::ElideRight, right - left));
    }
    painter->restore();
    FocusRing::paintRow(painter, option);
}

QSize TeacherRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    // The height is 8 more than the avatar's 36 and does not depend on the inactivity line, so
    // rows stay equal.
    return { option.rect.width(), 44 };
}
