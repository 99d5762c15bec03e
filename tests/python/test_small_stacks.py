"""Every format decodes on a thread of the smallest stack that Python allows, as it does on the main thread."""
import hashlib
import os
import pickle
import shutil
import struct
import tempfile

from dng import ASCII, SHORT, directory, make_dng
from fixtures import jps, mpo, tiff, with_segment
from support import (CODEC_SERVER, GDIPLUS, IJL, SANITIZED, STEREO, WIC, Picture, PyBitmap, TestCase, encode,
                     read)

# The least that Python allows; the sanitizers' frames are several times the size of the shipped ones.
SMALLEST_STACK = 32768 * (4 if SANITIZED else 1)

KINDS = (WIC, STEREO, GDIPLUS, CODEC_SERVER, IJL)
# The defaults, no metadata, the embedded thumbnail, then each decoder with metadata.
FILE_LOADS = [(), (False, False), (True,)] + [(False, True, kind) for kind in KINDS]
BUFFER_LOADS = [(), (True,)] + [(False, kind) for kind in KINDS]


def planes(width, height):
    """Red grows to the right, green downwards, and blue along the diagonal."""
    diagonal = ''.join(chr(i & 255) for i in range(width + height))
    return [''.join(chr(255 * x // width) for x in range(width)) * height,
            ''.join(chr(255 * y // height) * width for y in range(height)),
            ''.join(diagonal[y:y + width] for y in range(height))]


def pictures():
    """(name, file name, bytes); a file name ending in ".bytes" is loaded from the buffer."""
    small, alpha = Picture.gradient(64, 48), Picture.gradient(64, 48, alpha=True)
    photo = encode(Picture.gradient(400, 300), 'JPEG')
    exif = struct.pack('<2sHI', 'II', 42, 8) + directory({271: (ASCII, 'Maker\0'), 274: (SHORT, [6])}, 8)
    return [
        ('baseline JPEG with EXIF', 'baseline.jpg', with_segment(photo, 1, 'Exif\0\0' + exif)),
        ('progressive JPEG', 'progressive.jpg', encode(Picture.gradient(400, 300), 'JPEG', progressive=True)),
        ('JPEG from a buffer', 'buffer.bytes', photo),
        ('PNG with alpha', 'alpha.png', encode(alpha, 'PNG', 'RGBA')),
        ('GIF', 'a.gif', encode(small, 'GIF')),
        ('BMP', 'a.bmp', encode(small, 'BMP')),
        ('ICO', 'a.ico', encode(alpha, 'ICO', 'RGBA', sizes=[(32, 32)])),
        ('WebP', 'a.webp', encode(alpha, 'WEBP', 'RGBA')),
        ('TIFF in strips', 'strips.tif', tiff(64, 48, planes(64, 48), rows_per_strip=8)),
        ('planar TIFF in strips', 'planar.tif', tiff(64, 48, planes(64, 48), planar=True, rows_per_strip=8)),
        # Strips of over 4 MB are read row by row.
        ('TIFF in one large strip', 'one-strip.tif', tiff(1500, 1000, planes(1500, 1000))),
        ('planar TIFF of large strips', 'large-planar.tif', tiff(1500, 1000, planes(1500, 1000), planar=True)),
        ('DNG with a preview', 'a.dng', make_dng(preview=encode(small, 'JPEG'))),
        ('DNG of directories nested eight deep', 'nested.dng', make_dng(nesting=8)),
        ('MPO', 'a.mpo', mpo([small, Picture.flat(64, 48, (0, 0, 255, 255))])),
        ('JPS', 'a.jps', jps(encode(Picture.gradient(66, 24), 'JPEG'))),
    ]


def digest(value):
    """The value with each long string in it replaced by its hash."""
    if isinstance(value, str) and len(value) > 64:
        return 'sha1:%s, %d bytes' % (hashlib.sha1(value).hexdigest(), len(value))
    if isinstance(value, (tuple, list)):
        return type(value)(map(digest, value))
    if isinstance(value, dict):
        return {key: digest(item) for key, item in value.items()}
    return value


def answers(path):
    """What each way of loading the picture gives: {arguments: (loaded, size, metadata, decoded, boxed, thumbnails)}."""
    from_buffer = path.endswith('.bytes')
    results = {}
    for arguments in BUFFER_LOADS if from_buffer else FILE_LOADS:
        bitmap = PyBitmap()
        loaded = bitmap.LoadFromBuffer(read(path), *arguments) if from_buffer else bitmap.Load(path, *arguments)
        results[arguments] = digest((loaded, bitmap.GetSize(), bitmap.GetMetaData(), bitmap.Decode(0, 0),
                                     bitmap.Decode(150, 100), bitmap.EncodeThumbs()))
    return results


class SmallStacks(TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pictures_folder = tempfile.mkdtemp(prefix='qzimage-')
        cls.pictures = []
        for name, file_name, data in pictures():
            path = os.path.join(unicode(cls.pictures_folder), file_name)
            with open(path, 'wb') as stream:
                stream.write(data)
            cls.pictures.append((name, path))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.pictures_folder)

    def test_every_format_decodes_on_the_smallest_stack_as_on_the_main_thread(self):
        # A crash kills the interpreter that runs the thread, so that is another one, whose last line names the
        # picture.
        results = self.path('results')
        self.run_python('''if 1:
            import pickle, sys, threading
            import test_small_stacks
            threading.stack_size(%d)
            results = {}
            for name, path in %r:
                sys.stderr.write('decoding the %%s on a thread of %%d KiB\\n' %% (name, %d / 1024))
                worker = threading.Thread(target=lambda: results.update({name: test_small_stacks.answers(path)}))
                worker.start()
                worker.join()
            with open(%r, 'wb') as stream:
                pickle.dump(results, stream, 2)''' % (SMALLEST_STACK, self.pictures, SMALLEST_STACK, results))
        with open(results, 'rb') as stream:
            on_small_stack = pickle.load(stream)

        for name, path in self.pictures:
            on_main_thread = answers(path)
            # Each picture decodes on some road, so that the comparison means something.
            self.assertTrue(any(answer[0] and answer[3][2] for answer in on_main_thread.values()), name)
            self.assertIn(name, on_small_stack)
            for arguments, answer in sorted(on_main_thread.items()):
                self.assertEqual(on_small_stack[name][arguments], answer, (name, arguments))
