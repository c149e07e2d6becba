#pragma once

class QWidget;

// A window that opens with the keyboard in its first field draws that field's focus
// ring at once, as after a Tab: a picker or a button otherwise shows its ring only once
// the keyboard has moved the focus in the window. Until the window is first active.
namespace FocusOnOpening {

// `field` takes the keyboard; its window shows the ring when it opens.
void give(QWidget* field);

} // namespace FocusOnOpening
