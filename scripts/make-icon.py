#!/usr/bin/env python3
"""Draws the program icon, an envelope with a notification dot: as a 16-colour .ico with a
32x32 and a 16x16 image, each with its transparency mask (the default), or as one PNG of any
size for the desktop's icon theme (--png SIZE FILE). Both come from the one drawing, so the
Windows icon and the desktop's never drift apart."""
import struct
import sys
import zlib

PALETTE = [  # the standard 16-colour palette, as (R, G, B)
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255)]
NAVY, SILVER, RED, WHITE = 4, 7, 9, 15


def draw(size):
    s = size / 32.0
    px = [[None] * size for _ in range(size)]  # None is transparent
    left, right, top, bottom = round(2 * s), round(29 * s), round(9 * s), round(25 * s)
    pen = max(1, round(s))  # lines as thick as the icon is large: one pixel up to 47x47
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = min(x - left, right - x, y - top, bottom - y) < pen
            px[y][x] = NAVY if edge else WHITE
    # the flap: two lines from the top corners to the middle
    mid_x, mid_y = (left + right) / 2.0, top + (bottom - top) * 0.6
    steps = size * 4
    for i in range(steps + 1):
        t = i / steps
        for x0 in (left, right):
            x = round(x0 + (mid_x - x0) * t)
            y = round(top + (mid_y - top) * t)
            for dy in range(pen):
                for dx in range(pen):
                    px[min(y + dy, bottom)][min(x + dx, right)] = NAVY
    # the notification dot
    cx, cy, r = 25 * s, 7 * s, 5.5 * s
    for y in range(size):
        for x in range(size):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if d <= r:
                px[y][x] = RED if d <= r - 1.2 * max(s, 0.6) else WHITE
    return px


def image(size):
    px = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor_row = (size * 4 + 31) // 32 * 4
    and_row = (size + 31) // 32 * 4
    xor, mask = b'', b''
    for y in reversed(range(size)):  # bottom-up
        row = bytearray(xor_row)
        bits = bytearray(and_row)
        for x in range(size):
            c = px[y][x]
            if c is None:
                bits[x // 8] |= 0x80 >> (x % 8)
                c = 0
            row[x // 2] |= c << 4 if x % 2 == 0 else c
        xor += bytes(row)
        mask += bytes(bits)
    return header + palette + xor + mask


def png(size):
    px = draw(size)
    rows = b''
    for y in range(size):
        rows += b'\0'  # no filter
        for x in range(size):
            c = px[y][x]
            rows += bytes(PALETTE[c]) + b'\xff' if c is not None else b'\0\0\0\0'

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows, 9)) +
            chunk(b'IEND', b''))


def main(path):
    images = [image(32), image(16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == '--png':
        with open(sys.argv[3], 'wb') as f:
            f.write(png(int(sys.argv[2])))
    else:
        main(sys.argv[1] if len(sys.argv) > 1 else 'resources/VeskClientTest.ico')
