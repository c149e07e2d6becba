#include "views/timetable/TimetableExports.h"

#include "platform/Settings.h"
#include "services/courses/CoursesViewModel.h"

namespace TimetableExports {

RenderFailure::RenderFailure()
    : AppError(QStringLiteral("Le PDF n'a pas pu être créé."))
{
}

QString nothingToExport()
{
    return QStringLiteral("Aucun créneau à exporter. Aucun fichier n'a été créé.");
}

QString periodLabel(const std::optional<AcademicPeriod>&, const std::optional<QString>&)
{
    return {};
}

std::optional<QImage> logo(const Settings&)
{
    return std::nullopt;
}

QString groupLabel(const GroupTimetable::Group&)
{
    return {};
}

QString groupTitle(const GroupTimetable::Group&)
{
    return {};
}

QList<PeriodSlot> slotsOf(const GroupTimetable::Group&, const QList<PeriodSlot>&)
{
    return {};
}

QString fileToken(const QString&)
{
    return {};
}

QString pdfName(const Common&, const QString&)
{
    return {};
}

QString people(const QStringList&, bool)
{
    return {};
}

Output makeGroupsPDF(const GroupsRequest&, const CoursesViewModel&)
{
    return {};
}

Output makeTeachersPDF(const TeachersRequest&, const CoursesViewModel&)
{
    return {};
}

} // namespace TimetableExports
