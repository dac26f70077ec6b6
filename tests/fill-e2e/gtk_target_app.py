#!/usr/bin/python3
# A GTK 3 stand-in for the counter software: one window with ten entry boxes in a column. On stdin,
# "dump" prints the boxes' texts as "1=..." to "10=..." and a line "END", "clear" empties them;
# "quit" (or end of input) closes it. Prints "READY" once its window is shown.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

TITLE = sys.argv[1] if len(sys.argv) > 1 else "GTK柜台系统"
BOX_LEFT, BOX_TOP, BOX_STEP = 20, 20, 36

window = Gtk.Window(title=TITLE)
window.set_default_size(420, 400)
window.move(200, 150)
layout = Gtk.Fixed()
boxes = []
for i in range(10):
    entry = Gtk.Entry()
    entry.set_size_request(300, 28)
    layout.put(entry, BOX_LEFT, BOX_TOP + BOX_STEP * i)
    boxes.append(entry)
window.add(layout)
window.connect("destroy", Gtk.main_quit)


def dump():
    for i, entry in enumerate(boxes, start=1):
        print(f"{i}={entry.get_text()}")
    print("END", flush=True)


pending = b""


def on_input(channel, condition):
    # Every whole line that has come, each time: a buffered reader would leave lines unseen.
    global pending
    data = os.read(sys.stdin.fileno(), 4096)
    if not data:
        Gtk.main_quit()
        return False
    pending += data
    while b"\n" in pending:
        line, pending = pending.split(b"\n", 1)
        if line.startswith(b"quit"):
            Gtk.main_quit()
            return False
        if line.startswith(b"dump"):
            dump()
        elif line.startswith(b"clear"):
            for entry in boxes:
                entry.set_text("")
    return True


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
window.show_all()
GLib.idle_add(lambda: print("READY", flush=True) and False)
Gtk.main()
