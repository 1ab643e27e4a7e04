/*
 * Writes a window's minimum and maximum size into its X11 normal size hints over a private display
 * connection. The existing hints are read first so their other flags survive, and nothing is sent
 * when the limits already match.
 */
#include "standalone/NativeSizeLimits.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace
{
// A connection of our own: the framework keeps its connection to itself.
Display* display()
{
    // Opened on the first call and closed at program exit. It stays null when no display can be
    // opened, and the caller checks for that.
    static const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr), XCloseDisplay);
    return connection.get();
}
} // namespace

void keepNativeSizeLimits(unsigned long nativeWindow, int minWidth, int minHeight, int maxWidth,
                          int maxHeight)
{
    Display* x = display();
    if (x == nullptr || nativeWindow == 0)
        return;

    const std::unique_ptr<XSizeHints, int (*)(void*)> hints(XAllocSizeHints(), XFree);
    if (hints == nullptr)
        return;
    long supplied = 0;
    // A zero return means no hints could be read, so the flags are cleared and every field counts
    // as unset.
    if (XGetWMNormalHints(x, nativeWindow, hints.get(), &supplied) == 0)
        hints->flags = 0;

    const long limitFlags = PMinSize | PMaxSize;
    // Unchanged limits are not written again, so repeated calls send nothing to the server.
    if ((hints->flags & limitFlags) == limitFlags && hints->min_width == minWidth &&
        hints->min_height == minHeight && hints->max_width == maxWidth && hints->max_height == maxHeight)
        return;

    hints->flags |= limitFlags;
    hints->min_width = minWidth;
    hints->min_height = minHeight;
    hints->max_width = maxWidth;
    hints->max_height = maxHeight;
    XSetWMNormalHints(x, nativeWindow, hints.get());
    // Nothing else uses this private connection, so the request is flushed here or it would wait
    // in the buffer.
    XFlush(x);
}
