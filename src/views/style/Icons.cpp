/*
 * Turns a symbol name into an icon, taken from the desktop's icon theme when it has one and
 * otherwise drawn from SVG text held here. A name is looked up in `kTable`, which gives a theme
 * name and a drawing key; the key then finds a complete SVG document in `drawings()`. That text
 * goes into an engine that keeps it uncoloured and puts the colour in at each paint, so one
 * drawing serves the normal, disabled and selected states. Names without an entry end up as a
 * plain circle. The tables stay constant once built, so lookups need no set-up call.
 */
#include "views/style/Icons.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

namespace Icons {

namespace {

// Our own drawings, on a 16 by 16 grid, stroked and filled with "currentColor".
const QHash<QString, QString>& drawings()
{
    // Shared opening tag: shapes inherit no fill, a 1.4 stroke and round caps and joins unless
    // they override them. The word "currentColor" must keep this exact spelling, because the
    // engine finds it by plain text search when it paints.
    static const QString open = QStringLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round">)");
    static const QString close = QStringLiteral("</svg>");
    // Filled by a lambda that runs once, on the first call; later calls return the same hash. The
    // strings inserted below are only fragments, without the svg element, until the loop at the
    // end wraps them.
    static const QHash<QString, QString> shapes
        =
            [] {
                QHash<QString, QString> s;
                // The shoulders are an open curve from (2.5, 14.5) to (13.5, 14.5), so no line
                // closes the figure at the bottom.
                s.insert(QStringLiteral("person"),
                    QStringLiteral(
                        R"(<circle cx="8" cy="5" r="3"/><path d="M2.5 14.5c0-3 2.5-5 5.5-5s5.5 2 5.5 5"/>)"));
                // The right-hand figure has a smaller head (radius 2 against 2.5) and only half a
                // shoulder line, which makes it look as if it stood behind the left one.
                s.insert(QStringLiteral("people"),
                    QStringLiteral(
                        R"(<circle cx="5.5" cy="5.5" r="2.5"/><circle cx="11" cy="5" r="2"/><path d="M1 14c0-2.5 2-4.5 4.5-4.5S10 11.5 10 14"/><path d="M10.5 9.5c2.5 0 4.5 1.5 4.5 4"/>)"));
                // The 6.5 ring recurs in the other circled drawings. With half the stroke it
                // reaches 6.5 + 0.7 = 7.2 from the centre, so it spans 0.8 to 15.2 and is not
                // clipped by the 16-unit box.
                s.insert(QStringLiteral("person-circle"),
                    QStringLiteral(
                        R"(<circle cx="8" cy="8" r="6.5"/><circle cx="8" cy="6.5" r="2.2"/><path d="M4 12.8c1-1.6 2.4-2.3 4-2.3s3 .7 4 2.3"/>)"));
                // The two ticks run from y 1 to 4 and so cross the frame's top edge at 2.5. The
                // other calendar drawings repeat this frame, wholly or partly, and a change here
                // has to be made there too.
                s.insert(QStringLiteral("calendar"),
                    QStringLiteral(
                        R"(<rect x="1.5" y="2.5" width="13" height="12" rx="2"/><path d="M1.5 6h13M5 1v3M11 1v3"/>)"));
                s.insert(QStringLiteral("check"), QStringLiteral(R"(<path d="M3 8.5l3.2 3L13 4.5"/>)"));
                // The tick goes (5, 8.3), (7, 10.3), (11, 6). The square variant below uses the
                // same path, so both ticks sit alike in their frames.
                s.insert(QStringLiteral("check-circle"),
                    QStringLiteral(R"(<circle cx="8" cy="8" r="6.5"/><path d="M5 8.3l2 2 4-4.3"/>)"));
                s.insert(QStringLiteral("check-square"),
                    QStringLiteral(
                        R"(<rect x="2" y="2" width="12" height="12" rx="2.5"/><path d="M5 8.3l2 2 4-4.3"/>)"));
                s.insert(QStringLiteral("plus"), QStringLiteral(R"(<path d="M8 2.5v11M2.5 8h11"/>)"));
                s.insert(QStringLiteral("plus-circle"),
                    QStringLiteral(R"(<circle cx="8" cy="8" r="6.5"/><path d="M8 5v6M5 8h6"/>)"));
                s.insert(QStringLiteral("minus"), QStringLiteral(R"(<path d="M2.5 8h11"/>)"));
                // Same bar as the horizontal one in "plus-circle", so a plus and a minus button
                // shown side by side line up.
                s.insert(QStringLiteral("minus-circle"),
                    QStringLiteral(R"(<circle cx="8" cy="8" r="6.5"/><path d="M5 8h6"/>)"));
                s.insert(QStringLiteral("xmark"), QStringLiteral(R"(<path d="M3.5 3.5l9 9M12.5 3.5l-9 9"/>)"));
                s.insert(QStringLiteral("xmark-circle"),
                    QStringLiteral(R"(<circle cx="8" cy="8" r="6.5"/><path d="M5.7 5.7l4.6 4.6M10.3 5.7l-4.6 4.6"/>)"));
                // The two chevrons mirror each other about x = 8: the tip at 4.5 here becomes 16 -
                // 4.5 = 11.5 in the right one. Move a point in one and the other needs the
                // mirrored move.
                s.insert(QStringLiteral("chevron-left"), QStringLiteral(R"(<path d="M10 2.5L4.5 8l5.5 5.5"/>)"));
                s.insert(QStringLiteral("chevron-right"), QStringLiteral(R"(<path d="M6 2.5l5.5 5.5L6 13.5"/>)"));
                s.insert(QStringLiteral("chevron-up-down"),
                    QStringLiteral(R"(<path d="M4.5 6L8 2.5 11.5 6M4.5 10L8 13.5 11.5 10"/>)"));
                // The fill is set on the path because the opening tag turns it off; without it
                // only an outline would appear. The triangle to the right mirrors this one about x
                // = 8.
                s.insert(QStringLiteral("triangle-left"),
                    QStringLiteral(R"(<path d="M11 3v10L4 8z" fill="currentColor"/>)"));
                s.insert(QStringLiteral("triangle-right"),
                    QStringLiteral(R"(<path d="M5 3v10l7-5z" fill="currentColor"/>)"));
                s.insert(QStringLiteral("clock"),
                    QStringLiteral(R"(<circle cx="8" cy="8" r="6.5"/><path d="M8 4.5V8l2.5 1.5"/>)"));
                // The last segment is only 0.1 long. Its round caps, 0.7 on each side, turn it
                // into the dot of the exclamation mark; with flat caps it would be a hairline.
                s.insert(QStringLiteral("exclaim-circle"),
                    QStringLiteral(R"(<circle cx="8" cy="8" r="6.5"/><path d="M8 4.5v4.5M8 11.2v.1"/>)"));
                // The head's middle point is exactly the end of the shaft, here (8, 2.5), so shaft
                // and head meet without a gap. The left and down arrows are built the same way.
                s.insert(QStringLiteral("arrow-up"), QStringLiteral(R"(<path d="M8 14V2.5M3.5 7L8 2.5 12.5 7"/>)"));
                s.insert(QStringLiteral("arrow-left"), QStringLiteral(R"(<path d="M14 8H2.5M7 3.5L2.5 8 7 12.5"/>)"));
                s.insert(QStringLiteral("arrow-down"), QStringLiteral(R"(<path d="M8 2v11.5M3.5 9L8 13.5 12.5 9"/>)"));
                // The down arrow is the up arrow turned half a circle about the centre: the tip
                // (5, 2.5) becomes (11, 13.5).
                s.insert(QStringLiteral("arrow-up-down"),
                    QStringLiteral(R"(<path d="M5 13.5V2.5M2 5.5l3-3 3 3M11 2.5v11M8 10.5l3 3 3-3"/>)"));
                // Mirrored about y = 8 by the drawing that follows: the tip at 4.4 here is at 11.6
                // there.
                s.insert(QStringLiteral("arrow-up-circle"),
                    QStringLiteral(R"(<circle cx="8" cy="8" r="6.5"/><path d="M8 11.5v-7M5.2 7.2L8 4.4l2.8 2.8"/>)"));
                s.insert(QStringLiteral("arrow-down-circle"),
                    QStringLiteral(R"(<circle cx="8" cy="8" r="6.5"/><path d="M8 4.5v7M5.2 8.8L8 11.6l2.8-2.8"/>)"));
                // The box stops at (13, 10) and leaves its top right corner open, so the arrow to
                // (14, 2) passes through without touching an edge.
                s.insert(
                    QStringLiteral("arrow-out"), QStringLiteral(R"(<path d="M6 3H3v10h10v-3M9 2h5v5M14 2L7.5 8.5"/>)"));
                s.insert(QStringLiteral("arrow-right-square"),
                    QStringLiteral(
                        R"(<rect x="2" y="2" width="12" height="12" rx="2.5"/><path d="M5 8h6M8.5 5.5L11 8l-2.5 2.5"/>)"));
                // In the arc, "010 8" is written without separators: the large-arc flag 0, the
                // sweep flag 1, then the offset 0 and 8. Keep this in mind when changing such
                // numbers, as other arcs below are packed in the same way.
                s.insert(QStringLiteral("undo"),
                    QStringLiteral(R"(<path d="M5.5 3L2.5 6l3 3"/><path d="M2.5 6h7a4 4 0 010 8H7"/>)"));
                // Large-arc and sweep flags are both 1, so the arc runs clockwise from (13.5, 8)
                // most of the way round to (11.9, 4.1), where the arrow head sits. The remaining
                // eighth of the circle is the gap.
                s.insert(QStringLiteral("rotate-cw"),
                    QStringLiteral(R"(<path d="M13.5 8a5.5 5.5 0 11-1.6-3.9"/><path d="M12.5 1.5v3h-3"/>)"));
                // Mirror of "rotate-cw" about x = 8: the arc starts at 2.5 instead of 13.5, and
                // the sweep flag is 0 for the opposite direction.
                s.insert(QStringLiteral("rotate-ccw"),
                    QStringLiteral(R"(<path d="M2.5 8a5.5 5.5 0 101.6-3.9"/><path d="M3.5 1.5v3h3"/>)"));
                // The second arc and head are the first pair turned half a circle about the
                // centre: (13, 6.5) becomes (3, 9.5), and the head corner (3, 5) becomes (13, 11).
                s.insert(QStringLiteral("sync"),
                    QStringLiteral(
                        R"(<path d="M13 6.5A5.2 5.2 0 003.3 5M3 9.5A5.2 5.2 0 0012.7 11"/><path d="M3 2.5V5h2.5M13 13.5V11h-2.5"/>)"));
                // The arc and head of "rotate-ccw" with clock hands added in the middle.
                s.insert(QStringLiteral("history"),
                    QStringLiteral(
                        R"(<path d="M2.5 8a5.5 5.5 0 101.6-3.9"/><path d="M3.5 1.5v3h3M8 5v3.2l2.2 1.5"/>)"));
                // Both lines end at (4, 11.5), which is the top of the lower circle: 13 - 1.5.
                // Moving that circle means moving the two line ends with it.
                s.insert(QStringLiteral("branch"),
                    QStringLiteral(
                        R"(<circle cx="4" cy="3" r="1.5"/><circle cx="4" cy="13" r="1.5"/><circle cx="12" cy="5" r="1.5"/><path d="M4 4.5v7M12 6.5c0 3-8 2-8 5"/>)"));
                // The bin narrows downwards: its sides start at x 3.8 and 12.2 under the lid and
                // end at 4.6 and 11.4.
                s.insert(QStringLiteral("trash"),
                    QStringLiteral(R"(<path d="M2.5 4h11M6 4V2.5h4V4M3.8 4l.8 10h6.8l.8-10M6.5 6.5v5M9.5 6.5v5"/>)"));
                s.insert(QStringLiteral("pencil"), QStringLiteral(R"(<path d="M11 2.5l2.5 2.5L5.5 13H3v-2.5z"/>)"));
                s.insert(QStringLiteral("pencil-circle"),
                    QStringLiteral(R"(<circle cx="8" cy="8" r="6.5"/><path d="M9.6 4.8l1.6 1.6-4.8 4.8H4.8V9.6z"/>)"));
                // The shackle starts and ends at y 7, the top edge of the body, so the two shapes
                // join.
                s.insert(QStringLiteral("lock"),
                    QStringLiteral(
                        R"(<rect x="3" y="7" width="10" height="7.5" rx="1.5"/><path d="M5 7V5a3 3 0 016 0v2"/>)"));
                // This outline is copied in "shield-check" and "shield-lock"; edit the three
                // together or the shields will differ in shape.
                s.insert(QStringLiteral("shield"),
                    QStringLiteral(R"(<path d="M8 1.5l5.5 2v4.5c0 3.2-2.4 5.5-5.5 6.5-3.1-1-5.5-3.3-5.5-6.5V3.5z"/>)"));
                s.insert(QStringLiteral("shield-check"),
                    QStringLiteral(
                        R"(<path d="M8 1.5l5.5 2v4.5c0 3.2-2.4 5.5-5.5 6.5-3.1-1-5.5-3.3-5.5-6.5V3.5z"/><path d="M5.5 8l1.8 1.8L10.5 6.5"/>)"));
                s.insert(QStringLiteral("key"),
                    QStringLiteral(R"(<circle cx="5" cy="8" r="3"/><path d="M8 8h6.5M12 8v2.5M14 8v2"/>)"));
                s.insert(QStringLiteral("book"),
                    QStringLiteral(
                        R"(<path d="M3 2.5h8.5a1.5 1.5 0 011.5 1.5v10H4.5A1.5 1.5 0 013 12.5z"/><path d="M3 12.5A1.5 1.5 0 014.5 11H13"/>)"));
                s.insert(QStringLiteral("books"),
                    QStringLiteral(
                        R"(<rect x="2" y="2.5" width="3" height="11"/><rect x="6" y="2.5" width="3" height="11"/><path d="M10.2 3.2l2.8-.7 2 10.8-2.8.7z"/>)"));
                s.insert(QStringLiteral("building"),
                    QStringLiteral(
                        R"(<path d="M2 14.5h12M3 14.5V2h6v12.5M9 6h4v8.5M5 4.5h2M5 7h2M5 9.5h2M11 8.5h0M11 11h0"/>)"));
                s.insert(QStringLiteral("chart-bar"),
                    QStringLiteral(R"(<path d="M2 14h12M3.5 14V8M7 14V3.5M10.5 14V6.5M13 14v-3"/>)"));
                // The curve is flipped about y = 8 in the falling variant: its heights 11, 7, 9, 4
                // become 5, 9, 7, 12, while the axes stay the same.
                s.insert(
                    QStringLiteral("chart-line"), QStringLiteral(R"(<path d="M2 2v12h12M4 11l3-4 2.5 2L13.5 4"/>)"));
                s.insert(QStringLiteral("chart-line-down"),
                    QStringLiteral(R"(<path d="M2 2v12h12M4 5l3 4 2.5-2L13.5 12"/>)"));
                // The page outline is left open at the bottom right, since an unfilled lens drawn
                // over it would let the page's edges show through.
                s.insert(QStringLiteral("doc-search"),
                    QStringLiteral(
                        R"(<path d="M8.5 14.5h-5v-13h6l3 3v2.5"/><circle cx="11" cy="11" r="2.3"/><path d="M12.7 12.7l2 2"/>)"));
                // The pie has the large-arc flag set and covers three quarters. The loose slice
                // has its corner at (10, 6), 2 to the right and 2 above the pie's centre, which
                // makes the gap between them.
                s.insert(QStringLiteral("chart-pie"),
                    QStringLiteral(
                        R"(<path d="M8 1.5v6.5h6.5A6.5 6.5 0 118 1.5z"/><path d="M10 0.8a5.8 5.8 0 015.2 5.2H10z"/>)"));
                // The page with a cut corner, from (9.5, 1.5) to (12.5, 4.5), is the same path as
                // in the "doc" drawings; this one leaves out the fold to make room for the tall
                // middle bar.
                s.insert(QStringLiteral("report"),
                    QStringLiteral(R"(<path d="M3.5 1.5h6l3 3v10h-9z"/><path d="M5.5 12V9.5M8 12V7M10.5 12v-1.5"/>)"));
                // Nothing is filled, so the front sheet cannot hide the back one. The back sheet's
                // path therefore ends where the front begins, at (11, 5) and (5, 11).
                s.insert(QStringLiteral("copy"),
                    QStringLiteral(
                        R"(<rect x="5" y="5" width="9" height="9.5" rx="1.5"/><path d="M11 5V3a1.5 1.5 0 00-1.5-1.5H3.5A1.5 1.5 0 002 3v6.5A1.5 1.5 0 003.5 11H5"/>)"));
                // The board's top edge is interrupted from x 5.5 to 10.5, exactly the width of the
                // clip that sits there.
                s.insert(QStringLiteral("clipboard"),
                    QStringLiteral(
                        R"(<path d="M5.5 2.5H4a1.5 1.5 0 00-1.5 1.5v9.5A1.5 1.5 0 004 15h8a1.5 1.5 0 001.5-1.5V4A1.5 1.5 0 0012 2.5h-1.5"/><rect x="5.5" y="1" width="5" height="3" rx="1"/><path d="M5.5 8h5M5.5 11h3"/>)"));
                // An "exclaim-circle" turned over: here the dot is on top and the stem below. The
                // dot is again a 0.1 segment widened by its caps.
                s.insert(QStringLiteral("info"),
                    QStringLiteral(R"(<circle cx="8" cy="8" r="6.5"/><path d="M8 7.2v4.3M8 4.6v.1"/>)"));
                s.insert(QStringLiteral("warning"),
                    QStringLiteral(R"(<path d="M8 1.8l6.5 12H1.5z"/><path d="M8 6.2v3.8M8 12v.1"/>)"));
                // The three lines are 7, 4.4 and 2 long and share the centre x = 8, for example
                // 5.8 + 4.4 / 2 = 8. A new length needs a new start to stay centred.
                s.insert(QStringLiteral("filter"),
                    QStringLiteral(R"(<circle cx="8" cy="8" r="6.5"/><path d="M4.5 6h7M5.8 8.3h4.4M7 10.6h2"/>)"));
                // Eight spokes begin on the circle of radius 4.5 and point outwards: the top one
                // covers y 1.5 to 3.5, and 8 - 4.5 = 3.5.
                s.insert(QStringLiteral("gear"),
                    QStringLiteral(
                        R"(<circle cx="8" cy="8" r="2.3"/><path d="M8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4"/><circle cx="8" cy="8" r="4.5"/>)"));
                // The handle starts just off the lens: at 45 degrees the circle reaches about 6.8
                // + 4.8 x 0.707 = 10.2, and the line starts at 10.3.
                s.insert(QStringLiteral("search"),
                    QStringLiteral(R"(<circle cx="6.8" cy="6.8" r="4.8"/><path d="M10.3 10.3l4 4"/>)"));
                // One half of the chain is the other turned half a circle about the centre, so
                // point (x, y) in the first path matches (16 - x, 16 - y) in the second.
                s.insert(QStringLiteral("link"),
                    QStringLiteral(
                        R"(<path d="M7 9a3 3 0 004.2 0l2.3-2.3a3 3 0 00-4.2-4.2L8.2 3.6"/><path d="M9 7a3 3 0 00-4.2 0L2.5 9.3a3 3 0 004.2 4.2l1.1-1.1"/>)"));
                s.insert(QStringLiteral("paperclip"),
                    QStringLiteral(
                        R"(<path d="M13 7.5l-5.2 5.2a3.2 3.2 0 01-4.5-4.5L8.8 2.7a2.1 2.1 0 013 3L6.3 11.2a1 1 0 01-1.5-1.5L9.7 4.8"/>)"));
                s.insert(QStringLiteral("photo"),
                    QStringLiteral(
                        R"(<rect x="1.5" y="2.5" width="13" height="11" rx="2"/><circle cx="5.5" cy="6" r="1.3"/><path d="M1.5 12l4-3.5 3 2.5 2.5-2 3.5 3"/>)"));
                s.insert(QStringLiteral("envelope"),
                    QStringLiteral(R"(<path d="M1.5 6.5L8 2l6.5 4.5v7.5h-13z"/><path d="M1.5 6.5L8 10.5l6.5-4"/>)"));
                s.insert(QStringLiteral("eye"),
                    QStringLiteral(
                        R"(<path d="M1.5 8S4 3.5 8 3.5 14.5 8 14.5 8 12 12.5 8 12.5 1.5 8 1.5 8z"/><circle cx="8" cy="8" r="2"/>)"));
                // The shapes of "eye" plus a diagonal, so switching between the two icons changes
                // nothing but the stroke. "cloud-slash" uses the same diagonal.
                s.insert(QStringLiteral("eye-slash"),
                    QStringLiteral(
                        R"(<path d="M1.5 8S4 3.5 8 3.5 14.5 8 14.5 8 12 12.5 8 12.5 1.5 8 1.5 8z"/><circle cx="8" cy="8" r="2"/><path d="M2.5 2.5l11 11"/>)"));
                // The cloud outline is repeated in the check and slash variants and has to be
                // changed in the three of them.
                s.insert(QStringLiteral("cloud"),
                    QStringLiteral(R"(<path d="M4.5 12.5a3 3 0 01-.3-6 4 4 0 017.6-.8 3.4 3.4 0 01-.3 6.8z"/>)"));
                s.insert(QStringLiteral("cloud-check"),
                    QStringLiteral(
                        R"(<path d="M4.5 12.5a3 3 0 01-.3-6 4 4 0 017.6-.8 3.4 3.4 0 01-.3 6.8z"/><path d="M6 9l1.5 1.5L10.5 7.5"/>)"));
                s.insert(QStringLiteral("cloud-slash"),
                    QStringLiteral(
                        R"(<path d="M4.5 12.5a3 3 0 01-.3-6 4 4 0 017.6-.8 3.4 3.4 0 01-.3 6.8z"/><path d="M2.5 2.5l11 11"/>)"));
                // The bullets are 0.1 segments whose round caps make them dots as thick as the
                // lines.
                s.insert(QStringLiteral("list"),
                    QStringLiteral(R"(<path d="M6 4h8M6 8h8M6 12h8M2.5 4h.1M2.5 8h.1M2.5 12h.1"/>)"));
                // Each tile is 5 wide, at 2 and at 9, which leaves a gap of 2 between them and an
                // equal margin of 2 around.
                s.insert(QStringLiteral("grid"),
                    QStringLiteral(
                        R"(<rect x="2" y="2" width="5" height="5" rx="1"/><rect x="9" y="2" width="5" height="5" rx="1"/><rect x="2" y="9" width="5" height="5" rx="1"/><rect x="9" y="9" width="5" height="5" rx="1"/>)"));
                s.insert(QStringLiteral("sidebar"),
                    QStringLiteral(
                        R"(<rect x="1.5" y="2.5" width="13" height="11" rx="2"/><path d="M6 2.5v11M3 5h1.5M3 7h1.5"/>)"));
                s.insert(QStringLiteral("share"),
                    QStringLiteral(R"(<path d="M8 10V1.5M5 4.5l3-3 3 3M5.5 7H3.5v7.5h9V7h-2"/>)"));
                s.insert(QStringLiteral("pin"),
                    QStringLiteral(
                        R"(<path d="M8 9.5V14"/><circle cx="8" cy="5.5" r="3.5"/><ellipse cx="8" cy="14" rx="5" ry="1.3"/>)"));
                // A wider stroke than the inherited 1.4 gives larger dots: 2.4 high and 0.1 + 2.4
                // = 2.5 wide, centre to centre about 4.5 apart.
                s.insert(QStringLiteral("ellipsis"),
                    QStringLiteral(R"(<path d="M3.5 8h.1M8 8h.1M12.5 8h.1" stroke-width="2.4"/>)"));
                s.insert(QStringLiteral("bubble"),
                    QStringLiteral(
                        R"(<path d="M2 3.5a1.5 1.5 0 011.5-1.5h9A1.5 1.5 0 0114 3.5v6a1.5 1.5 0 01-1.5 1.5H7l-3.5 3v-3A1.5 1.5 0 012 9.5z"/><path d="M5 5.3h6M5 8h4"/>)"));
                // Same outline as "bubble", without the two text lines.
                s.insert(QStringLiteral("bubble-empty"),
                    QStringLiteral(
                        R"(<path d="M2 3.5a1.5 1.5 0 011.5-1.5h9A1.5 1.5 0 0114 3.5v6a1.5 1.5 0 01-1.5 1.5H7l-3.5 3v-3A1.5 1.5 0 012 9.5z"/>)"));
                s.insert(QStringLiteral("note"),
                    QStringLiteral(
                        R"(<rect x="2.5" y="1.5" width="11" height="13" rx="1.5"/><path d="M5 5h6M5 8h6M5 11h4"/>)"));
                s.insert(QStringLiteral("card"),
                    QStringLiteral(
                        R"(<rect x="1.5" y="3" width="13" height="10" rx="1.5"/><circle cx="5.5" cy="7" r="1.5"/><path d="M3.3 11c.5-1.2 1.2-1.7 2.2-1.7s1.7.5 2.2 1.7M9.5 6.5h3M9.5 9h3"/>)"));
                s.insert(QStringLiteral("cap"),
                    QStringLiteral(
                        R"(<path d="M8 3L1 6.5 8 10l7-3.5z"/><path d="M4 8v3.5c2 1.5 6 1.5 8 0V8M15 6.5v4"/>)"));
                s.insert(QStringLiteral("wrench"),
                    QStringLiteral(
                        R"(<path d="M10.5 1.8a3.5 3.5 0 00-3.9 4.8L2 11.2 4.8 14l4.6-4.6a3.5 3.5 0 004.8-3.9L12 7.7 8.3 4z"/>)"));
                s.insert(QStringLiteral("brush"),
                    QStringLiteral(
                        R"(<path d="M14 2L7.5 8.5M5.5 9.5c1.5 0 2.5 1 2 2.5S5 14.5 2 14c1-1 .5-4.5 3.5-4.5z"/>)"));
                s.insert(QStringLiteral("seal"),
                    QStringLiteral(
                        R"(<circle cx="8" cy="6.5" r="4.5"/><path d="M5.5 10.3L4.5 15 8 13.2l3.5 1.8-1-4.7"/>)"));
                s.insert(QStringLiteral("box"),
                    QStringLiteral(
                        R"(<path d="M8 1.5l6 3v7l-6 3-6-3v-7z"/><path d="M2 4.5l6 3 6-3M8 7.5v7M5 3l6 3"/>)"));
                // The key "circle" must stay in the hash: `svg` uses this drawing for unknown
                // symbols and for drawing keys that are not found.
                s.insert(QStringLiteral("circle"), QStringLiteral(R"(<circle cx="8" cy="8" r="6.5"/>)"));
                s.insert(QStringLiteral("archive"),
                    QStringLiteral(
                        R"(<rect x="1.5" y="2.5" width="13" height="3" rx="1"/><path d="M2.5 5.5v7a1 1 0 001 1h9a1 1 0 001-1v-7M6.5 8.5h3"/>)"));
                s.insert(QStringLiteral("star"),
                    QStringLiteral(
                        R"(<path d="M8 1.8l1.9 4 4.3.5-3.2 3 .9 4.3L8 11.4l-3.9 2.2.9-4.3-3.2-3 4.3-.5z"/>)"));
                s.insert(QStringLiteral("doc"),
                    QStringLiteral(R"(<path d="M3.5 1.5h6l3 3v10h-9z"/><path d="M9.5 1.5v3h3"/>)"));
                s.insert(QStringLiteral("doc-rich"),
                    QStringLiteral(
                        R"(<path d="M3.5 1.5h6l3 3v10h-9z"/><path d="M9.5 1.5v3h3M5.5 7.5h2v2h-2zM9 8h1.5M9 10h1.5M5.5 12.5h5"/>)"));
                s.insert(QStringLiteral("doc-chart"),
                    QStringLiteral(
                        R"(<path d="M3.5 1.5h6l3 3v10h-9z"/><path d="M9.5 1.5v3h3M5.5 8h3M5.5 10.3h5M5.5 12.5h2"/>)"));
                s.insert(QStringLiteral("table"),
                    QStringLiteral(
                        R"(<rect x="1.5" y="2.5" width="13" height="11" rx="1.5"/><path d="M1.5 6h13M1.5 9.7h13M6 2.5v11"/>)"));
                // The outer ring equals that of "circle", so swapping the two for an on and an off
                // state does not move the ring.
                s.insert(QStringLiteral("radio-on"),
                    QStringLiteral(
                        R"(<circle cx="8" cy="8" r="6.5"/><circle cx="8" cy="8" r="3" fill="currentColor"/>)"));
                // The calendar frame is cut open from (8, 14.5) round to (14.5, 7). The small
                // clock takes that corner, spanning 8.5 to 14.5 both ways.
                s.insert(QStringLiteral("clock-badge"),
                    QStringLiteral(
                        R"(<path d="M8 14.5H3a1.5 1.5 0 01-1.5-1.5V4A1.5 1.5 0 013 2.5h10A1.5 1.5 0 0114.5 4v3M1.5 6h13M5 1v3M11 1v3"/><circle cx="11.5" cy="11.5" r="3"/><path d="M11.5 10v1.6l1 .7"/>)"));
                s.insert(QStringLiteral("calendar-alert"),
                    QStringLiteral(
                        R"(<path d="M9 14.5H3a1.5 1.5 0 01-1.5-1.5V4A1.5 1.5 0 013 2.5h10A1.5 1.5 0 0114.5 4v5M1.5 6h13M5 1v3M11 1v3M12.5 10.5v2M12.5 14.5v.1"/>)"));
                // This frame, open from (8.5, 14.5) to (14.5, 8.5), is shared with the plus and
                // minus variants that follow; only the mark in the free corner differs.
                s.insert(QStringLiteral("calendar-check"),
                    QStringLiteral(
                        R"(<path d="M8.5 14.5H3a1.5 1.5 0 01-1.5-1.5V4A1.5 1.5 0 013 2.5h10A1.5 1.5 0 0114.5 4v4.5M1.5 6h13M5 1v3M11 1v3M9.5 12.3l1.7 1.7 3.3-3.5"/>)"));
                s.insert(QStringLiteral("calendar-plus"),
                    QStringLiteral(
                        R"(<path d="M8.5 14.5H3a1.5 1.5 0 01-1.5-1.5V4A1.5 1.5 0 013 2.5h10A1.5 1.5 0 0114.5 4v4.5M1.5 6h13M5 1v3M11 1v3M12 10v5M9.5 12.5h5"/>)"));
                // Keeps the horizontal bar of "calendar-plus" and drops the vertical one.
                s.insert(QStringLiteral("calendar-minus"),
                    QStringLiteral(
                        R"(<path d="M8.5 14.5H3a1.5 1.5 0 01-1.5-1.5V4A1.5 1.5 0 013 2.5h10A1.5 1.5 0 0114.5 4v4.5M1.5 6h13M5 1v3M11 1v3M9.5 12.5h5"/>)"));
                // The figure of "person" moved left by 1.5, with its right shoulder stopped at
                // (9.7, 10.4) to free the lower right corner for a badge. The check, cross and
                // question variants share this body.
                s.insert(QStringLiteral("person-plus"),
                    QStringLiteral(
                        R"(<circle cx="6.5" cy="5" r="3"/><path d="M1 14.5c0-3 2.5-5 5.5-5 1.2 0 2.3.3 3.2.9M12.5 9.5v5M10 12h5"/>)"));
                s.insert(QStringLiteral("person-check"),
                    QStringLiteral(
                        R"(<circle cx="6.5" cy="5" r="3"/><path d="M1 14.5c0-3 2.5-5 5.5-5 1.2 0 2.3.3 3.2.9M10 12l1.5 1.5 3-3"/>)"));
                s.insert(QStringLiteral("person-xmark"),
                    QStringLiteral(
                        R"(<circle cx="6.5" cy="5" r="3"/><path d="M1 14.5c0-3 2.5-5 5.5-5 1.2 0 2.3.3 3.2.9M10.5 10.5l3.5 3.5M14 10.5l-3.5 3.5"/>)"));
                s.insert(QStringLiteral("person-question"),
                    QStringLiteral(
                        R"(<circle cx="6.5" cy="5" r="3"/><path d="M1 14.5c0-3 2.5-5 5.5-5 1.2 0 2.3.3 3.2.9M10.5 10.5a1.7 1.7 0 113 1.1c-.6.4-1 .7-1 1.4M12.5 14.8v.1"/>)"));
                // Four separate corner brackets form the frame; its edges are deliberately not
                // joined.
                s.insert(QStringLiteral("face"),
                    QStringLiteral(
                        R"(<path d="M1.5 5V3a1.5 1.5 0 011.5-1.5h2M11 1.5h2A1.5 1.5 0 0114.5 3v2M14.5 11v2a1.5 1.5 0 01-1.5 1.5h-2M5 14.5H3A1.5 1.5 0 011.5 13v-2M5.5 6v1M10.5 6v1M8 6v3H7M5.5 11c1.5 1 3.5 1 5 0"/>)"));
                s.insert(QStringLiteral("fingerprint"),
                    QStringLiteral(
                        R"(<path d="M4 13c1-1.5 1-3 1-5a3 3 0 016 0c0 2.5-.3 4.5-1.2 6M8 8c0 2.5-.5 4.5-1.8 6.5M2.5 10.5c.2-1 .3-1.7.3-2.5a5.2 5.2 0 0110.4 0c0 1.2-.1 2.3-.3 3.3"/>)"));
                s.insert(QStringLiteral("desk"),
                    QStringLiteral(R"(<path d="M1.5 7h13M3 7v7M13 7v7M6 7v4h7"/><circle cx="8" cy="3" r="1.8"/>)"));
                s.insert(QStringLiteral("exception"),
                    QStringLiteral(
                        R"(<rect x="1.5" y="2.5" width="13" height="12" rx="2"/><path d="M1.5 6h13M5.5 8.5l5 5M10.5 8.5l-5 5"/>)"));
                // The lock's body is filled and has a thinner stroke, because at this size an
                // outline of 1.4 would nearly close the small rectangle anyway.
                s.insert(QStringLiteral("shield-lock"),
                    QStringLiteral(
                        R"(<path d="M8 1.5l5.5 2v4.5c0 3.2-2.4 5.5-5.5 6.5-3.1-1-5.5-3.3-5.5-6.5V3.5z"/><path d="M6.5 7.3V6.2a1.5 1.5 0 013 0v1.1"/><rect x="5.4" y="7.3" width="5.2" height="3.9" rx=".8" fill="currentColor" stroke-width="1"/>)"));
                s.insert(QStringLiteral("timeline"),
                    QStringLiteral(
                        R"(<path d="M2.5 1.5v13"/><rect x="5" y="2.5" width="9" height="4" rx="1"/><rect x="5" y="9.5" width="6" height="4" rx="1"/>)"));
                s.insert(QStringLiteral("bell"),
                    QStringLiteral(
                        R"(<path d="M2.5 12c1.2-1 1.7-2.3 1.7-4V6.8a3.8 3.8 0 017.6 0V8c0 1.7.5 3 1.7 4z"/><path d="M6.5 13.8a1.6 1.6 0 003 0M8 1.5v1.5"/>)"));
                s.insert(QStringLiteral("doc-text"),
                    QStringLiteral(
                        R"(<path d="M3.5 1.5h6l3 3v10h-9z"/><path d="M9.5 1.5v3h3M5.5 7.5h5M5.5 10h5M5.5 12.5h3"/>)"));
                // Flat caps are needed here. The dashes are 1.5 apart, for example from x 5 to 6.5
                // on the top edge; round caps would add 0.7 at each end and shrink the gap to 0.1,
                // making the square look solid.
                s.insert(QStringLiteral("square-dashed"),
                    QStringLiteral(
                        R"(<path stroke-linecap="butt" d="M2 5V4a2 2 0 012-2h1M11 2h1a2 2 0 012 2v1M14 11v1a2 2 0 01-2 2h-1M5 14H4a2 2 0 01-2-2v-1M6.5 2h3M14 6.5v3M9.5 14h-3M2 9.5v-3"/>)"));
                s.insert(QStringLiteral("drive"),
                    QStringLiteral(
                        R"(<rect x="1.5" y="4" width="13" height="8" rx="2"/><path d="M1.5 9h13M4 10.5h3M11.5 10.5h.1"/>)"));
                // The group lowers the stroke to 1.2 for both wheels, since their teeth are finer
                // than the lines of the other drawings. Each wheel is one closed polygon with a
                // separate circle for its hub.
                s.insert(QStringLiteral("gears"),
                    QStringLiteral(
                        R"(<g stroke-width="1.2"><path d="M6.1 2.4L6.7 1.2L8.1 1.8L7.7 3.1L8.3 3.7L9.6 3.3L10.2 4.7L9 5.3L9 6.1L10.2 6.7L9.6 8.1L8.3 7.7L7.7 8.3L8.1 9.6L6.7 10.2L6.1 9L5.3 9L4.7 10.2L3.3 9.6L3.7 8.3L3.1 7.7L1.8 8.1L1.2 6.7L2.4 6.1L2.4 5.3L1.2 4.7L1.8 3.3L3.1 3.7L3.7 3.1L3.3 1.8L4.7 1.2L5.3 2.4z"/><circle cx="5.7" cy="5.7" r="1.4"/><path d="M11.7 9.8L12 8.8L13.6 9.2L13.3 10.2L13.8 10.7L14.8 10.4L15.2 12L14.2 12.3L14 12.9L14.8 13.6L13.6 14.8L12.9 14L12.3 14.2L12 15.2L10.4 14.8L10.7 13.8L10.2 13.3L9.2 13.6L8.8 12L9.8 11.7L10 11.1L9.2 10.4L10.4 9.2L11.1 10z"/><circle cx="12" cy="12" r=".9"/></g>)"));
                // Runs after the last insert, so that each fragment gets the wrapper exactly once.
                // An insert placed below this loop would stay a bare fragment and not be a valid
                // SVG document. Two inserts under one key keep only the later drawing.
                for (auto it = s.begin(); it != s.end(); ++it) {
                    it.value() = open + it.value() + close;
                }
                return s;
            }();
    return shapes;
}

// One row of the lookup table. Plain character pointers let the table be a compile-time constant;
// they are turned into QString only when a lookup asks for them.
struct Entry
{
    // The name callers pass in, matched exactly and with case. It should be unique, since the
    // search stops at the first match.
    const char* symbol;
    // An empty text means that no theme icon is tried: "bubble.left" goes straight to its own
    // drawing.
    const char* theme;
    // A key of `drawings()`. Several symbols may share one: "clock" and "clock.fill" both use
    // "clock". A misspelt key gives no error, just the plain circle.
    const char* drawing;
};

// Symbol name, freedesktop icon-theme name, our drawing.
constexpr Entry kTable[] = {
    { "arrow.clockwise", "view-refresh", "rotate-cw" },
    { "arrow.counterclockwise", "edit-undo", "rotate-ccw" },
    { "arrow.down", "go-down", "arrow-down" },
    { "arrow.down.circle", "go-down", "arrow-down-circle" },
    { "arrow.down.circle.fill", "go-down", "arrow-down-circle" },
    { "arrow.right.square", "go-next", "arrow-right-square" },
    { "arrow.triangle.2.circlepath", "view-refresh", "sync" },
    { "arrow.triangle.branch", "vcs-branch", "branch" },
    { "arrow.up", "go-up", "arrow-up" },
    { "arrow.up.arrow.down", "view-sort", "arrow-up-down" },
    { "arrow.up.circle.fill", "go-up", "arrow-up-circle" },
    { "arrow.up.forward", "external-link", "arrow-out" },
    { "arrow.up.right.square", "external-link", "arrow-out" },
    { "archivebox", "package-x-generic", "archive" },
    { "archivebox.fill", "package-x-generic", "archive" },
    { "arrow.left", "go-previous", "arrow-left" },
    { "arrow.uturn.backward", "edit-undo", "undo" },
    { "arrow.uturn.left", "edit-undo", "undo" },
    { "arrowtriangle.left.fill", "pan-start-symbolic", "triangle-left" },
    { "arrowtriangle.right.fill", "pan-end-symbolic", "triangle-right" },
    { "bell.fill", "preferences-system-notifications", "bell" },
    { "book.closed", "accessories-dictionary", "book" },
    { "book.closed.fill", "accessories-dictionary", "book" },
    { "book.fill", "accessories-dictionary", "book" },
    { "books.vertical.fill", "folder-documents", "books" },
    { "bubble.left", "", "bubble-empty" },
    { "building.2", "go-home", "building" },
    { "building.2.fill", "go-home", "building" },
    { "calendar", "x-office-calendar", "calendar" },
    { "calendar.badge.checkmark", "x-office-calendar", "calendar-check" },
    { "calendar.badge.clock", "appointment-soon", "clock-badge" },
    { "calendar.badge.exclamationmark", "appointment-missed", "calendar-alert" },
    { "calendar.badge.minus", "list-remove", "calendar-minus" },
    { "calendar.badge.plus", "appointment-new", "calendar-plus" },
    { "calendar.day.timeline.left", "view-calendar-day", "timeline" },
    { "chart.bar.doc.horizontal", "x-office-spreadsheet", "report" },
    { "chart.bar.fill", "view-statistics", "chart-bar" },
    { "chart.bar.doc.horizontal.fill", "x-office-presentation", "doc-chart" },
    { "chart.line.downtrend.xyaxis", "", "chart-line-down" },
    { "chart.line.uptrend.xyaxis", "view-statistics", "chart-line" },
    { "chart.pie.fill", "view-statistics", "chart-pie" },
    { "checkmark", "object-select", "check" },
    { "checkmark.circle", "emblem-ok", "check-circle" },
    { "checkmark.circle.fill", "emblem-ok", "check-circle" },
    { "checkmark.icloud", "emblem-synchronized", "cloud-check" },
    { "checkmark.seal.fill", "emblem-default", "seal" },
    { "checkmark.shield", "security-high", "shield-check" },
    { "checkmark.square.fill", "checkbox-checked", "check-square" },
    { "chevron.left", "go-previous", "chevron-left" },
    { "chevron.right", "go-next", "chevron-right" },
    { "chevron.up.chevron.down", "pan-up-down", "chevron-up-down" },
    { "circle", "radio", "circle" },
    { "clock", "appointment-soon", "clock" },
    { "clock.arrow.circlepath", "document-open-recent", "history" },
    { "clock.fill", "appointment-soon", "clock" },
    { "doc.fill", "text-x-generic", "doc" },
    { "doc.on.clipboard", "edit-paste", "clipboard" },
    { "doc.richtext", "application-pdf", "doc-rich" },
    { "doc.richtext.fill", "application-pdf", "doc-rich" },
    { "doc.on.doc", "edit-copy", "copy" },
    { "doc.text.fill", "x-office-document", "doc-text" },
    { "doc.text.magnifyingglass", "edit-find", "doc-search" },
    { "ellipsis", "view-more", "ellipsis" },
    { "envelope", "mail-send", "envelope" },
    { "envelope.open", "mail-read", "envelope" },
    { "envelope.open.fill", "mail-read", "envelope" },
    { "exception", "appointment-missed", "exception" },
    { "exclamationmark.circle.fill", "dialog-information", "exclaim-circle" },
    { "exclamationmark.triangle", "dialog-warning", "warning" },
    { "exclamationmark.triangle.fill", "dialog-warning", "warning" },
    { "externaldrive.fill", "drive-harddisk", "drive" },
    { "eye", "view-visible", "eye" },
    { "eye.slash", "view-hidden", "eye-slash" },
    { "faceid", "", "face" },
    { "gearshape", "preferences-system", "gear" },
    { "gearshape.2.fill", "preferences-other", "gears" },
    { "graduationcap.fill", "applications-education", "cap" },
    { "icloud.slash", "network-offline", "cloud-slash" },
    { "info.circle", "dialog-information", "info" },
    { "key.fill", "dialog-password", "key" },
    { "largecircle.fill.circle", "radio-checked", "radio-on" },
    { "line.3.horizontal.decrease.circle", "view-filter", "filter" },
    { "line.3.horizontal.decrease.circle.fill", "view-filter", "filter" },
    { "link", "insert-link", "link" },
    { "list.bullet", "view-list-details", "list" },
    { "lock.fill", "system-lock-screen", "lock" },
    { "lock.shield.fill", "security-high", "shield-lock" },
    { "magnifyingglass", "edit-find", "search" },
    { "mappin.and.ellipse", "mark-location", "pin" },
    { "minus", "list-remove", "minus" },
    { "minus.circle", "list-remove", "minus-circle" },
    { "minus.circle.fill", "list-remove", "minus-circle" },
    { "note.text", "text-x-generic", "note" },
    { "paintbrush.fill", "color-select", "brush" },
    { "paperclip", "mail-attachment", "paperclip" },
    { "pencil", "document-edit", "pencil" },
    { "pencil.and.list.clipboard", "document-edit", "clipboard" },
    { "pencil.circle.fill", "document-edit", "pencil-circle" },
    { "person.2", "system-users", "people" },
    { "person.2.fill", "system-users", "people" },
    { "person.crop.circle", "avatar-default", "person-circle" },
    { "person.crop.circle.badge.checkmark", "avatar-default", "person-check" },
    { "person.crop.circle.badge.plus", "contact-new", "person-plus" },
    { "person.crop.circle.badge.questionmark", "avatar-default", "person-question" },
    { "person.crop.circle.badge.xmark", "avatar-default", "person-xmark" },
    { "person.fill", "user-identity", "person" },
    { "person.fill.checkmark", "user-identity", "person-check" },
    { "person.fill.xmark", "", "person-xmark" },
    { "person.text.rectangle.fill", "contact-new", "card" },
    { "photo", "image-x-generic", "photo" },
    { "photo.fill", "image-x-generic", "photo" },
    { "plus", "list-add", "plus" },
    { "plus.circle", "list-add", "plus-circle" },
    { "plus.circle.fill", "list-add", "plus-circle" },
    { "rosette", "emblem-favorite", "seal" },
    { "shippingbox", "package-x-generic", "box" },
    { "sidebar.left", "view-left-pane", "sidebar" },
    { "square.and.arrow.up", "document-send", "share" },
    { "square.dashed", "", "square-dashed" },
    { "square.grid.2x2", "view-grid", "grid" },
    { "square.grid.2x2.fill", "view-grid", "grid" },
    { "star.fill", "starred", "star" },
    { "studentdesk", "", "desk" },
    { "tablecells", "text-csv", "table" },
    { "tablecells.badge.ellipsis", "x-office-spreadsheet", "table" },
    { "tablecells.fill", "x-office-spreadsheet", "table" },
    { "text.bubble.fill", "mail-message", "bubble" },
    { "touchid", "", "fingerprint" },
    { "trash", "edit-delete", "trash" },
    { "wrench.and.screwdriver.fill", "applications-system", "wrench" },
    { "xmark", "window-close", "xmark" },
    { "xmark.circle", "edit-clear", "xmark-circle" },
    { "xmark.circle.fill", "edit-clear", "xmark-circle" },
};

// Finds the row of a symbol, or null when there is none, so callers must test the result. The
// pointer leads into the static table and never needs to be freed.
const Entry* entryFor(const QString& symbolName)
{
    // A linear search, so the order of the rows matters only for duplicates.
    for (const Entry& entry : kTable) {
        if (symbolName == QLatin1String(entry.symbol)) {
            return &entry;
        }
    }
    return nullptr;
}

// Renders one SVG text on demand, at any size, in one colour (or the palette's text colour).
class SvgIconEngine : public QIconEngine
{
public:
    // An invalid `colour` is meaningful: it asks for the palette's text colour, looked up when
    // painting.
    SvgIconEngine(QString svg, QColor colour)
        : m_svg(std::move(svg))
        , m_colour(std::move(colour))
    {
    }

