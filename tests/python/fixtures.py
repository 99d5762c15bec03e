"""Files that Pillow cannot write, built from their bytes."""
import struct
import zlib

from dng import SHORT, directory
from support import encode

LONG, UNDEFINED = 4, 7


def with_segment(jpeg, marker, payload):
    """The JPEG with one more application segment at its start."""
    return jpeg[:2] + struct.pack('>BBH', 0xFF, 0xE0 + marker, len(payload) + 2) + payload + jpeg[2:]


def mpo(pictures, type_codes=(0x020002, 0x020002), order='<'):
    """A multi-picture file; the default type code is that of a stereo view."""
    def first_with_index(sizes):
        starts = [0] + [sum(sizes[:i]) - 10 for i in range(1, len(sizes))]  # from the index's byte order mark
        index = ('II' if order == '<' else 'MM') + struct.pack(order + 'HIH', 42, 8, 3)
        index += struct.pack(order + 'HHI4s', 0xB000, UNDEFINED, 4, '0100')
        index += struct.pack(order + 'HHII', 0xB001, LONG, 1, len(sizes))
        index += struct.pack(order + 'HHIII', 0xB002, UNDEFINED, 16 * len(sizes), 50, 0)
        index += ''.join(struct.pack(order + 'IIIHH', *entry + (0, 0)) for entry in zip(type_codes, sizes, starts))
        return with_segment(jpegs[0], 2, 'MPF\0' + index)

    jpegs = [encode(picture, 'JPEG', quality=95) for picture in pictures]
    sizes = [len(first_with_index([10] * len(jpegs)))] + map(len, jpegs[1:])
    return first_with_index(sizes) + ''.join(jpegs[1:])


def jps(jpeg, over_under=False, left_first=False):
    """The JPEG with a stereo descriptor."""
    descriptor = struct.pack('>HBBBB', 4, 0, 4 if left_first else 0, 3 if over_under else 2, 1)
    return with_segment(jpeg, 3, '_JPSJPS_' + descriptor + '\0\0')


def grey_png(width, height, rows=None):
    """A black one-bit PNG that holds `rows` of the rows which its header claims; by default all."""
    pixels = '\0' * (1 + (width + 7) // 8) * (height if rows is None else rows)
    return ('\x89PNG\r\n\x1a\n' + _png_chunk('IHDR', struct.pack('>IIBBBBB', width, height, 1, 0, 0, 0, 0)) +
            _png_chunk('IDAT', zlib.compress(pixels)) + _png_chunk('IEND', ''))


def _png_chunk(name, data):
    return struct.pack('>I', len(data)) + name + data + struct.pack('>i', zlib.crc32(name + data))


def deep_png(picture):
    """The picture as a PNG of 16-bit R, G, B and A samples, whose low bytes carry noise."""
    rows = ''
    for y in range(picture.height):
        samples = []
        for x in range(picture.width):
            b, g, r, a = picture.at(x, y)
            samples += [level << 8 | (x * 89 + y * 31 + level) & 255 for level in (r, g, b, a)]
        rows += '\0' + struct.pack('>%dH' % len(samples), *samples)
    header = struct.pack('>IIBBBBB', picture.width, picture.height, 16, 6, 0, 0, 0)
    return ('\x89PNG\r\n\x1a\n' + _png_chunk('IHDR', header) + _png_chunk('IDAT', zlib.compress(rows)) +
            _png_chunk('IEND', ''))


def masked_bmp(picture):
    """The picture as a BMP of 32 bits a pixel, under a header whose masks name the alpha byte."""
    rows = ''.join(picture.pixels[y * picture.width * 4:(y + 1) * picture.width * 4]
                   for y in reversed(range(picture.height)))
    info = struct.pack('<IiiHHIIiiII4I', 108, picture.width, picture.height, 1, 32, 3, len(rows), 2835, 2835, 0, 0,
                       0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000) + 'sRGB' + '\0' * 48
    return 'BM' + struct.pack('<IHHI', 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + info + rows


def tiff(width, height, planes, planar=False, rows_per_strip=None):
    """A deflate TIFF of 8-bit RGB, from three planes of width x height bytes; stored contiguous or in planes, in
    strips of `rows_per_strip` rows, by default one strip a plane."""
    rows = rows_per_strip or height
    if planar:
        blocks = [plane[top * width:(top + rows) * width] for plane in planes for top in range(0, height, rows)]
    else:
        samples = bytearray(3 * width * height)
        for i, plane in enumerate(planes):
            samples[i::3] = plane
        blocks = [str(samples[top * 3 * width:(top + rows) * 3 * width]) for top in range(0, height, rows)]
    strips = [zlib.compress(block) for block in blocks]
    offsets = [8 + sum(map(len, strips[:i])) for i in range(len(strips))]
    body = ''.join(strips) + '\0' * (sum(map(len, strips)) % 2)
    fields = {256: (LONG, [width]), 257: (LONG, [height]), 258: (SHORT, [8, 8, 8]), 259: (SHORT, [8]),
              262: (SHORT, [2]), 273: (LONG, offsets), 277: (SHORT, [3]), 278: (LONG, [rows]),
              279: (LONG, map(len, strips)), 284: (SHORT, [2 if planar else 1])}
    return struct.pack('<2sHI', 'II', 42, 8 + len(body)) + body + directory(fields, 8 + len(body))
