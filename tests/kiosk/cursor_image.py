#!/usr/bin/env python3
"""Prints how many pixels of the pointer's current image are not transparent, on $DISPLAY.

The image is the one the X server shows (XFixes), so a pointer hidden by a program over its window
gives 0. Talks to libX11 and libXfixes through ctypes: no build step, nothing to install beyond
the libraries the player itself loads.
"""
import ctypes
import sys


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong))]


def main():
    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 2
    image = xfixes.XFixesGetCursorImage(display)
    if not image:
        print("no cursor image", file=sys.stderr)
        return 2
    image = image.contents
    opaque = sum(1 for i in range(image.width * image.height) if image.pixels[i] >> 24 & 0xFF)
    print(opaque)
    return 0


if __name__ == "__main__":
    sys.exit(main())
