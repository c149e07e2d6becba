#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include "models/courses/Course.h"
#include "models/courses/CourseTeam.h"

class QPainter;

// The printable sheet of one course on one page: its name and year, a column of
// facts, the course team and the weekly slots of the year, and the school's logo.
// It reads no database and no setting; whoever exports a course fills it.
struct CourseSheetPage
{
    struct Fact
    {
        QString label;
        QString value;
    };
    struct Member
    {
        QString id; // tells the rows apart
        QString name;
        QString detail;
    };
    struct Slot
    {
        QString id;
        QString period;
        QString day;
        QString hours;
        QString room;
    };

    QString title;
    QString subtitle;
    QList<Fact> facts;
    QString teamTitle;
    QList<Member> members;
    QString emptyTeam;
    QList<Slot> slots;
    std::optional<QImage> logo;

    // The paper the sheet is laid out on, in points, always upright: A4 unless the
    // caller's page setup says otherwise.
    static QSizeF pageSize(const std::optional<QSizeF>& paper = std::nullopt);
    // The width of both tables: the page less its insets, the facts column and the gap.
    static qreal tableWidth(const QSizeF& page);

    // Draws the page at its own size (1 unit = 1 point).
    void draw(QPainter& painter, const QSizeF& page) const;

    // --- the texts the sheet is given
    // "Fiche de cours · 2025-2026", "Fiche de cours" without a label.
    static QString subtitleFor(const QString& yearLabel);
    static QString teamTitleFor(const QString& yearLabel);
    static QString emptyTeamFor(const QString& yearLabel);
    // The seven facts in order, those with an empty value left out.
    static QList<Fact> factsFor(
        const Course& course, const QString& audience, const QString& unitText, const QString& roomName);
    // "titulaire, du 16/09/2025 au 31/01/2026 · inactif depuis le 01/11/2025".
    static QString memberDetail(const TeamLink& link, const std::optional<QString>& inactiveSince);
    // "2025-09-16" as "16/09/2025"; a text of another shape unchanged.
    static QString dayMonthYear(const QString& day);
    // "Lundi" ... "Dimanche" for 1 ... 7, empty otherwise.
    static QString dayName(int dayOfWeek);
};

namespace CourseSheetPDF {

// The one-page PDF document of the sheet; none when the PDF output cannot be set up.
std::optional<QByteArray> render(const CourseSheetPage& page, const std::optional<QSizeF>& paper = std::nullopt);

} // namespace CourseSheetPDF
