#pragma once

class QAbstractButton;

// The keyboard's place on a flat button. The style draws no focus mark on a button
// without a frame (flat, or borderless by its style sheet), so Tab would land on it
// unseen: this draws the highlight-coloured ring inside the button while it holds a
// focus the window got from the keyboard, as the style marks its framed buttons
// (a mouse click leaves no ring). Layout and size stay as they are.
namespace FlatButtonFocus {

// Shows the ring on `button` from now on; a second call changes nothing. A button that
// never takes the focus never shows it.
void apply(QAbstractButton* button);

} // namespace FlatButtonFocus
