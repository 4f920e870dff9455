#pragma once

#include <functional>

class QWidget;

namespace lumelo {

// Whether Escape closes the window: it does for dialogs and the secondary
// windows (settings, feedback), not for the main window.
enum class EscapeCloses { no, yes };

// The keys every Lumelo window answers while it is active: Ctrl+W closes it
// (as its close button does), Ctrl+Q calls `quit` (the application's own
// quit, when given) and, where asked, Escape closes it.
void addWindowKeys(QWidget& window, std::function<void()> quit, EscapeCloses escape);

}  // namespace lumelo
