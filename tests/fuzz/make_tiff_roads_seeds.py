#!/usr/bin/python3
"""Writes the seeds of the tiff-roads fuzz target into cases/tiff-roads: small TIFFs of every arrangement whose strips
can be read whole or row by row, sound and damaged. Needs Pillow and tiffcp."""
import ctypes
import io
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'cases', 'tiff-roads')


def tiff(fields, strips, order='<', unstored=0):
    """A TIFF of one directory; `fields` maps tags to lists of SHORT or LONG numbers. `unstored` further strips are
    listed after `strips` at offset 0 with no data."""
    data = b''.join(strips)
    offsets, position = [], 8
    for strip in strips:
        offsets.append(position)
        position += len(strip)
    fields = dict(fields, **{'273': offsets + [0] * unstored, '279': [len(strip) for strip in strips] + [0] * unstored})
    entries, extra = [], b''
    start = 8 + len(data)
    start += start % 2
    after = start + 2 + 12 * len(fields) + 4
    for tag in sorted(fields, key=int):
        values = fields[tag]
        kind = 4 if max(values) > 0xFFFF or tag in ('273', '279') else 3
        value = struct.pack(order + ('I' if kind == 4 else 'H') * len(values), *values)
        if len(value) <= 4:
            entries.append(struct.pack(order + 'HHI', int(tag), kind, len(values)) + value.ljust(4, b'\0'))
        else:
            entries.append(struct.pack(order + 'HHII', int(tag), kind, len(values), after + len(extra)))
            extra += value + b'\0' * (len(value) % 2)
    head = (b'II' if order == '<' else b'MM') + struct.pack(order + 'HI', 42, start)
    body = head + data + b'\0' * ((8 + len(data)) % 2)
    return body + struct.pack(order + 'H', len(entries)) + b''.join(entries) + struct.pack(order + 'I', 0) + extra


