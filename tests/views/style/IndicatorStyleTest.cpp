#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include "views/style/IndicatorStyle.h"

namespace {

// A window of that lightness, its text light on a dark ground and dark on a light one.
QPalette paletteOfLightness(int lightness)
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor::fromHsl(210, 20, lightness));
    palette.setColor(QPalette::Base, QColor::fromHsl(210, 20, lightness));
    palette.setColor(QPalette::WindowText, lightness < 128 ? QColor(235, 235, 235) : QColor(20, 20, 20));
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    return palette;
}

QImage drawn(const QStyle& style, QStyle::PrimitiveElement element, const QStyleOption& option)
{
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(option.palette.color(QPalette::Window));
    QPainter painter(&image);
    style.drawPrimitive(element, &option, &painter, nullptr);
    return image;
}

enum class Edge {
    None, // drawn as the platform style draws it
    Shade, // an edge of the text colour
    Highlight, // an edge of the highlight colour
};

struct EdgeCase
{
    const char* name;
    QStyle::PrimitiveElement element;
    int lightness;
    QStyle::State state;
    Edge edge;
};

} // namespace

// On a dark window the frames of text fields, check boxes and radio buttons get an edge
// that the platform style leaves out; a focused field keeps the style's highlight alone,
// and a box reached from the keyboard takes the highlight's colour. A window of
// lightness 128 already counts as light.
TEST(IndicatorStyleTest, DarkWindowsGetAnEdgeThatNeverCoversTheFocus)
{
    using S = QStyle;
    const S::State on = S::State_Enabled;
    const EdgeCase cases[] = {
        { "field on a window of lightness 127", S::PE_FrameLineEdit, 127, on, Edge::Shade },
        { "field on a window of lightness 128", S::PE_FrameLineEdit, 128, on, Edge::None },
        { "disabled field", S::PE_FrameLineEdit, 40, S::State_None, Edge::Shade },
        { "focused field", S::PE_FrameLineEdit, 40, on | S::State_HasFocus, Edge::None },
        { "focused field reached from the keyboard",
            S::PE_FrameLineEdit,
            40,
            on | S::State_HasFocus | S::State_KeyboardFocusChange,
            Edge::None },
        { "check box on a window of lightness 127", S::PE_IndicatorCheckBox, 127, on, Edge::Shade },
        { "check box on a window of lightness 128", S::PE_IndicatorCheckBox, 128, on, Edge::None },
        { "check box in a list", S::PE_IndicatorItemViewItemCheck, 40, on | S::State_On, Edge::Shade },
        { "radio button", S::PE_IndicatorRadioButton, 40, on, Edge::Shade },
        { "check box focused by a click", S::PE_IndicatorCheckBox, 40, on | S::State_HasFocus, Edge::Shade },
        { "check box reached from the keyboard",
            S::PE_IndicatorCheckBox,
            40,
            on | S::State_HasFocus | S::State_KeyboardFocusChange,
            Edge::Highlight },
    };
    const IndicatorStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    const std::unique_ptr<QStyle> platform(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStyleOptionFrame option;
        option.rect = c.element == S::PE_FrameLineEdit ? QRect(0, 0, 120, 28) : QRect(0, 0, 16, 16);
        option.palette = paletteOfLightness(c.lightness);
        option.state = c.state;
        option.lineWidth = 1;
        const QImage ours = drawn(style, c.element, option);
        const QImage theirs = drawn(*platform, c.element, option);
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(ours == theirs, c.edge == Edge::None);
        if (c.edge == Edge::None) {
            continue;
        }
        // The edge's middle on the left side: the highlight in full, or a shade lighter than
        // what the platform style leaves on a dark ground.
        const QPoint side(0, option.rect.height() / 2);
        const QColor edge = ours.pixelColor(side);
        if (c.edge == Edge::Highlight) {
            EXPECT_EQ(edge.rgb(), option.palette.color(QPalette::Highlight).rgb());
        } else {
            EXPECT_GT(edge.lightness(), theirs.pixelColor(side).lightness());
            EXPECT_NE(edge.rgb(), option.palette.color(QPalette::Highlight).rgb());
        }
    }
}