    // Builds the coloured SVG text and renders it anew on each call. `pixmap` comes through here
    // too, so both ways of showing the icon give the same picture.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The palette is read here and not in the constructor, so an icon without its own colour
        // follows a switch between light and dark at its next paint.
        QColor colour = m_colour.isValid() ? m_colour : QGuiApplication::palette().color(QPalette::WindowText);
        // The disabled and selected states replace even an explicitly chosen colour, so that a
        // disabled icon looks disabled and a selected one stays legible on the highlight.
        if (mode == QIcon::Disabled) {
            colour = QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
        } else if (mode == QIcon::Selected) {
            colour = QGuiApplication::palette().color(QPalette::HighlightedText);
        }
        // Works on a copy: `m_svg` must keep its placeholder for the next paint, which may need
        // another colour.
        QString text = m_svg;
        // Replaces strokes and fills alike. The format is "#rrggbb", so the alpha part is not
        // carried over: red at half opacity becomes "#ff0000" and is drawn opaque.
        text.replace(QLatin1String("currentColor"), colour.name(QColor::HexRgb));
        QSvgRenderer renderer(text.toUtf8());
        // Without this the drawing would be stretched to the rectangle. With it, a 32 by 16 target
        // shows a 16 by 16 picture.
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(painter, QRectF(rect));
    }

