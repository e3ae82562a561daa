"""Whether a picture control of a page holds a drawing: inside its border
the pixels of the page's grab are not all of one colour. Used by the page
tour, and on its own:

    drawn_picture.py GRAB.png DUMP.json WIDGET

exits 0 when the control holds a drawing, else 1 with the reason.
"""
import json
import struct
import sys
import zlib


def png_rows(path):
    """The rows of an 8-bit, non-interlaced PNG picture as lists of pixels
    (tuples of their channels), as the frame's grab writes them."""
    with open(path, "rb") as picture:
        data = picture.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG picture")
    at, chunks, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError("a PNG picture of depth %d, colour type %d" % (depth, colour))
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                              (abs(guess - corner), 2, corner))[2]
                line[x] = (line[x] + nearest) & 0xFF
        rows.append([tuple(line[x:x + channels]) for x in range(0, stride, channels)])
        previous = line
    return rows


def _shown(widgets, wid, page=None):
    for w in widgets:
        if w["id"] == wid and (page is None or w["page"] == page) and w["visible"]:
            return w
    return None


def undrawn(widgets, picture, wid):
    """None when the picture control wid of the dump's widgets holds a
    drawing in the grab picture, else the reason."""
    control = _shown(widgets, wid)
    page = control and _shown(widgets, control["page"], "")
    if control is None or page is None:
        return "no picture %s" % wid
    x, y, w, h = control["rect"]
    x += page["rect"][0]
    y += page["rect"][1]
    # The border is not the drawing.
    inset = max(3, min(w, h) // 20)
    try:
        rows = png_rows(picture)
    except (OSError, ValueError, TypeError, zlib.error) as error:
        return "the picture cannot be read: %s" % error
    colours = {pixel for row in rows[y + inset:y + h - inset] for pixel in row[x + inset:x + w - inset]}
    if len(colours) < 2:
        return "the picture %s is empty" % wid
    return None


if __name__ == "__main__":
    with open(sys.argv[2]) as dump:
        why = undrawn(json.load(dump)["widgets"], sys.argv[1], sys.argv[3])
    if why:
        print(why, file=sys.stderr)
        sys.exit(1)
