#include "views/widgets/PopoverSectionLabel.h"

#include "views/style/Colours.h"

PopoverSectionLabel::PopoverSectionLabel(const QString& title, QWidget* parent)
    : QLabel(title, parent)
{
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    f.setWeight(QFont::DemiBold);
    f.setCapitalization(QFont::AllUppercase);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Colours::secondary(p));
    setPalette(p);
}
