#!/usr/bin/env python3
"""Draws the program icon, an envelope with a notification dot, as a 16-colour .ico
with a 32x32 and a 16x16 image, each with its transparency mask."""
import struct
import sys

PALETTE = [  # the standard 16-colour palette, as (R, G, B)
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255)]
NAVY, SILVER, RED, WHITE = 4, 7, 9, 15


def draw(size):
    s = size / 32.0
    px = [[None] * size for _ in range(size)]  # None is transparent
    left, right, top, bottom = round(2 * s), round(29 * s), round(9 * s), round(25 * s)
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = x in (left, right) or y in (top, bottom)
            px[y][x] = NAVY if edge else WHITE
    # the flap: two lines from the top corners to the middle
    mid_x, mid_y = (left + right) / 2.0, top + (bottom - top) * 0.6
    steps = size * 4
    for i in range(steps + 1):
        t = i / steps
        for x0 in (left, right):
            x = round(x0 + (mid_x - x0) * t)
            y = round(top + (mid_y - top) * t)
            px[y][x] = NAVY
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
    main(sys.argv[1] if len(sys.argv) > 1 else 'resources/VeskClientTest.ico')
