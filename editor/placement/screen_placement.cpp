#include "screen_placement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace ScreenPlacement {
namespace {

QRect availableArea(const QWidget& window, const QRect& neighbour)
{
    QScreen* screen = QApplication::screenAt(neighbour.center());
    if (!screen)
        screen = window.screen();
    if (!screen)
        screen = QApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// What a frame adds to a window's own size. Before the window manager first
// framed the window it is not known: then the frame of a window already on
// screen (its neighbour's, else any) stands in for it.
QSize frameMargins(const QWidget& window)
{
    const QSize own = window.frameGeometry().size() - window.geometry().size();
    if (!own.isEmpty() || window.isVisible())
        return own;
    for (const QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown != &window && shown->isVisible() && shown->isWindow()) {
            const QSize theirs = shown->frameGeometry().size() - shown->geometry().size();
            if (!theirs.isEmpty())
                return theirs;
        }
    }
    return own;
}

// The size the window opens at, its frame included: what it was given, or
// else what its layout asks for; within its minimum and maximum, cut to the
// area where those let it.
QSize frameSize(const QWidget& window, const QRect& available)
{
    const QSize margins = frameMargins(window);
    const QSize wanted = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
    const QSize fits = wanted.boundedTo(available.size() - margins);
    return fits.expandedTo(window.minimumSize()).boundedTo(window.maximumSize()) + margins;
}

void apply(QWidget& window, const QRect& frame)
{
    const QSize size = frame.size() - frameMargins(window);
    if (size != window.size())
        window.resize(size);
    window.move(frame.topLeft()); // a window's position is its frame's
}

} // namespace

void openBeside(QWidget& window, const QRect& neighbour, WindowPlacement::Side side)
{
    const QRect available = availableArea(window, neighbour);
    if (available.isEmpty())
        return;
    apply(window,
          WindowPlacement::beside(frameSize(window, available), neighbour, side, available));
}

void openOver(QWidget& dialog, const QRect& owner)
{
    const QRect available = availableArea(dialog, owner);
    if (available.isEmpty())
        return;
    QRect frame(QPoint(), frameSize(dialog, available));
    frame.moveCenter(owner.center());
    apply(dialog, WindowPlacement::inside(frame, available));
}

} // namespace ScreenPlacement
