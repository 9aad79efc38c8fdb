/* Drops a file on the X window at a point of the screen, as a file manager does: the drag-and-drop
 * protocol of X (XDND) spoken by a source window of its own, offering the file as text/uri-list.
 * The player's test drops a wave file on the player's window with it (xdotool moves the pointer
 * and presses keys, but drags nothing between programs).
 *
 *   xdnd_drop X Y FILE
 *
 * X and Y are root coordinates; FILE is an absolute path. Exits 0 once the target said it took
 * the drop and finished with it, 1 with a message when it refused or did not answer in 10 s. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static Display* dpy;
static Window source;
static Atom aAware, aEnter, aPosition, aStatus, aDrop, aFinished, aSelection, aCopy, aUriList;
static char uri[8192];

static void Send(Window target, Atom type, long l1, long l2, long l3, long l4) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.display = dpy;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)source;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(dpy, target, False, NoEventMask, &e);
  XFlush(dpy);
}

/* The target asks for the dragged data (at the enter already, or at the drop): the file's URI. */
static void Answer(const XSelectionRequestEvent* r) {
  XEvent n;
  memset(&n, 0, sizeof n);
  n.xselection.type = SelectionNotify;
  n.xselection.display = dpy;
  n.xselection.requestor = r->requestor;
  n.xselection.selection = r->selection;
  n.xselection.target = r->target;
  n.xselection.time = r->time;
  n.xselection.property = None;
  if (r->target == aUriList || r->target == XA_STRING) {
    Atom property = r->property != None ? r->property : r->target;
    XChangeProperty(dpy, r->requestor, property, r->target, 8, PropModeReplace, (unsigned char*)uri,
                    (int)strlen(uri));
    n.xselection.property = property;
  }
  XSendEvent(dpy, r->requestor, False, NoEventMask, &n);
  XFlush(dpy);
}

/* Waits for a client message of the type given from the target, answering requests for the data
 * meanwhile; returns 0 when none came before the deadline. */
static int WaitFor(Atom type, XClientMessageEvent* out, time_t deadline) {
  for (;;) {
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == SelectionRequest) Answer(&e.xselectionrequest);
      if (e.type == ClientMessage && e.xclient.message_type == type) {
        *out = e.xclient;
        return 1;
      }
    }
    if (time(NULL) > deadline) return 0;
    int fd = ConnectionNumber(dpy);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    struct timeval tick = {0, 100000};
    select(fd + 1, &set, NULL, NULL, &tick);
  }
}

/* The window under the point that takes drops: the deepest one with XdndAware on the way down. */
static Window TargetAt(int x, int y) {
  Window root = DefaultRootWindow(dpy), at = root, child = None, found = None;
  int cx, cy;
  for (;;) {
    if (!XTranslateCoordinates(dpy, root, at, x, y, &cx, &cy, &child)) break;
    if (child == None) break;
    at = child;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty(dpy, at, aAware, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        type != None)
      found = at;
    if (data) XFree(data);
  }
  return found;
}

int main(int argc, char** argv) {
  if (argc != 4 || argv[3][0] != '/') {
    fprintf(stderr, "usage: xdnd_drop X Y /ABSOLUTE/FILE\n");
    return 2;
  }
  const int x = atoi(argv[1]), y = atoi(argv[2]);
  /* file:// and the path, its unsafe bytes escaped, as a file manager writes it. */
  char* p = uri + sprintf(uri, "file://");
  for (const unsigned char* s = (const unsigned char*)argv[3]; *s && p < uri + sizeof uri - 8; ++s)
    p += (*s > 32 && *s < 127 && !strchr("%#?\"<>", *s)) ? sprintf(p, "%c", *s) : sprintf(p, "%%%02X", *s);
  strcpy(p, "\r\n");

  dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "xdnd_drop: cannot open the display\n");
    return 1;
  }
  aAware = XInternAtom(dpy, "XdndAware", False);
  aEnter = XInternAtom(dpy, "XdndEnter", False);
  aPosition = XInternAtom(dpy, "XdndPosition", False);
  aStatus = XInternAtom(dpy, "XdndStatus", False);
  aDrop = XInternAtom(dpy, "XdndDrop", False);
  aFinished = XInternAtom(dpy, "XdndFinished", False);
  aSelection = XInternAtom(dpy, "XdndSelection", False);
  aCopy = XInternAtom(dpy, "XdndActionCopy", False);
  aUriList = XInternAtom(dpy, "text/uri-list", False);
  source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(dpy, aSelection, source, CurrentTime);

  const Window target = TargetAt(x, y);
  if (target == None) {
    fprintf(stderr, "xdnd_drop: no window at %d,%d takes drops\n", x, y);
    return 1;
  }
  const time_t deadline = time(NULL) + 10;
  XClientMessageEvent reply;
  Send(target, aEnter, 5L << 24, (long)aUriList, (long)XA_STRING, None);
  Send(target, aPosition, 0, ((long)x << 16) | (y & 0xFFFF), CurrentTime, (long)aCopy);
  if (!WaitFor(aStatus, &reply, deadline)) {
    fprintf(stderr, "xdnd_drop: the window at %d,%d did not answer the drag\n", x, y);
    return 1;
  }
  if (!(reply.data.l[1] & 1)) {
    fprintf(stderr, "xdnd_drop: the window at %d,%d refuses the drop\n", x, y);
    return 1;
  }
  Send(target, aDrop, 0, CurrentTime, 0, 0);
  if (!WaitFor(aFinished, &reply, deadline)) {
    fprintf(stderr, "xdnd_drop: the window at %d,%d did not finish the drop\n", x, y);
    return 1;
  }
  XCloseDisplay(dpy);
  return 0;
}
