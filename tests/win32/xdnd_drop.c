// A drag source for X11 drag and drop (XDND 5) that drops files on a window found by its title, the
// way a file manager would; the smoke test uses it to reach the tool's drop receivers under Wine.
//
//   xdnd_drop [-t TITLE] [-w SECONDS]                  wait for the window, print "ID X Y WIDTH HEIGHT"
//   xdnd_drop [-t TITLE] [-w SECONDS] -x X -y Y FILE...  drop the files at X,Y inside that window
//
// Every wait ends after SECONDS (default 10). Exit status 0 when the target took the drop and said
// it had finished, 1 on any failure, 2 for a usage error.

#define _DEFAULT_SOURCE

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

enum { kOurVersion = 5 };

static Display* display;
static double deadline;
static Atom aXdndAware, aXdndSelection, aXdndEnter, aXdndPosition, aXdndStatus, aXdndLeave, aXdndDrop, aXdndFinished,
    aXdndActionCopy, aXdndTypeList, aUriList, aTargets, aUtf8String, aNetWmName;

static void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("xdnd_drop: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    exit(1);
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Windows can vanish between listing and asking; such errors must not end the program.
static int ignoreErrors(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

// Waits for the next event until the deadline; 0 when the time is up.
static int nextEvent(XEvent* event) {
    for (;;) {
        if (XPending(display)) {
            XNextEvent(display, event);
            return 1;
        }
        double left = deadline - now();
        if (left <= 0) {
            return 0;
        }
        int fd = ConnectionNumber(display);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        struct timeval tv = {(time_t)left, (suseconds_t)((left - (double)(time_t)left) * 1e6)};
        if (select(fd + 1, &readable, NULL, NULL, &tv) < 0 && errno != EINTR) {
            return 0;
        }
    }
}

static char* windowTitle(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, w, aNetWmName, 0, 1024, False, aUtf8String, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == aUtf8String) {
        return (char*)data;
    }
    if (data) {
        XFree(data);
    }
    char* name = NULL;
    if (XFetchName(display, w, &name) && name) {
        return name;
    }
    return NULL;
}

static int isViewable(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
}

// The first window, depth first from w itself, that match accepts; None when there is none.
static Window findWindow(Window w, int (*match)(Window, void*), void* context) {
    if (match(w, context)) {
        return w;
    }
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(display, w, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && found == None; ++i) {
            found = findWindow(children[i], match, context);
        }
        if (children) {
            XFree(children);
        }
    }
    return found;
}

static int isTitled(Window w, void* title) {
    char* name = windowTitle(w);
    int match = name && strcmp(name, (const char*)title) == 0;
    if (name) {
        XFree(name);
    }
    return match && isViewable(w);
}

static Window findTitled(Window w, const char* title) {
    return findWindow(w, isTitled, (void*)title);
}

// The XDND version a window announces, 0 when it is not XdndAware.
static int awareVersion(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    int version = 0;
    if (XGetWindowProperty(display, w, aXdndAware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1 && format == 32) {
        version = (int)*(unsigned long*)data;
    }
    if (data) {
        XFree(data);
    }
    return version;
}

static int isAware(Window w, void* version) {
    return (*(int*)version = awareVersion(w)) > 0;
}

// The titled window itself, or the first XdndAware window below it (a client window inside a frame).
static Window awareWindow(Window w, int* version) {
    return findWindow(w, isAware, version);
}

static Window waitForWindow(const char* title, int* version) {
    for (;;) {
        Window w = findTitled(DefaultRootWindow(display), title);
        if (w != None) {
            Window aware = awareWindow(w, version);
            if (aware != None) {
                return aware;
            }
        }
        if (now() >= deadline) {
            fail(w == None ? "no window titled \"%s\" appeared" : "window \"%s\" is not XdndAware", title);
        }
        nanosleep(&(struct timespec){0, 100 * 1000 * 1000}, NULL);
    }
}

// file:// URIs, one per line, each ended by CR LF; every byte outside the unreserved set and "/" is
// percent-encoded, so UTF-8 names and blanks travel intact.
static char* uriList(int count, char** files) {
    size_t size = 1;
    for (int i = 0; i < count; ++i) {
        size += 7 + 3 * (PATH_MAX + strlen(files[i])) + 2;
    }
    char* out = malloc(size);
    if (!out) {
        fail("out of memory");
    }
    char* p = out;
    for (int i = 0; i < count; ++i) {
        char full[PATH_MAX];
        if (!realpath(files[i], full)) {
            fail("cannot resolve %s: %s", files[i], strerror(errno));
        }
        p += sprintf(p, "file://");
        for (const unsigned char* c = (const unsigned char*)full; *c; ++c) {
            if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
                strchr("-._~/", *c)) {
                *p++ = (char)*c;
            } else {
                p += sprintf(p, "%%%02X", *c);
            }
        }
        *p++ = '\r';
        *p++ = '\n';
    }
    *p = '\0';
    return out;
}

