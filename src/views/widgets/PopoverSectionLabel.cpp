#include "views/widgets/PopoverSectionLabel.h"

#include "views/style/Colours.h"
#include "views/widgets/TextFit.h"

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
    // Shown in capitals, a title such as "À traiter" rises above its line.
    TextFit::leaveRoomForAccents(*this);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Colours::secondary(p));
    setPalette(p);
}
