"""Makes tiny camera RAW files, and the TIFF directories that they and EXIF blocks consist of."""
import struct

BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SRATIONAL = 1, 2, 3, 4, 5, 7, 10


def directory(fields, offset, following=0):
    """A little-endian directory that will lie at `offset`, followed by its values, with the offset of the directory
    that follows it.

    `fields` maps a tag to (type, value). A value is a str or a list of numbers, two for each rational.
    """
    entries, values = '', ''
    values_offset = offset + 2 + 12 * len(fields) + 4
    for tag, (field_type, value) in sorted(fields.items()):
        count = len(value) // 2 if field_type in (RATIONAL, SRATIONAL) else len(value)
        if not isinstance(value, str):
            code = {BYTE: 'B', SHORT: 'H', LONG: 'I', RATIONAL: 'I', SRATIONAL: 'i'}[field_type]
            value = struct.pack('<%d%s' % (len(value), code), *value)
        if len(value) > 4:
            value, values = struct.pack('<I', values_offset + len(values)), values + value + '\0' * (len(value) % 2)
        entries += struct.pack('<HHI4s', tag, field_type, count, value)
    return struct.pack('<H', len(fields)) + entries + struct.pack('<I', following) + values


def samples(width, height, colour=True):
    """The sensor's samples, row by row, of a picture that gets redder to the right and greener downwards."""
    def sample(x, y):
        red, green, blue = 200 + 1500 * x // width, 400 + 3000 * y // height, 900
        return ((red, green), (green, blue))[y % 2][x % 2] if colour else red + green // 2
    return [sample(x, y) for y in range(height) for x in range(width)]


def main_directory(width, height, orientation=1, colour=True):
    """The fields of a DNG's main directory, less where its data lies."""
    main = {
        254: (LONG, [0]), 256: (LONG, [width]), 257: (LONG, [height]), 258: (SHORT, [16]), 259: (SHORT, [1]),
        262: (SHORT, [32803 if colour else 34892]), 271: (ASCII, 'Maker\0'), 272: (ASCII, 'Tiny\0'),
        274: (SHORT, [orientation]), 277: (SHORT, [1]), 50706: (BYTE, [1, 4, 0, 0]),
        50708: (ASCII, 'Maker Tiny\0'), 50717: (LONG, [4095]),
    }
    if colour:
        matrix = [3241, -1537, -499, -969, 1876, 42, 56, -204, 1057]
        main.update({
            33421: (SHORT, [2, 2]), 33422: (BYTE, [0, 1, 1, 2]),
            50721: (SRATIONAL, [half for thousandths in matrix for half in (thousandths, 1000)]),
            50728: (RATIONAL, [1, 2, 1, 1, 2, 3]),
        })
    return main


def make_dng(width=64, height=48, orientation=1, preview=None, colour=True, fields=None, nesting=0, following=None):
    """The bytes of a DNG of `samples`; each side is at least 22.

    `preview` is a JPEG file to embed, and `fields` are further or other fields of the main directory, of which one
    whose value is None is left out. Without a preview, `nesting` directories of empty pictures follow, each the child
    of the one before. `following` are the fields of a directory that follows the main one.
    """
    body = struct.pack('<%dH' % (width * height), *samples(width, height, colour))
    main = main_directory(width, height, orientation, colour)
    main.update({273: (LONG, [8]), 278: (LONG, [height]), 279: (LONG, [len(body)])})
    if preview:
        child = {254: (LONG, [1]), 259: (SHORT, [7]), 273: (LONG, [8 + len(body)]), 279: (LONG, [len(preview)])}
        body += preview + '\0' * (len(preview) % 2)
        main[330] = (LONG, [8 + len(body)])
        body += directory(child, 8 + len(body))
    elif nesting:
        main[330] = (LONG, [8 + len(body)])
        for level in range(nesting):
            child = {254: (LONG, [1]), 256: (LONG, [8]), 257: (LONG, [8]), 259: (SHORT, [1])}
            if level + 1 < nesting:
                child[330] = (LONG, [0])
                child[330] = (LONG, [8 + len(body) + len(directory(child, 0))])
            body += directory(child, 8 + len(body))
    main.update(fields or {})
    main = {tag: field for tag, field in main.items() if field is not None}
    at = 8 + len(body)
    tail = directory(main, at)
    if following:
        tail = directory(main, at, at + len(tail)) + directory(following, at + len(tail))
    return struct.pack('<2sHI', 'II', 42, at) + body + tail


def lossless_jpeg(width, height, values):
    """A lossless JPEG of one 16-bit component, each sample predicted from the one to its left, or above it in the
    first column."""
    def category(diff):
        return len(bin(abs(diff))) - 2 if diff else 0

    # Categories 0 to 15, each a code of five bits: the code is the category.
    table = '\0' + '\0' * 4 + '\x10' + '\0' * 11 + ''.join(chr(c) for c in range(16))
    bits = []
    for y in range(height):
        for x in range(width):
            value = values[y * width + x]
            predicted = values[y * width + x - 1] if x else values[(y - 1) * width] if y else 1 << 15
            diff = value - predicted
            size = category(diff)
            bits.append(format(size, '05b'))
            if size:
                bits.append(format(diff if diff > 0 else diff + (1 << size) - 1, '0%db' % size))
    stream = ''.join(bits)
    stream += '1' * (-len(stream) % 8)
    data = ''.join(chr(int(stream[i:i + 8], 2)) for i in range(0, len(stream), 8)).replace('\xff', '\xff\0')

    def segment(marker, payload):
        return struct.pack('>HH', marker, len(payload) + 2) + payload
    return ('\xff\xd8' + segment(0xffc3, struct.pack('>BHHB3s', 16, height, width, 1, '\x01\x11\0'))
            + segment(0xffc4, table) + segment(0xffda, '\x01\x01\0\x01\0\0') + data + '\xff\xd9')


def make_tiled_dng(width=64, height=48):
    """The bytes of a DNG of `samples` in two tiles of lossless JPEG, one above the other, that follow its directory;
    the height is even."""
    values = samples(width, height)
    half = height // 2
    tiles = [lossless_jpeg(width, half, values[:width * half]), lossless_jpeg(width, half, values[width * half:])]
    main = main_directory(width, height)
    main.update({259: (SHORT, [7]), 322: (LONG, [width]), 323: (LONG, [half]), 325: (LONG, map(len, tiles))})
    main[324] = (LONG, [0, 0])
    start = 8 + len(directory(main, 8))
    main[324] = (LONG, [start, start + len(tiles[0])])
    return struct.pack('<2sHI', 'II', 42, 8) + directory(main, 8) + ''.join(tiles)


def make_kodak_dc20():
    """The bytes of a Kodak DC20's picture of 256 x 244 samples, one byte each, which LibRaw knows by its size."""
    return ''.join(chr((3 * x + y) % 256) for y in range(244) for x in range(256))


def with_field(data, tag, value):
    """A little-endian TIFF-like file, of any magic number, with the value of a field of its first directory that
    holds its value in itself replaced: by a number, or by four bytes."""
    start = struct.unpack('<I', data[4:8])[0]
    for entry in range(struct.unpack('<H', data[start:start + 2])[0]):
        at = start + 2 + 12 * entry
        if struct.unpack('<H', data[at:at + 2])[0] == tag:
            return data[:at + 8] + (value if isinstance(value, str) else struct.pack('<I', value)) + data[at + 12:]
    raise KeyError(tag)