static void sendClientMessage(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &e);
    XFlush(display);
}

// Serves the dragged data to whoever asks while the drag lasts (Wine asks as soon as the drag enters).
static void answerSelectionRequest(const XSelectionRequestEvent* request, const char* uris) {
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request->display;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.time = request->time;
    reply.xselection.property = None;
    Atom property = request->property != None ? request->property : request->target;
    if (request->selection == aXdndSelection && request->target == aUriList) {
        XChangeProperty(display, request->requestor, property, aUriList, 8, PropModeReplace, (const unsigned char*)uris,
                        (int)strlen(uris));
        reply.xselection.property = property;
        fprintf(stderr, "xdnd_drop: served text/uri-list (%zu bytes)\n", strlen(uris));
    } else if (request->selection == aXdndSelection && request->target == aTargets) {
        Atom targets[] = {aTargets, aUriList};
        XChangeProperty(display, request->requestor, property, XA_ATOM, 32, PropModeReplace,
                        (const unsigned char*)targets, 2);
        reply.xselection.property = property;
    } else {
        char* name = XGetAtomName(display, request->target);
        fprintf(stderr, "xdnd_drop: refused a request for %s\n", name ? name : "?");
        if (name) {
            XFree(name);
        }
    }
    XSendEvent(display, request->requestor, False, NoEventMask, &reply);
    XFlush(display);
}

// Runs events until a client message of the given type arrives from the target; serves the data meanwhile.
static int awaitMessage(Window target, Atom type, const char* uris, XClientMessageEvent* out) {
    XEvent e;
    while (nextEvent(&e)) {
        if (e.type == SelectionRequest) {
            answerSelectionRequest(&e.xselectionrequest, uris);
        } else if (e.type == ClientMessage && e.xclient.message_type == type && (Window)e.xclient.data.l[0] == target) {
            *out = e.xclient;
            return 1;
        }
    }
    return 0;
}

static int drop(Window target, int version, Window source, int x, int y, const char* uris) {
    Window root = DefaultRootWindow(display), child;
    int rootX, rootY;
    XTranslateCoordinates(display, target, root, x, y, &rootX, &rootY, &child);

    XSetSelectionOwner(display, aXdndSelection, source, CurrentTime);
    if (XGetSelectionOwner(display, aXdndSelection) != source) {
        fail("could not own XdndSelection");
    }
    XChangeProperty(display, source, aXdndTypeList, XA_ATOM, 32, PropModeReplace, (const unsigned char*)&aUriList, 1);

    sendClientMessage(target, aXdndEnter, (long)source, (long)version << 24, (long)aUriList, 0, 0);
    sendClientMessage(target, aXdndPosition, (long)source, 0, ((long)rootX << 16) | rootY, CurrentTime,
                      (long)aXdndActionCopy);
    XClientMessageEvent status;
    if (!awaitMessage(target, aXdndStatus, uris, &status)) {
        fprintf(stderr, "xdnd_drop: no XdndStatus from the target\n");
        sendClientMessage(target, aXdndLeave, (long)source, 0, 0, 0, 0);
        return 0;
    }
    if (!(status.data.l[1] & 1)) {
        fprintf(stderr, "xdnd_drop: the target refuses a drop at %d,%d\n", rootX, rootY);
        sendClientMessage(target, aXdndLeave, (long)source, 0, 0, 0, 0);
        return 0;
    }
    sendClientMessage(target, aXdndDrop, (long)source, 0, CurrentTime, 0, 0);
    XClientMessageEvent finished;
    if (!awaitMessage(target, aXdndFinished, uris, &finished)) {
        fprintf(stderr, "xdnd_drop: no XdndFinished from the target\n");
        return 0;
    }
    // A receiver may take a drop and still report that nothing was copied or moved: that is no failure.
    fprintf(stderr, "xdnd_drop: dropped at %d,%d; the target reports %s\n", rootX, rootY,
            (finished.data.l[1] & 1) ? "the drop performed" : "no action performed");
    return 1;
}

