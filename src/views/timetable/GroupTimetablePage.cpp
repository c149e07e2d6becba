#include "views/timetable/GroupTimetablePage.h"

#include <QPainter>

#include "services/courses/CoursesViewModel.h"

QString GroupTimetablePage::Block::codeLine() const
{
    return tag.isEmpty() ? code : code + QStringLiteral(" · ") + tag;
}

std::optional<GroupTimetablePage::Block> GroupTimetablePage::Block::make(const GridSlot&, bool, const CoursesViewModel&)
{
    return std::nullopt;
}

QString GroupTimetablePage::Block::cohortTag(const GridSlot&, const CoursesViewModel&)
{
    return {};
}

QSizeF GroupTimetablePage::landscape(const QSizeF& paper)
{
    return QSizeF(std::max(paper.width(), paper.height()), std::min(paper.width(), paper.height()));
}

GroupTimetablePage::Geometry GroupTimetablePage::geometry(const QSizeF&) const
{
    return {};
}

void GroupTimetablePage::draw(QPainter&, const QSizeF&) const { }

namespace GroupTimetablePDF {

QSizeF defaultPaper()
{
    return QSizeF(595, 842);
}

std::optional<QByteArray> render(const QList<GroupTimetablePage>&, const std::optional<QSizeF>&)
{
    return std::nullopt;
}

} // namespace GroupTimetablePDF
