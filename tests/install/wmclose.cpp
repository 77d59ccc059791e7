// Closes a program's window on an X display the way a window manager's close
// button does: a WM_DELETE_WINDOW client message, which the window announced
// in its WM_PROTOCOLS.
//   wmclose PID SECONDS
// Waits up to SECONDS for a mapped top-level window of process PID (by its
// _NET_WM_PID) that takes WM_DELETE_WINDOW, prints its title, class and size,
// lets it live for a second, sends the message and exits 0. Exits 1 when no
// such window came up in time, 2 on bad arguments or without a display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Yields -1 unless the property is exactly one 32-bit CARDINAL, so a window that lacks it cannot
// match a positive process id.
long CardinalProperty(Display *dpy, Window w, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long value = -1;
    // The length 1 counts 32-bit units. Xlib hands format 32 items back as longs, even where a
    // long has 64 bits, hence the cast to long.
    if (XGetWindowProperty(dpy, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data && format == 32 && count == 1)
        value = *reinterpret_cast<long *>(data);
    // Freed outside the check above, since a reply can carry a buffer even when its format or
    // count is refused.
    if (data)
        XFree(data);
    return value;
}

// Gives an empty string when the property is absent or of another type. The limit of 1024 units of
// 32 bits cuts a text after 4096 bytes.
std::string Utf8Property(Display *dpy, Window w, Atom property, Atom utf8)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string value;
    if (XGetWindowProperty(dpy, w, property, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success
        && data && format == 8)
        value.assign(reinterpret_cast<char *>(data), count);
    if (data)
        XFree(data);
    return value;
}

// A window without WM_PROTOCOLS makes XGetWMProtocols return zero; the answer is then false and
// there is no list to free.
bool TakesDelete(Display *dpy, Window w, Atom deleteWindow)
{
    Atom *protocols = nullptr;
    int count = 0;
    bool found = false;
    if (XGetWMProtocols(dpy, w, &protocols, &count)) {
        for (int i = 0; i < count; ++i)
            found = found || protocols[i] == deleteWindow;
        XFree(protocols);
    }
    return found;
}

// Examines only the direct children of the root, which XQueryTree lists from bottom to top, so the
// lowest matching window wins. Returns 0 when none matches, which keeps main polling.
Window FindWindow(Display *dpy, long pid, Atom pidAtom, Atom deleteWindow)
{
    Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // The process id is compared first, so the other requests go only to windows of that
        // process. IsViewable passes over windows created but not yet mapped.
        if (CardinalProperty(dpy, children[i], pidAtom) == pid && XGetWindowAttributes(dpy, children[i], &attributes)
            && attributes.map_state == IsViewable && TakesDelete(dpy, children[i], deleteWindow))
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wmclose PID SECONDS\n");
        return 2;
    }
    const long pid = std::strtol(argv[1], nullptr, 10);
    const double seconds = std::strtod(argv[2], nullptr);
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "wmclose: cannot open the display\n");
        return 2;
    }
    // False creates an atom that does not exist yet, so the values hold even if the awaited
    // program starts later.
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    const Atom protocolsAtom = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom deleteAtom = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    const Atom nameAtom = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8Atom = XInternAtom(dpy, "UTF8_STRING", False);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    Window w = 0;
    // The search comes before the deadline test, so even SECONDS of 0 gets one look at the
    // windows.
    while (!(w = FindWindow(dpy, pid, pidAtom, deleteAtom))) {
        if (Clock::now() > deadline) {
            std::printf("wmclose: no window of process %ld came up in %g s\n", pid, seconds);
            XCloseDisplay(dpy);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // Zeroed so that a window without a class leaves null names, printed as empty and not freed.
    XClassHint hint{};
    XGetClassHint(dpy, w, &hint);
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, w, &attributes);
    std::printf("wmclose: window 0x%lx: title \"%s\", class %s/%s, %dx%d\n", w,
                Utf8Property(dpy, w, nameAtom, utf8Atom).c_str(), hint.res_name ? hint.res_name : "",
                hint.res_class ? hint.res_class : "", attributes.width, attributes.height);
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    // Gets the report out before the pause even when stdout is a pipe.
    std::fflush(stdout);

    std::this_thread::sleep_for(std::chrono::seconds(1));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = protocolsAtom;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteAtom);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(dpy, w, False, NoEventMask, &event);
    XFlush(dpy);
    std::printf("wmclose: WM_DELETE_WINDOW sent\n");
    XCloseDisplay(dpy);
    return 0;
}
