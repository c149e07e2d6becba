#pragma once

#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// What of a window's text a reader cannot see whole. Each finding is one line naming
// the widget (its test id, else its class under the nearest named parent) and why:
// - a label, button, check box, tab, combo box, placeholder or header section whose
//   text is wider or taller than the room it has (Qt then elides or clips it), and a
//   tab its bar cannot show whole (the bar scrolls); a placeholder the field's tooltip
//   holds whole may be elided;
// - a visible widget that reaches out of its parent or of the window, other than one
//   scrolled inside a scroll area;
// - a label or button that another visible widget, not its parent or child, covers;
// - a sideways scroll bar shown by a page or a one-column list;
// - a page or a row widget that reaches past the right end of a scroll area that does
//   not scroll sideways.
// Only what is shown counts: hidden pages, collapsed panes and rows scrolled out of sight
// are not looked at.
namespace TextFit {

QStringList findings(const QWidget& window);

// Gives `label` room above its line for the accents of capitals ("É", "À"), which rise
// above the ascent of some fonts at small sizes and would be clipped in a label sized to
// its line. Call it once the label has its font.
void leaveRoomForAccents(QLabel& label);

// `address` (an e-mail address) with places where a wrapped label may break its line:
// before the "@" and before each dot, never inside a name. The marks are zero-width.
QString breakableAddress(const QString& address);

} // namespace TextFit