def samples(count, seed):
    generator = random.Random(seed)
    return bytes((i // 7 + generator.randrange(16)) & 255 for i in range(count))


def rows(data, row_size, first, count):
    return data[first * row_size:(first + count) * row_size]


def picture(width, height, fields, row_size, rows_per_strip, seed, planes=1, packed=zlib.compress, last_rows=None):
    """Strips of `rows_per_strip` rows (the last may hold `last_rows`), plane after plane."""
    strips = []
    for plane in range(planes):
        data = samples(row_size * (height + rows_per_strip), seed + plane)
        for top in range(0, height, rows_per_strip):
            count = min(rows_per_strip, height - top)
            if top + rows_per_strip >= height and last_rows is not None:
                count = last_rows
            strips.append(packed(rows(data, row_size, top, count)))
    base = {'256': [width], '257': [height], '278': [rows_per_strip], '259': [8]}
    base.update(fields)
    return tiff(base, strips)


def pillow(image, **options):
    saved = io.BytesIO()
    image.save(saved, 'TIFF', **options)
    return saved.getvalue()


def tiffcp(data, *arguments):
    with tempfile.TemporaryDirectory() as folder:
        source, target = os.path.join(folder, 'a.tif'), os.path.join(folder, 'b.tif')
        with open(source, 'wb') as file:
            file.write(data)
        subprocess.check_call(['tiffcp'] + list(arguments) + [source, target])
        with open(target, 'rb') as file:
            return file.read()


def forged(stream, size):
    """The zlib stream with the checksum of what libdeflate leaves of it in `size` bytes in place of its own."""
    libdeflate = ctypes.CDLL('libdeflate.so.0')
    libdeflate.libdeflate_alloc_decompressor.restype = ctypes.c_void_p
    inflater = ctypes.c_void_p(libdeflate.libdeflate_alloc_decompressor())
    left = ctypes.create_string_buffer(size)
    libdeflate.libdeflate_zlib_decompress(inflater, stream, ctypes.c_size_t(len(stream)), left, ctypes.c_size_t(size),
                                          None)
    libdeflate.libdeflate_free_decompressor(inflater)
    return stream[:-4] + struct.pack('>I', zlib.adler32(left.raw))


def main():
    rgb = {'258': [8, 8, 8], '262': [2], '277': [3]}
    noise = Image.frombytes('RGB', (40, 30), bytes(samples(40 * 30 * 3, 9)))
    seeds = {
        'rgb-strips-predictor': picture(40, 30, dict(rgb, **{'317': [2]}), 120, 8, 1),
        'rgb-overfull-last-strip': picture(40, 30, rgb, 120, 8, 2, last_rows=8),
        'rgb-overfull-full-strips': tiff({'256': [40], '257': [12], '278': [4], '259': [8], '258': [8, 8, 8],
                                          '262': [2], '277': [3]},
                                         [zlib.compress(samples(120 * 8, seed)) for seed in (4, 5, 6)]),
        'rgba-planes': picture(40, 30, {'258': [8] * 4, '262': [2], '277': [4], '284': [2], '338': [2]}, 40, 10, 7,
                               planes=4),
        'rgb-16-bits-big-endian-lzw': tiffcp(picture(20, 12, {'258': [16] * 3, '262': [2], '277': [3]}, 120, 5, 8),
                                             '-B', '-c', 'lzw'),
        'jpeg-ycbcr': pillow(noise.resize((64, 48)), compression='jpeg'),
        'jpeg-ycbcr-planes': tiffcp(pillow(noise.resize((64, 48))), '-p', 'separate', '-c', 'jpeg', '-r', '16'),
        'lab': pillow(noise.convert('LAB'), compression='tiff_adobe_deflate'),
        'ycbcr-2x2': picture(40, 30, {'258': [8] * 3, '262': [6], '277': [3], '530': [2, 2]}, 20 * 6 // 2, 10, 10),
        'ycbcr-planes': picture(40, 30, {'258': [8] * 3, '262': [6], '277': [3], '284': [2], '530': [1, 1]}, 40, 16,
                                11, planes=3),
        'palette-lzw': tiffcp(pillow(noise.convert('P', colors=16)), '-c', 'lzw', '-r', '7'),
        'grey-1-bit': pillow(noise.convert('1')),
        'cmyk-planes-zstd': tiffcp(pillow(noise.convert('CMYK')), '-p', 'separate', '-c', 'zstd', '-r', '9'),
        'rgb-lzma': tiffcp(pillow(noise), '-c', 'lzma', '-r', '11'),
    }
    run = samples(400, 13)
    seeds['rgb-overfull-run-across-the-end'] = tiff(
        {'256': [40], '257': [4], '278': [4], '259': [8], '258': [8, 8, 8], '262': [2], '277': [3]},
        [zlib.compress(run + run[:560])])
    whole = seeds['rgb-strips-predictor']
    seeds['rgb-strip-cut-short'] = whole[:len(whole) // 2] + b'\0' * 16 + whole[len(whole) // 2 + 16:]
    uncompressed = picture(40, 30, rgb, 120, 15, 12, packed=bytes)
    seeds['uncompressed-stated-short'] = uncompressed.replace(struct.pack('<I', 1800), struct.pack('<I', 1797), 1)
    jpeg = io.BytesIO()
    noise.resize((64, 40)).save(jpeg, 'JPEG')
    seeds['jpeg-fewer-rows'] = tiff({'256': [64], '257': [48], '278': [48], '259': [7], '258': [8, 8, 8],
                                     '262': [6], '277': [3], '530': [2, 2]}, [jpeg.getvalue()])
    seeds['grey-overfull-forged-trailer'] = tiff(
        {'256': [40], '257': [12], '278': [12], '259': [8], '258': [8], '262': [1], '277': [1]},
        [forged(zlib.compress(run + run[:160]), 480)])
    seeds['rgb-16-bits-big-endian-predictor'] = tiffcp(
        picture(20, 12, {'258': [16] * 3, '262': [2], '277': [3]}, 120, 5, 14), '-B', '-c', 'zip:2')
    deep = zlib.compress(samples(16 * 10 * 8, 15))
    seeds['rgba-16-bits-block-of-no-type'] = tiff(
        {'256': [16], '257': [10], '278': [10], '259': [8], '258': [16] * 4, '262': [2], '277': [4], '338': [2]},
        [deep[:2] + b'\xff' + deep[3:]])
    strips = [zlib.compress(samples(1200, seed)) for seed in (16, 17, 18)]
    counts = struct.pack('<3I', *map(len, strips))
    seeds['rgb-strip-past-the-end'] = tiff(dict(rgb, **{'256': [40], '257': [30], '278': [10], '259': [8]}),
                                           strips).replace(counts, counts[:8] + struct.pack('<I', 1 << 24))
    grey = samples(40 * 30, 19)
    seeds['grey-planes-extra-plane-not-stored'] = tiff(
        {'256': [40], '257': [30], '278': [15], '259': [8], '258': [8, 8], '262': [1], '277': [2], '284': [2],
         '338': [0]}, [zlib.compress(rows(grey, 40, top, 15)) for top in (0, 15)], unstored=2)
    # The last strip, of a row, states 5 MB; the file holds more than ten times that row, but less than ten times a
    # whole strip of 100 rows.
    wide = samples(24 * 101, 20)
    stating = tiff(dict(rgb, **{'256': [8], '257': [101], '278': [100], '259': [8]}),
                   [zlib.compress(wide[:2400]), zlib.compress(wide[2400:]) + bytes(5000)])
    last = struct.unpack_from('<I', stating, stating.index(struct.pack('<HHI', 279, 4, 2)) + 8)[0] + 4
    seeds['rgb-last-strip-states-more'] = stating[:last] + struct.pack('<I', 5 << 20) + stating[last + 4:]
    os.makedirs(FOLDER, exist_ok=True)
    for name, data in sorted(seeds.items()):
        with open(os.path.join(FOLDER, name + '.tif'), 'wb') as file:
            file.write(data)
        print(name, len(data), file=sys.stderr)


if __name__ == '__main__':
    main()
