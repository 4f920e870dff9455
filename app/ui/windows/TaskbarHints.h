#pragma once

class QWidget;

namespace lumelo {

// Asks the window manager to leave `window` out of the taskbar and the pager
// (`skip`), or to list it again: the _NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER states on X11, written into the window before
// each time it is mapped and sent to the window manager while it is shown.
// Elsewhere the wish is kept, but there is no such hint to give.
void setSkipsTaskbar(QWidget& window, bool skip);

// What was last asked for `window` (false when nothing was).
bool skipsTaskbar(const QWidget& window);

}  // namespace lumelo
