#pragma once

#include <QColor>

class QPalette;

// The colours of a capsule label (an option, a kind, a result) drawn in a list row.
// Off the selection: a light tint of its colour behind a text in that colour. On a
// selected row the tint would melt into the selection colour, so the capsule turns to
// the selection's text colour behind a text in its colour, darkened or lightened until
// it reads on that capsule.
struct PillColours
{
    QColor fill;
    QColor text;

    static PillColours of(const QColor& colour, double tint, bool onSelection, const QPalette& palette);

    // The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
    static double contrast(const QColor& a, const QColor& b);

    // `top`, maybe translucent, laid over the opaque `bottom`.
    static QColor over(const QColor& top, const QColor& bottom);

    // `text` darkened (on a light ground) or lightened (on a dark one) until it reads
    // on the opaque `ground`.
    static QColor readableOn(const QColor& text, const QColor& ground);
};
