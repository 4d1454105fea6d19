#!/usr/bin/env python3
"""Writes the small TrueType fonts the tests and the fuzz corpora use (tests/data/fonts/).

The fonts are built here byte by byte so that they are tiny and their numbers are known:
- tiny.ttf: 1000 units per em, a space and box-shaped capitals A to Z (about 1.5 KB);
- huge_glyphs.ttf: 16 units per em with line metrics and advances to match, but the capitals
  drawn six times as large as in tiny.ttf in units: at 16 pixels each capital is some
  3000 x 4000 pixels, far beyond any back buffer;
- overlap.ttf: tiny.ttf with every glyph flagged as overlapping (FreeType renders such outlines
  four times oversampled).
"""
import struct
import sys
from pathlib import Path


def checksum(data: bytes) -> int:
    data = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def simple_glyph(contours, overlap=False):
    """A simple glyph of on-curve points; contours are lists of (x, y). With overlap, the
    glyph is flagged OVERLAP_SIMPLE, which FreeType renders oversampled."""
    points = [p for c in contours for p in c]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    flags = [0x01] * len(points)  # on curve, 16-bit signed deltas
    if overlap:
        flags[0] |= 0x40
    out += bytes(flags)
    px = py = 0
    dx = b""
    dy = b""
    for x, y in points:
        dx += struct.pack(">h", x - px)
        dy += struct.pack(">h", y - py)
        px, py = x, y
    out += dx + dy
    return out + b"\0" * (len(out) % 2)


def build_font(units_per_em: int, scale: int, ascender: int, descender: int,
               advance_of=None, overlap=False) -> bytes:
    # Glyph 0 .notdef (empty), 1 space, 2..27 the capitals A..Z.
    glyphs = [b"", b""]
    advances = [advance_of(0), advance_of(0)] if advance_of else [500 * scale, 250 * scale]
    for i in range(26):
        w = (300 + 10 * i) * scale
        h = (500 + 8 * i) * scale
        m = 50 * scale
        outer = [(m, 0), (m, h), (m + w, h), (m + w, 0)]
        inner = [(m + w // 4, h // 4), (m + 3 * w // 4, h // 4), (m + 3 * w // 4, 3 * h // 4),
                 (m + w // 4, 3 * h // 4)]
        glyphs.append(simple_glyph([outer, inner] if i % 2 == 0 else [outer], overlap))
        advances.append(advance_of(i) if advance_of else w + 2 * m)
    num = len(glyphs)

    glyf = b"".join(glyphs)
    offsets = [0]
    for g in glyphs:
        offsets.append(offsets[-1] + len(g))
    loca = b"".join(struct.pack(">H", o // 2) for o in offsets)
    hmtx = b"".join(struct.pack(">Hh", a, 0) for a in advances)
    xmax = max(advances)

    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                       units_per_em, 0, 0, 0, descender, xmax, ascender, 0, 8, 2, 0, 0)
    head += struct.pack(">h", 0)  # glyphDataFormat
    hhea = struct.pack(">IhhhHhhhhhh4hhH", 0x00010000, ascender, descender, 0, xmax, 0, 0,
                       xmax, 1, 0, 0, 0, 0, 0, 0, 0, num)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, num, 8, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0,
                       0, 0)

    # cmap format 4: space -> 1, A..Z -> 2..27, and the closing segment.
    segments = [(32, 32, 1 - 32), (65, 90, 2 - 65), (0xFFFF, 0xFFFF, 1)]
    seg_x2 = 2 * len(segments)
    sub = b"".join(struct.pack(">H", s[1]) for s in segments) + struct.pack(">H", 0)
    sub += b"".join(struct.pack(">H", s[0]) for s in segments)
    sub += b"".join(struct.pack(">h", s[2]) for s in segments)
    sub += b"".join(struct.pack(">H", 0) for _ in segments)
    search = 2
    while search * 2 <= len(segments):
        search *= 2
    fmt4 = struct.pack(">HHHHHHH", 4, 14 + len(sub), 0, seg_x2, search * 2,
                       search.bit_length() - 1, seg_x2 - search * 2) + sub
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + fmt4

    name = struct.pack(">HHH", 0, 0, 6)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)

    tables = {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx,
              b"loca": loca, b"maxp": maxp, b"name": name, b"post": post}
    tags = sorted(tables)
    count = len(tags)
    search = 1
    while search * 2 <= count:
        search *= 2
    out = struct.pack(">IHHHH", 0x00010000, count, search * 16, search.bit_length() - 1,
                      count * 16 - search * 16)
    offset = 12 + 16 * count
    directory = b""
    body = b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(out + directory + body)
    adjust = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
    # checkSumAdjustment lives 8 bytes into head.
    pos = font.find(head[:8], 12 + 16 * count)
    font[pos + 8:pos + 12] = struct.pack(">I", adjust)
    return bytes(font)


def main() -> None:
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "tests/data/fonts"
    out.mkdir(parents=True, exist_ok=True)
    (out / "tiny.ttf").write_bytes(build_font(1000, 1, 800, -200))
    (out / "huge_glyphs.ttf").write_bytes(build_font(16, 6, 13, -3, lambda i: 8 + i // 4))
    (out / "overlap.ttf").write_bytes(build_font(1000, 1, 800, -200, overlap=True))


if __name__ == "__main__":
    main()
