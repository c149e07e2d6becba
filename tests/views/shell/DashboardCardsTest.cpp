#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "support/TestSupport.h"
#include "views/shell/DashboardCards.h"

namespace {

QList<CourseAvg> averages(int count)
{
    QList<CourseAvg> list;
    for (int i = 0; i < count; ++i) {
        list.append({ QString::number(i),
            QStringLiteral("Cours %1").arg(i),
            i % 2 ? QStringLiteral("#FF0000") : QStringLiteral("#00AA00"),
            4.0 + i });
    }
    return list;
}

QImage rendered(QWidget& widget, const QRegion& region)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image, region.boundingRect().topLeft(), region);
    return image;
}

// The chart paints only the bars of the part asked for; whatever part is asked, it
// matches the same part of the whole chart, bars cut by its edges included.
TEST(DashboardCardsTest, ChartPaintsEachExposedPartAsTheWholeChartShowsIt)
{
    CourseAveragesChart chart(averages(12));
    chart.resize(420, chart.height());
    const QImage whole = rendered(chart, QRegion(chart.rect()));
    const QRect bands[] = {
        QRect(0, 0, 420, 30), // the first bar, cut
        QRect(0, 95, 420, 170), // starting and ending in the middle of bars
        QRect(0, chart.height() - 70, 420, 70), // the last bar and the scale
        QRect(100, 200, 150, 1), // one line of pixels
    };
    for (const QRect& band : bands) {
        const QImage part = rendered(chart, QRegion(band));
        EXPECT_TRUE(part.copy(band) == whole.copy(band)) << "band at " << band.y() << ", " << band.height() << " high";
    }
}

// The names' column follows the font: a chart first painted in a small font and then
// given back the default one paints as a chart that always had the default font.
TEST(DashboardCardsTest, ChartMeasuresItsNamesAgainAfterAChangeOfFont)
{
    CourseAveragesChart changed(averages(3));
    changed.resize(600, changed.height());
    QFont small = changed.font();
    small.setPixelSize(6);
    changed.setFont(small);
    rendered(changed, QRegion(changed.rect()));
    changed.setFont(QFont());
    CourseAveragesChart fresh(averages(3));
    fresh.resize(600, fresh.height());
    const QImage image = rendered(fresh, QRegion(fresh.rect()));
    EXPECT_TRUE(rendered(changed, QRegion(changed.rect())) == image);
}

} // namespace

namespace {

// The attendance card of a large school in the narrowest cards the window gives: its
// title ("Taux de présence (2 325 excusés)") and its counts go on more lines, uncut.
TEST(DashboardCardsTest, TheAttendanceCardWrapsItsTitleAndCountsInsteadOfCuttingThem)
{
    Settings settings;
    const QList<AttendanceSlice> slices { { AttendanceStatus::Present, 77788 },
        { AttendanceStatus::Late, 1204 },
        { AttendanceStatus::Absent, 4500 },
        { AttendanceStatus::Excused, 2325 } };
    const StatCard::Content content { QStringLiteral("checkmark.square.fill"),
        Colours::Named::Orange,
        QStringLiteral("90 %"),
        QStringLiteral("Aucune séance"),
        DashboardTexts::attendanceTitle(slices),
        DashboardTexts::attendanceSegments(slices),
        QStringLiteral("dashboard.stat.attendance") };
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new StatCard(
        content, []() {}, settings, &window));
    column->addStretch(1);
    for (const int width : { 720, 300, 160 }) {
        window.resize(width, 400);
        window.show();
        // The new lines reach the card's height through a layout request at each level.
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
        }
        EXPECT_EQ(TestSupport::fitFindings(window), "") << width;
    }
}

} // namespace
