#!/usr/bin/python3
"""Makes the seeds of the alpha fuzz target in cases/alpha: small transparent pictures and a WebP, each after four
bytes that choose the pixel format (0 for 24 bits, 1 for ARGB, 2 for RGB), the destination's room (its low two bits: 0
the rows alone, 1 room for 4 bytes a pixel, 2 more than that, 3 some but too little; its others add bytes), and the
width and the height for DecodeScaled (0 for the picture's own). Pillow writes neither 16-bit RGBA PNG nor BMP with
alpha, so those two are packed here."""
import io
import os
import struct
import zlib

from PIL import Image

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'cases', 'alpha')
ALPHAS = [0, 255, 128, 1, 254, 64, 200, 17]


def rgba(width, height):
    """Colours that differ from pixel to pixel, and every kind of alpha."""
    return [((37 * x + 11 * y + 3) % 256, (53 * y + 7 * x + 100) % 256, (29 * x * y + 190) % 256,
             ALPHAS[(x + 3 * y) % len(ALPHAS)]) for y in range(height) for x in range(width)]


def saved(image, file_format, **options):
    out = io.BytesIO()
    image.save(out, file_format, **options)
    return out.getvalue()


def pillow_rgba(width, height):
    image = Image.new('RGBA', (width, height))
    image.putdata(rgba(width, height))
    return image


def la_png(width, height):
    image = Image.new('LA', (width, height))
    image.putdata([((r + g) // 2, a) for r, g, b, a in rgba(width, height)])
    return saved(image, 'PNG')


def palette(width, height):
    image = Image.new('P', (width, height))
    image.putpalette([(c * 41 + k * 90) % 256 for c in range(len(ALPHAS)) for k in range(3)])
    image.putdata([(x + 2 * y) % len(ALPHAS) for y in range(height) for x in range(width)])
    return image


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def rgba16_png(width, height):
    pixels = rgba(width, height)
    rows = b''.join(b'\0' + b''.join(struct.pack(">4H", *(c << 8 | (x * 89 + c) % 256 for c in pixels[y * width + x]))
                                     for x in range(width)) for y in range(height))
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 16, 6, 0, 0, 0)) +
            png_chunk(b'IDAT', zlib.compress(rows, 9)) + png_chunk(b'IEND', b''))


def alpha_bmp(width, height):
    """32 bits a pixel under a header of 108 bytes, whose masks name the alpha byte."""
    pixels = rgba(width, height)
    rows = b''.join(struct.pack('4B', b, g, r, a) for y in reversed(range(height))
                    for r, g, b, a in pixels[y * width:(y + 1) * width])
    info = struct.pack('<IiiHHIIiiII4I', 108, width, height, 1, 32, 3, len(rows), 2835, 2835, 0, 0, 0x00FF0000,
                       0x0000FF00, 0x000000FF, 0xFF000000) + b'sRGB' + b'\0' * 48
    return b'BM' + struct.pack('<IHHI', 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + info + rows


SEEDS = [
    ('rgba-5x3.png', [0, 0, 0, 0], saved(pillow_rgba(5, 3), 'PNG')),
    ('la-3x4.png', [0, 2 + 4 * 5, 0, 0], la_png(3, 4)),
    ('palette-trns-1x6.png', [0, 1, 0, 0],
     saved(palette(1, 6), 'PNG', transparency=bytes(ALPHAS))),
    ('rgba16-3x3.png', [2, 0, 0, 0], rgba16_png(3, 3)),
    ('transparent-5x2.gif', [0, 1, 0, 0], saved(palette(5, 2), 'GIF', transparency=0)),
    ('alpha-3x3.bmp', [0, 3 + 4 * 2, 7, 2], alpha_bmp(3, 3)),
    ('tall-1x40.png', [0, 1, 3, 17], saved(pillow_rgba(1, 40), 'PNG')),
    ('wide-40x1.png', [1, 2, 9, 0], saved(pillow_rgba(40, 1), 'PNG')),
    ('wide-40x1-24.png', [0, 3, 0, 3], saved(pillow_rgba(40, 1), 'PNG')),
    # GDI+ reads no WebP, and must refuse it.
    ('lossy-82x82.webp', [0, 0, 0, 0], saved(Image.new('RGB', (82, 82), (90, 140, 200)), 'WEBP', quality=80)),
]

for name, controls, data in SEEDS:
    with open(os.path.join(FOLDER, name), 'wb') as seed:
        seed.write(bytes(controls) + data)
