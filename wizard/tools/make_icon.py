#!/usr/bin/env python3
"""Writes ambrecote.ico: a yellow key on a blue disc, 32x32 and 16x16, 16 colours each.

Run once by hand when the picture changes; the .ico it writes is committed.
"""
import struct
import sys

# The standard 16-colour palette (B, G, R, 0).
PALETTE = [(0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128),
           (128, 128, 0), (192, 192, 192), (128, 128, 128), (0, 0, 255), (0, 255, 0),
           (0, 255, 255), (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255)]
BLACK, NAVY, GREY, BLUE, YELLOW, WHITE = 0, 4, 8, 12, 11, 15  # indices into PALETTE (BGR order)


def picture(n):
    """Rows top to bottom of palette indices, None for transparent."""
    s = n / 32.0
    rows = []
    for y in range(n):
        row = []
        for x in range(n):
            cx, cy = (x + 0.5) / s, (y + 0.5) / s  # in 32-pixel units
            d = ((cx - 16) ** 2 + (cy - 16) ** 2) ** 0.5
            colour = None
            if d <= 15.5:
                colour = NAVY if d > 14 else BLUE
            # the key: a ring at the upper left, a shaft to the lower right, two teeth
            hd = ((cx - 11) ** 2 + (cy - 11) ** 2) ** 0.5
            if 2.2 <= hd <= 5.5:
                colour = YELLOW
            u, v = (cx + cy) / 2 ** 0.5, (cy - cx) / 2 ** 0.5  # along and across the diagonal
            if 19 <= u <= 32 and abs(v) <= 1.6:
                colour = YELLOW
            if (25 <= u <= 27 or 29 <= u <= 31) and 1.6 <= v <= 4.6:
                colour = YELLOW
            if colour == YELLOW and (hd > 5.0 and hd <= 5.5):
                colour = BLACK
            row.append(colour)
        rows.append(row)
    return rows


def image(n):
    rows = picture(n)
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (b, g, r) in PALETTE)
    xor = b''
    and_mask = b''
    for row in reversed(rows):  # bottom-up
        line = b''
        for x in range(0, n, 2):
            hi = row[x] if row[x] is not None else 0
            lo = row[x + 1] if row[x + 1] is not None else 0
            line += bytes([(hi << 4) | lo])
        xor += line + b'\0' * ((4 - len(line) % 4) % 4)
        bits = 0
        mask = b''
        for x in range(n):
            bits = (bits << 1) | (1 if row[x] is None else 0)
            if x % 8 == 7:
                mask += bytes([bits])
                bits = 0
        and_mask += mask + b'\0' * ((4 - len(mask) % 4) % 4)
    return header + palette + xor + and_mask


def main(path):
    images = [image(32), image(16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', n, n, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'ambrecote.ico')
