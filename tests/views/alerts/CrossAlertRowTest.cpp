#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include "views/alerts/CrossAlertRow.h"

namespace {

// A row's texts for an absence series in a course named `course`, resolved with `comment`.
CrossAlertTexts textsFor(const QString& course, const QString& comment)
{
    CrossAlert alert;
    alert.id = QStringLiteral("s|absence_series|c");
    alert.studentId = QStringLiteral("s");
    alert.courseId = QStringLiteral("c");
    alert.count = 4;
    alert.lastDate = QStringLiteral("2025-10-03");
    AlertEvent resolved;
    resolved.studentId = alert.studentId;
    resolved.action = QStringLiteral("resolved");
    resolved.at = QStringLiteral("2025-10-20T09:00:00Z");
    resolved.comment = comment;
    alert.resolution = resolved;
    CrossAlertLookup lookup;
    lookup.students.insert(alert.studentId, QStringLiteral("Léa Dubois"));
    lookup.courses.insert(QStringLiteral("c"), course);
    return CrossAlertTexts(alert, lookup, [](const QString&) { return QStringList(); });
}

} // namespace

// A list measures the rows it has not made by the widths of their characters, and a
// row made later wraps its texts as the painter does: both heights agree at every width,
// for texts on one line, wrapped, of words too long to share a line, with a line break
// and with a character the font lacks.
TEST(CrossAlertTextsTest, TheEstimatedHeightIsTheHeightOfTheWrappedTexts)
{
    const QString longWords = QStringList(5, QStringLiteral("Représentationsdelespace")).join(QLatin1Char(' '));
    const struct
    {
        const char* what;
        QString course;
        QString comment;
    } cases[] = {
        { "short", QStringLiteral("Dessin"), QStringLiteral("vu") },
        { "wrapped",
            QStringLiteral("Dessin d'observation, perspective et représentation de l'espace urbain"),
            QStringLiteral("vu en entretien avec l'étudiante et ses parents, un suivi est prévu") },
        { "long words", longWords, longWords },
        { "line break", QStringLiteral("Dessin"), QStringLiteral("vu\nen entretien") },
        { "outside the font", QStringLiteral("Dessin \U0001F3A8 et couleur"), QStringLiteral("vu \u2603") },
    };
    const QFont font = QApplication::font();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int width : { 120, 200, 260, 320, 480, 640, 1200 }) {
            SCOPED_TRACE(width);
            CrossAlertTexts estimated = textsFor(c.course, c.comment);
            CrossAlertRuler ruler;
            const int estimate = estimated.estimatedHeight(width, font, ruler);
            CrossAlertTexts wrapped = textsFor(c.course, c.comment);
            EXPECT_EQ(estimate, wrapped.height(width, font));
        }
    }
}
