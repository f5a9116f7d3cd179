// Prints a line for every piece of drawing on an X display, so a script can
// tell when a window changed without taking screenshots (many short-lived
// clients polling the server make Xvfb refuse connections).
//
// It asks the DAMAGE extension for raw rectangles on the root window, which
// reports the drawing of every window on the screen, and prints
//
//   <seconds> <x> <y> <width> <height>
//
// per event, the seconds read from CLOCK_MONOTONIC when the event was taken
// from the queue, each line flushed at once. The first line, before any
// event, is
//
//   # realtime-monotonic <seconds>
//
// the difference between the two clocks, for scripts whose own clock is the
// wall clock (bash's EPOCHREALTIME). It runs until the display goes away or
// it is killed.
//
//   DISPLAY=:n tagwright_damage_watch

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdio>
#include <ctime>

namespace {

double seconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "tagwright_damage_watch: cannot open the display\n");
        return 1;
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "tagwright_damage_watch: the display has no DAMAGE extension\n");
        return 1;
    }
    XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
    XSync(display, False);
    std::printf("# realtime-monotonic %.6f\n", seconds(CLOCK_REALTIME) - seconds(CLOCK_MONOTONIC));
    std::fflush(stdout);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event); // returns only through the I/O error handler's exit
        if (event.type != eventBase + XDamageNotify)
            continue;
        const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
        std::printf("%.6f %d %d %d %d\n", seconds(CLOCK_MONOTONIC), damage.area.x, damage.area.y, damage.area.width,
                    damage.area.height);
        std::fflush(stdout);
    }
}
