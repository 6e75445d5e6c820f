#pragma once

#include <QRect>
#include <QSize>

// Where a window of the editor opens: wholly inside the available area of
// the screen (the desktop's panels left out), beside the window it belongs
// to where there is room, moved in where there is not. Plain geometry, in
// the screen's coordinates, with every rectangle a window's frame.
namespace WindowPlacement {

// The side of its neighbour a window would rather open at.
enum class Side { Right, Below };

// The frame for a window of `frame` size opening beside `neighbour`: on the
// preferred side where it fits, else on the opposite one, else on one of the
// other two, else at the preferred side moved in (over the neighbour). Along
// the side it is slid in as far as it must. A window larger than the area
// is cut to the area's size; the caller shortens it.
QRect beside(QSize frame, const QRect& neighbour, Side side, const QRect& available);

// `frame` cut to the area's size and moved in as little as it takes.
QRect inside(const QRect& frame, const QRect& available);

} // namespace WindowPlacement