    // Gives the picture for callers that want pixels; `size` is used as it is for the pixmap, and
    // the vector text is rendered directly at that size instead of being scaled.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap has undefined content, and the drawings leave most of the square unpainted,
        // so it has to be cleared first.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The copy belongs to the caller. It takes the uncoloured text and the original colour, valid
    // or not, so it follows the palette just as this engine does.
    QIconEngine* clone() const override { return new SvgIconEngine(m_svg, m_colour); }

private:
    // A whole SVG document with "currentColor" still in it.
    QString m_svg;
    QColor m_colour;
};

} // namespace

// Gives an empty text both for an unknown symbol and for a row without a theme name; test it with
// `isEmpty`, as `icon` does.
QString themeName(const QString& symbolName)
{
    const Entry* entry = entryFor(symbolName);
    return entry ? QString::fromLatin1(entry->theme) : QString();
}

// Never comes back empty as long as "circle" is in the hash, since that drawing covers both ways a
// lookup can miss.
QString svg(const QString& symbolName)
{
    const Entry* entry = entryFor(symbolName);
    // First fallback: a symbol without a row, say "foo", gets the key "circle".
    const QString key = entry ? QString::fromLatin1(entry->drawing) : QStringLiteral("circle");
    // Second fallback: a row whose key has no drawing gets the circle as the default value.
    return drawings().value(key, drawings().value(QStringLiteral("circle")));
}

// Skips the icon theme, for places where the colour must be controlled. An invalid `colour`
// follows the palette's text colour.
QIcon drawn(const QString& symbolName, const QColor& colour)
{
    // The QIcon takes ownership of the engine and deletes it with its last copy.
    return QIcon(new SvgIconEngine(svg(symbolName), colour));
}

// Prefers the desktop's own icon so that the application blends in, and falls back to the built-in
// drawing. A theme icon keeps the look its theme gives it; the colouring done in the engine
// applies only to the fallback.
QIcon icon(const QString& symbolName)
{
    const QString theme = themeName(symbolName);
    // The empty test skips the theme search for rows without a theme name. The second test matters
    // because `fromTheme` would give an empty icon for a name the theme lacks.
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme)) {
        return QIcon::fromTheme(theme);
    }
    return drawn(symbolName);
}

// Lists the symbols in table order, duplicates included if there were some. Building from the
// table keeps the list in step with what `entryFor` can find.
QStringList symbolNames()
{
    QStringList names;
    for (const Entry& entry : kTable) {
        names.append(QString::fromLatin1(entry.symbol));
    }
    return names;
}

} // namespace Icons
