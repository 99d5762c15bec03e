"""Makes tiny camera RAW files, and the TIFF directories that they and EXIF blocks consist of."""
import struct

BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SRATIONAL = 1, 2, 3, 4, 5, 7, 10


def directory(fields, offset):
    """A little-endian directory that will lie at `offset`, followed by its values.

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
    return struct.pack('<H', len(fields)) + entries + '\0\0\0\0' + values


def make_dng(width=64, height=48, orientation=1, preview=None, colour=True, fields=None, nesting=0):
    """The bytes of a DNG whose picture gets redder to the right and greener downwards; each side is at least 22.

    `preview` is a JPEG file to embed, and `fields` are further or other fields of the main directory. Without a
    preview, `nesting` directories of empty pictures follow, each the child of the one before.
    """
    def sample(x, y):
        red, green, blue = 200 + 1500 * x // width, 400 + 3000 * y // height, 900
        return ((red, green), (green, blue))[y % 2][x % 2] if colour else red + green // 2

    body = struct.pack('<%dH' % (width * height), *(sample(x, y) for y in range(height) for x in range(width)))
    main = {
        254: (LONG, [0]), 256: (LONG, [width]), 257: (LONG, [height]), 258: (SHORT, [16]), 259: (SHORT, [1]),
        262: (SHORT, [32803 if colour else 34892]), 271: (ASCII, 'Maker\0'), 272: (ASCII, 'Tiny\0'), 273: (LONG, [8]),
        274: (SHORT, [orientation]), 277: (SHORT, [1]), 278: (LONG, [height]), 279: (LONG, [len(body)]),
        50706: (BYTE, [1, 4, 0, 0]), 50708: (ASCII, 'Maker Tiny\0'), 50717: (LONG, [4095]),
    }
    if colour:
        matrix = [3241, -1537, -499, -969, 1876, 42, 56, -204, 1057]
        main.update({
            33421: (SHORT, [2, 2]), 33422: (BYTE, [0, 1, 1, 2]),
            50721: (SRATIONAL, [half for thousandths in matrix for half in (thousandths, 1000)]),
            50728: (RATIONAL, [1, 2, 1, 1, 2, 3]),
        })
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
    return struct.pack('<2sHI', 'II', 42, 8 + len(body)) + body + directory(main, 8 + len(body))
