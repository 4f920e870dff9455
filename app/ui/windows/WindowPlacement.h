#pragma once

class QRect;
class QWidget;

namespace lumelo {

// The first time `window` opens: at its preferred size, or smaller when the
// screen's free area (less room for the window manager's frame) is smaller,
// and centred in that area. Its minimum shrinks with it, so a window never
// asks for more than the screen has, at any scale.
void placeOnScreen(QWidget& window);

// Puts `window` at `geometry`, which it keeps as if placed there by the user.
void keepPlace(QWidget& window, const QRect& geometry);

// Shows `window` raised, active and not minimised; placed on the screen the
// first time.
void present(QWidget& window);

}  // namespace lumelo
