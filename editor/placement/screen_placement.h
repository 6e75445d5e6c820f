#pragma once

#include "window_placement.h"

class QWidget;

// Puts a window of the editor where WindowPlacement says, on the screen that
// holds the window it belongs to, before it is shown. Every window and file
// chooser of the editor opens through these.
namespace ScreenPlacement {

// Beside `neighbour` (a window's frame). A window taller or wider than the
// screen's available area is shortened to it, as far as its minimum size lets.
void openBeside(QWidget& window, const QRect& neighbour, WindowPlacement::Side side);

// Centred over `owner` (a window's frame), as a dialog opens, and moved in.
void openOver(QWidget& dialog, const QRect& owner);

} // namespace ScreenPlacement
