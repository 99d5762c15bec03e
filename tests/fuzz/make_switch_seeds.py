"""Makes the seeds of the switch target in cases/switch: pairs of pictures, the second of which replaces the first while it is
read. Each seed is the target's header (see SwitchFuzzer.cpp) and the two files. Run it with Python 2.7; it needs Pillow
for /usr/bin/python3, cjpeg and tiffcp.

    python2.7 tests/fuzz/make_switch_seeds.py
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import types

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'python'))

# The modes of the switch, and the roads.
READS, BYTES, OPENS = 0, 1, 2
PICTURE, REDUCED, STEREO, SERVER = 0, 1, 2, 3
ROAD_NAMES = {PICTURE: 'picture', REDUCED: 'reduced', STEREO: 'stereo', SERVER: 'server'}
MODE_NAMES = {READS: 'reads', BYTES: 'bytes', OPENS: 'opens'}


def tool(arguments, data=''):
    process = subprocess.Popen(arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    output = process.communicate(data)[0]
    assert process.returncode == 0, '%s failed' % arguments[0]
    return output


class Picture(object):
    """B, G, R, A pixels of a smooth picture; `tone` tells pictures of the same size apart."""

    def __init__(self, width, height, tone=0, alpha=False):
        self.size = (width, height)
        pixels = bytearray()
        for y in range(height):
            for x in range(width):
                red, green = 255 * x // width, 255 * y // height
                blue = (tone * 60 + 4 * (x + y)) % 256
                pixels.extend([blue, green, red, 64 + 191 * (x + y) // (width + height) if alpha else 255])
        self.pixels = str(pixels)

    def ppm(self, grey=False):
        width, height = self.size
        bgra = bytearray(self.pixels)
        if grey:
            return 'P5\n%d %d\n255\n' % self.size + str(bytearray(bgra[i + 1] for i in range(0, len(bgra), 4)))
        rgb = bytearray()
        for i in range(0, len(bgra), 4):
            rgb.extend([bgra[i + 2], bgra[i + 1], bgra[i]])
        return 'P6\n%d %d\n255\n' % (width, height) + str(rgb)


def encode(picture, file_format, mode='RGB', **options):
    """The picture as Pillow writes it."""
    return tool(['/usr/bin/python3', '-c', 'import io, sys\nfrom PIL import Image\n'
                 'data, out = sys.stdin.buffer.read(), io.BytesIO()\n'
                 'image = Image.frombytes("RGBA", %r, data, "raw", "BGRA")\n'
                 'image.convert(%r).save(out, %r, **%r)\n'
                 'sys.stdout.buffer.write(out.getvalue())' % (picture.size, mode, file_format, options)],
                picture.pixels)


# The fixtures take their encoder from the tests' support module, which needs the built module; this one will do.
support = types.ModuleType('support')
support.encode = encode
sys.modules['support'] = support
import dng  # noqa: E402
import fixtures  # noqa: E402


def cjpeg(picture, arguments=(), grey=False):
    return tool(['cjpeg', '-quality', '90'] + list(arguments), picture.ppm(grey))


def tiffcp(tiff, *arguments):
    """The TIFF as tiffcp rewrites it."""
    folder = tempfile.mkdtemp()
    try:
        source, target = os.path.join(folder, 'in.tif'), os.path.join(folder, 'out.tif')
        with open(source, 'wb') as f:
            f.write(tiff)
        tool(['tiffcp'] + list(arguments) + [source, target])
        with open(target, 'rb') as f:
            return f.read()
    finally:
        shutil.rmtree(folder)


def planar16(picture):
    """An uncompressed planar RGB TIFF of 16 bits a sample, a strip a plane (tiffcp converts only 8-bit pictures)."""
    width, height = picture.size
    bgra = bytearray(picture.pixels)
    planes = [''.join(struct.pack('<H', bgra[i + c] * 257) for i in range(0, len(bgra), 4)) for c in (2, 1, 0)]
    plane = len(planes[0])
    fields = {256: (dng.LONG, [width]), 257: (dng.LONG, [height]), 258: (dng.SHORT, [16, 16, 16]),
              259: (dng.SHORT, [1]), 262: (dng.SHORT, [2]), 273: (dng.LONG, [8, 8 + plane, 8 + 2 * plane]),
              277: (dng.SHORT, [3]), 278: (dng.LONG, [height]), 279: (dng.LONG, [plane] * 3), 284: (dng.SHORT, [2])}
    body = ''.join(planes)
    return struct.pack('<2sHI', 'II', 42, 8 + len(body)) + body + dng.directory(fields, 8 + len(body))


def planar(tiff):
    """One deflate strip a plane, which is over 1 KB for these sizes and so takes the road that reads rows."""
    return tiffcp(tiff, '-p', 'separate', '-c', 'zip', '-r', '1000')


def cut(data):
    return data[:len(data) // 2]


def make_files():
    same, other = Picture(40, 30), Picture(40, 30, tone=1)
    larger = Picture(64, 48, tone=2)
    rgba = Picture(40, 30, tone=3, alpha=True)
    f = {}
    f['baseline'] = cjpeg(same)
    f['progressive'] = cjpeg(other, ['-progressive'])
    f['baseline-444'] = cjpeg(other, ['-sample', '1x1'])
    f['grey'] = cjpeg(other, grey=True)
    f['larger'] = cjpeg(larger)
    f['png'] = encode(same, 'PNG')
    f['png-rgba'] = encode(rgba, 'PNG', 'RGBA')
    f['png-palette'] = encode(other, 'PNG', 'P')
    f['gif'] = encode(other, 'GIF', 'P')
    f['bmp'] = encode(same, 'BMP')
    f['bmp-32'] = encode(rgba, 'BMP', 'RGBA')
    f['bmp-8'] = encode(other, 'BMP', 'P')
    f['ico-png'] = encode(rgba, 'ICO', 'RGBA', sizes=[(40, 30)])
    f['ico-bmp'] = encode(same, 'ICO', 'RGBA', sizes=[(40, 30)], bitmap_format='bmp')
    contiguous = encode(same, 'TIFF')
    f['tiff'] = tiffcp(contiguous, '-c', 'zip', '-r', '8')
    f['tiff-tiles'] = tiffcp(encode(other, 'TIFF'), '-c', 'lzw', '-t', '-w', '16', '-l', '16')
    f['tiff-rgba'] = tiffcp(encode(rgba, 'TIFF', 'RGBA'), '-c', 'zip', '-r', '1000')
    f['planar-8'] = planar(contiguous)
    f['planar-16'] = planar(planar16(other))
    f['webp'] = encode(same, 'WEBP', quality=80)
    f['webp-lossless'] = encode(rgba, 'WEBP', 'RGBA', lossless=True)
    f['mpo'] = fixtures.mpo([same, other])
    f['mpo-other'] = fixtures.mpo([larger, Picture(64, 48, tone=4)])
    f['jps'] = fixtures.jps(cjpeg(Picture(80, 30)))
    f['dng'] = dng.make_dng(48, 32)
    f['dng-larger'] = dng.make_dng(64, 40)
    f['dng-grey'] = dng.make_dng(48, 32, colour=False)
    f['dng-preview'] = dng.make_dng(48, 32, preview=cjpeg(Picture(24, 16)))
    return f


# first, second, roads; the second file may be a cut copy of the first. A road may come with its mode and switch point.
PAIRS = [
    ('baseline', 'progressive', [PICTURE, REDUCED, STEREO, SERVER]),
    ('progressive', 'baseline', [PICTURE, REDUCED, SERVER]),
    ('baseline', 'larger', [PICTURE, REDUCED, SERVER]),
    ('baseline', 'grey', [PICTURE, REDUCED]),
    ('baseline-444', 'progressive', [PICTURE, REDUCED]),
    ('baseline', 'tiff', [PICTURE, SERVER]),
    ('baseline', 'cut', [PICTURE, REDUCED, SERVER]),
    ('png', 'gif', [PICTURE]),
    ('gif', 'png-rgba', [PICTURE]),
    ('png-rgba', 'png-palette', [PICTURE]),
    ('png', 'cut', [PICTURE]),
    ('bmp', 'bmp-32', [PICTURE, SERVER]),
    ('bmp', 'png', [SERVER]),
    ('bmp-8', 'bmp', [PICTURE]),
    ('bmp-32', 'cut', [PICTURE]),
    ('ico-png', 'ico-bmp', [PICTURE]),
    ('ico-bmp', 'bmp', [PICTURE]),
    # The planar road opens a handle a plane, after its first handle has read the first file's directory.
    ('planar-8', 'planar-16', [(PICTURE, READS, 6), PICTURE]),
    ('planar-16', 'planar-8', [PICTURE]),
    ('tiff-rgba', 'planar-8', [PICTURE]),
    ('planar-8', 'tiff-rgba', [PICTURE]),
    ('tiff', 'tiff-tiles', [PICTURE]),
    ('planar-16', 'cut', [PICTURE]),
    ('webp', 'webp-lossless', [PICTURE]),
    ('webp-lossless', 'png', [PICTURE]),
    ('webp', 'cut', [PICTURE]),
    ('mpo', 'baseline', [STEREO, SERVER, PICTURE]),
    ('baseline', 'mpo', [STEREO, SERVER]),
    ('jps', 'mpo', [STEREO]),
    ('mpo', 'mpo-other', [STEREO]),
    ('dng', 'dng-larger', [SERVER, PICTURE]),
    ('dng', 'dng-grey', [SERVER]),
    ('dng-preview', 'dng', [SERVER]),
    ('dng', 'cut', [SERVER]),
    ('dng', 'baseline', [SERVER]),
]


def seed(mode, road, variant, point, first, second):
    return struct.pack('<BBII', mode, road + 4 * variant, point, len(first)) + first + second


def main():
    files = make_files()
    folder = os.path.join(HERE, 'cases', 'switch')
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.mkdir(folder)
    count = 0
    for first_name, second_name, roads in PAIRS:
        first = files[first_name]
        second = cut(first) if second_name == 'cut' else files[second_name]
        for road in roads:
            # Between them the seeds change the file in the header, between header and pixels, and amid the pixels.
            mode, turn = count % 3, count // 3
            point = {READS: 2 + 2 * (turn % 4), BYTES: len(first) * (1 + turn % 3) // 4, OPENS: 1 + turn % 3}[mode]
            if isinstance(road, tuple):
                road, mode, point = road
            name = '%s-%s.%s.%s-%d' % (first_name, second_name, ROAD_NAMES[road], MODE_NAMES[mode], point)
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(seed(mode, road, count % 8, point, first, second))
            count += 1
    print('%d seeds in %s' % (count, folder))


if __name__ == '__main__':
    main()