static void usage(void) {
    fputs("usage: xdnd_drop [-t TITLE] [-w SECONDS] [-x X -y Y FILE...]\n", stderr);
    exit(2);
}

int main(int argc, char** argv) {
    const char* title = "Tessivar";
    double seconds = 10;
    int x = -1, y = -1;
    int option;
    while ((option = getopt(argc, argv, "t:w:x:y:")) != -1) {
        switch (option) {
            case 't':
                title = optarg;
                break;
            case 'w':
                seconds = atof(optarg);
                break;
            case 'x':
                x = atoi(optarg);
                break;
            case 'y':
                y = atoi(optarg);
                break;
            default:
                usage();
        }
    }
    int fileCount = argc - optind;
    if (seconds <= 0 || (fileCount > 0 && (x < 0 || y < 0)) || (fileCount == 0 && (x >= 0 || y >= 0))) {
        usage();
    }
    deadline = now() + seconds;

    display = XOpenDisplay(NULL);
    if (!display) {
        fail("cannot open display %s", getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
    }
    XSetErrorHandler(ignoreErrors);
    aXdndAware = XInternAtom(display, "XdndAware", False);
    aXdndSelection = XInternAtom(display, "XdndSelection", False);
    aXdndEnter = XInternAtom(display, "XdndEnter", False);
    aXdndPosition = XInternAtom(display, "XdndPosition", False);
    aXdndStatus = XInternAtom(display, "XdndStatus", False);
    aXdndLeave = XInternAtom(display, "XdndLeave", False);
    aXdndDrop = XInternAtom(display, "XdndDrop", False);
    aXdndFinished = XInternAtom(display, "XdndFinished", False);
    aXdndActionCopy = XInternAtom(display, "XdndActionCopy", False);
    aXdndTypeList = XInternAtom(display, "XdndTypeList", False);
    aUriList = XInternAtom(display, "text/uri-list", False);
    aTargets = XInternAtom(display, "TARGETS", False);
    aUtf8String = XInternAtom(display, "UTF8_STRING", False);
    aNetWmName = XInternAtom(display, "_NET_WM_NAME", False);

    int version = 0;
    Window target = waitForWindow(title, &version);
    if (version < 3) {
        fail("the target speaks XDND %d only", version);
    }
    if (version > kOurVersion) {
        version = kOurVersion;
    }

    if (fileCount == 0) {
        XWindowAttributes a;
        Window child;
        int rootX = 0, rootY = 0;
        if (!XGetWindowAttributes(display, target, &a)) {
            fail("the window went away");
        }
        XTranslateCoordinates(display, target, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child);
        printf("%lu %d %d %d %d\n", (unsigned long)target, rootX, rootY, a.width, a.height);
        XCloseDisplay(display);
        return 0;
    }

    char* uris = uriList(fileCount, argv + optind);
    Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    int ok = drop(target, version, source, x, y, uris);
    XSetSelectionOwner(display, aXdndSelection, None, CurrentTime);
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    free(uris);
    return ok ? 0 : 1;
}
