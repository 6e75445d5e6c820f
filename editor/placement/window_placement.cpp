#include "window_placement.h"

#include <algorithm>
#include <array>

namespace WindowPlacement {
namespace {

// The one position in [low, high - length] nearest to `wanted`; `low` when
// the length does not fit at all, so that a title bar stays reachable.
int slideIn(int wanted, int length, int low, int high)
{
    return std::max(low, std::min(wanted, high - length));
}

enum class Place { Right, Left, Below, Above };

// The frame on one side of the neighbour, slid along that side into the
// area; empty when the side itself leaves no room.
QRect onSide(Place place, QSize size, const QRect& neighbour, const QRect& available)
{
    const int areaRight = available.x() + available.width();
    const int areaBottom = available.y() + available.height();
    const int y = slideIn(neighbour.y(), size.height(), available.y(), areaBottom);
    const int x = slideIn(neighbour.x(), size.width(), available.x(), areaRight);
    QRect frame;
    switch (place) {
    case Place::Right: frame = {QPoint(neighbour.x() + neighbour.width(), y), size}; break;
    case Place::Left: frame = {QPoint(neighbour.x() - size.width(), y), size}; break;
    case Place::Below: frame = {QPoint(x, neighbour.y() + neighbour.height()), size}; break;
    case Place::Above: frame = {QPoint(x, neighbour.y() - size.height()), size}; break;
    }
    return available.contains(frame) ? frame : QRect();
}

} // namespace

QRect inside(const QRect& frame, const QRect& available)
{
    const QSize size = frame.size().boundedTo(available.size());
    return {
        QPoint(
            slideIn(frame.x(), size.width(), available.x(), available.x() + available.width()),
            slideIn(frame.y(), size.height(), available.y(), available.y() + available.height())),
        size};
}

QRect beside(QSize frame, const QRect& neighbour, Side side, const QRect& available)
{
    const QSize size = frame.boundedTo(available.size());
    using Order = std::array<Place, 4>;
    const Order order = side == Side::Right
                            ? Order{Place::Right, Place::Left, Place::Below, Place::Above}
                            : Order{Place::Below, Place::Above, Place::Right, Place::Left};
    for (Place place : order) {
        const QRect frameThere = onSide(place, size, neighbour, available);
        if (!frameThere.isNull())
            return frameThere;
    }
    // No side has room: where it would rather be, moved in over the neighbour.
    const QPoint wanted = side == Side::Right
                              ? QPoint(neighbour.x() + neighbour.width(), neighbour.y())
                              : QPoint(neighbour.x(), neighbour.y() + neighbour.height());
    return inside(QRect(wanted, size), available);
}

} // namespace WindowPlacement
