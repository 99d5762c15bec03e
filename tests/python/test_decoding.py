"""Loading pictures and decoding them, judged by what Pillow reads."""
import os
import struct
import zlib

from dng import SHORT, directory
from fixtures import LONG, deep_png, grey_png, masked_bmp, tiff, with_segment
from support import (CODEC_SERVER, GDIPLUS, IJL, WIC, Picture, PyBitmap, TestCase, decode, encode, premultiplied,
                     tool, transform)

FAILED = (0, 0, None)

UPRIGHT = {1: 'image', 2: 'image.transpose(Image.FLIP_LEFT_RIGHT)', 3: 'image.transpose(Image.ROTATE_180)',
           4: 'image.transpose(Image.FLIP_TOP_BOTTOM)', 5: 'image.transpose(Image.TRANSPOSE)',
           6: 'image.transpose(Image.ROTATE_270)', 7: 'image.transpose(Image.TRANSVERSE)',
           8: 'image.transpose(Image.ROTATE_90)'}


class Formats(TestCase):
    def test_every_format_through_both_decoders(self):
        picture = Picture.gradient(37, 23, alpha=True)
        for file_format, mode, options in [
            ('JPEG', 'RGB', {}), ('JPEG', 'RGB', {'progressive': True, 'subsampling': 0}), ('JPEG', 'L', {}),
            ('JPEG', 'CMYK', {}), ('PNG', '1', {}), ('PNG', 'L', {}), ('PNG', 'LA', {}), ('PNG', 'P', {}),
            ('PNG', 'RGB', {'transparency': (200, 0, 0)}), ('PNG', 'RGBA', {}), ('BMP', '1', {}), ('BMP', 'L', {}),
            ('BMP', 'RGB', {}), ('GIF', 'L', {'transparency': 100}), ('GIF', 'RGB', {}), ('TIFF', 'RGBA', {}),
            ('TIFF', 'RGB', {'compression': 'tiff_lzw'}), ('TIFF', '1', {'compression': 'group4'}),
            ('TIFF', 'L', {'compression': 'packbits'}), ('ICO', 'RGBA', {'sizes': [(16, 16)]}),
        ]:
            self.assertDecodesAsPillowDoes(encode(picture, file_format, mode, **options), (file_format, mode, options),
                                           1 if mode == 'CMYK' else 0)
        # What Pillow cannot write: alpha of 16 bits, and a BMP's alpha mask.
        self.assertDecodesAsPillowDoes(deep_png(picture), '16-bit RGBA PNG')
        self.assertDecodesAsPillowDoes(masked_bmp(picture), 'BMP with alpha')

    def assertDecodesAsPillowDoes(self, data, case, tolerance=0):
        path, expected = self.write('named-wrongly.gif', data), decode(data)
        self.assertSamePicture(self.load(path, False, False, WIC).Decode(0, 0), expected, tolerance, case)
        self.assertSamePicture(self.load(path, False, False, GDIPLUS).Decode(0, 0), premultiplied(expected), tolerance,
                               case)

    def test_jpeg_through_every_decoder_from_a_file_and_from_bytes(self):
        for mode in ('RGB', 'L', 'CMYK'):
            data = encode(Picture.gradient(37, 23), 'JPEG', mode)
            expected, tolerance = decode(data), int(mode == 'CMYK')
            for kind in (0, WIC, GDIPLUS, IJL):
                from_bytes = PyBitmap()
                self.assertEqual(from_bytes.LoadFromBuffer(data, False, kind), 1)
                for bitmap in (from_bytes, self.load(self.write(u'\xe9t\xe9 \u4e2d\\.jpg', data), False, True, kind)):
                    self.assertEqual((bitmap.GetSize(), bitmap.GetResolution()), ((37, 23), (37, 23)))
                    self.assertSamePicture(bitmap.Decode(0, 0), expected, tolerance, (mode, kind))

    def test_a_jpeg_of_a_hundred_scans_decodes_and_one_of_more_fails(self):
        # One scan for each coefficient, then refinements, with restart markers: 100 scans that cjpeg accepts.
        bands = ['0: 0-0, 0, 1;', '0: 0-0, 1, 0;'] + ['0: %d-%d, 0, 1;' % (k, k) for k in range(1, 64)]
        script = self.write('scans.txt', '\n'.join(bands + ['0: %d-%d, 1, 0;' % (k, k) for k in range(1, 36)]))
        noise = Picture.draw(64, 64, lambda x, y: [(x * 7919 + y * 104729) * 2654435761 >> 16 & 255] * 3 + [255])
        limit = tool(['cjpeg', '-scans', script, '-restart', '1', '-quality', '95'], encode(noise, 'PPM', 'L'))
        self.assertEqual([limit.count('\xff\xda'), '\xff\xd0' in limit, '\xff\x00' in limit], [100, True, True])
        over = limit[:-2] + limit[limit.rindex('\xff\xda'):]  # the last refinement once more
        expected = decode(limit)

        for case, data in [
            ('at the limit', limit),
            ('fill bytes before each scan', limit.replace('\xff\xda', '\xff\xff\xff\xda')),
            ('scan markers inside a segment', with_segment(limit, 15, '\xff\xda\x00\x08' * 1000)),
            ('a second picture after the end', limit + over),
            ('cut before its last scan', over[:over.rindex('\xff\xda')]),
        ]:
            bitmap = PyBitmap()
            self.assertEqual(bitmap.LoadFromBuffer(data), 1, case)
            self.assertEqual(bitmap.Decode(0, 0), expected, case)

        path = self.write('over.jpg', over)
        for kind in (0, WIC, GDIPLUS, IJL):
            from_bytes = PyBitmap()
            self.assertEqual(from_bytes.LoadFromBuffer(over, False, kind), 1)
            for bitmap in (from_bytes, self.load(path, False, True, kind)):
                self.assertEqual(bitmap.GetSize(), (64, 64))
                self.assertEqual(bitmap.Decode(0, 0), FAILED, kind)

    def test_webp_only_through_the_imaging_component(self):
        picture = Picture.gradient(9, 7)
        path = self.write('a.webp', encode(picture, 'WEBP', lossless=True))
        self.assertEqual(self.load(path, False, False).Decode(0, 0), picture)
        self.assertEqual(PyBitmap().Load(path), 0)

    def test_the_content_decides_and_not_the_name(self):
        picture = Picture.gradient(9, 7)
        for file_format, name in [('PNG', 'a.jpg'), ('BMP', 'a.JPEG'), ('TIFF', 'a.nef'), ('GIF', 'a.mpo')]:
            data = encode(picture, file_format)
            self.assertEqual(self.load(self.write(name, data)).Decode(0, 0), decode(data), name)

    def test_caller_pixels(self):
        bitmap = PyBitmap()
        self.assertEqual(bitmap.LoadFromRGBPixelBuffer(1, 2, 'abc-def-'), 1)
        self.assertEqual(bitmap.Decode(0, 0), (1, 2, 'abc\xffdef\xff'))
        self.assertEqual(Picture.of_buffer(bitmap.GetImageBuffer()), (1, 2, 'abc\xffdef\xff'))

        for size, pixels in [((1, 2), 'abc-def'), ((0, 1), 'abcd'), ((1, -1), 'abcd'), ((1, 1), None),
                             ((2 ** 30, 4), 'abcd')]:
            self.assertEqual(bitmap.LoadFromRGBPixelBuffer(*size + (pixels,)), 0)
            self.assertEqual(bitmap.LoadFromARGBPixelBuffer(*size + (pixels,)), 0)
        self.assertEqual((bitmap.LoadFromBuffer(None), bitmap.GetSize(), bitmap.GetMetaData()), (0, (1, 2), {}))


class TurningAndFitting(TestCase):
    def test_eight_orientations_whole_and_fitted(self):
        picture = Picture.gradient(24, 16)
        path = self.write('a.png', encode(picture, 'PNG'))
        for orientation, expression in UPRIGHT.items():
            whole, halved = transform(picture, expression), transform(picture, expression + '.reduce(2)')
            for kind in (WIC, GDIPLUS):
                bitmap = self.load(path, False, False, kind)
                self.assertEqual(bitmap.RotateExif(orientation), 1)
                self.assertEqual(bitmap.Decode(0, 0), whole, orientation)
                self.assertEqual(Picture.of_buffer(bitmap.GetImageBuffer()), whole, orientation)
                self.assertSamePicture(bitmap.Decode(12, 12), halved, 1, orientation)

    def test_the_box_only_shrinks(self):
        bitmap = Picture.flat(400, 300, (1, 2, 3, 4)).bitmap()
        for box, size in [((80, 80), (80, 60)), ((81, 0), (81, 60)), ((-1, -1), (400, 300)), ((999, 999), (400, 300))]:
            self.assertEqual(bitmap.Decode(*box), Picture.flat(*size + ((1, 2, 3, 4),)))


class AutomaticTone(TestCase):
    DARK = Picture.draw(64, 8, lambda x, y: (x, x, x, 200))

    def test_brightens_a_dark_picture_and_keeps_its_alpha(self):
        bitmap = self.DARK.bitmap()
        for box in [(0, 0), (32, 32)]:
            plain, toned = Picture(*bitmap.Decode(*box)), Picture(*bitmap.Decode(*box, bAutoTone=1))
            middle = plain.width // 2, 0
            self.assertGreater(toned.at(*middle)[0], plain.at(*middle)[0] * 1.5)
            self.assertEqual(toned.pixels[3::4], plain.pixels[3::4])

    def test_on_another_thread_and_without_the_engine(self):
        code = """if 1:
            import threading, test_decoding
            picture = test_decoding.AutomaticTone.DARK
            bitmap, results = picture.bitmap(), []
            worker = threading.Thread(target=lambda: results.append(bitmap.Decode(0, 0, 1)))
            worker.start()
            worker.join()
            print results == [picture]"""
        self.assertEqual(self.run_python(code, log=2), ('False\n', ''))
        self.assertEqual(self.run_python(code, log=2, servers=False),
                         ('True\n', '[Error][PyBitmap] PyBitmap::Decode LoadImageRetouch failed!\n'))


class State(TestCase):
    def setUp(self):
        TestCase.setUp(self)
        self.picture = Picture.gradient(12, 8)
        self.png = self.write('a.png', encode(self.picture, 'PNG'))

    def assertClosed(self, bitmap):
        self.assertEqual([bitmap.GetSize(), bitmap.GetResolution(), bitmap.GetStereoType(), bitmap.GetMetaData(),
                          bitmap.GetBasicMetaData(), bitmap.Decode(0, 0), bitmap.EncodeThumb(8, 8),
                          bitmap.EncodeThumbs(), bitmap.GetImageBuffer()],
                         [(0, 0), (0, 0), 'non-stereo', None, None, FAILED, None, (None,) * 3, None])
        self.assertEqual([bitmap.Crop(1, 1), bitmap.Rotate(0), bitmap.PerformGaussianBlur(1),
                          bitmap.BlendMaskImage(self.png), bitmap.Save(self.path('out.jpg'))], [0] * 5)

    def test_a_failed_load_closes_the_object(self):
        os.mkdir(self.path('folder.jpg'))
        os.mkfifo(self.path('pipe.jpg'))
        jpeg = encode(self.picture, 'JPEG')
        huge_jpeg = jpeg.replace(struct.pack('>BHH', 8, 8, 12), struct.pack('>BHH', 8, 20000, 20000))
        for path in [self.path('missing.png'), self.path('folder.jpg'), self.path('pipe.jpg'), u'', u'x' * 5000,
                     self.write('empty.dng', ''), self.write('text.mpo', 'no picture' * 9),
                     self.write('cut.jpg', jpeg[:100]), self.write('huge.jpg', huge_jpeg),
                     self.write('huge.png', grey_png(100000, 100000, rows=1))]:
            bitmap = self.load(self.png)
            self.assertEqual(bitmap.Load(path), 0, path)
            self.assertClosed(bitmap)
        for kind in (-1, 5, 9):
            self.assertEqual(PyBitmap().Load(self.png, False, True, kind), 0)

    def test_a_jpeg_cut_inside_its_pixels_decodes_as_far_as_it_goes(self):
        jpeg = encode(Picture.gradient(64, 256), 'JPEG', quality=95)
        decoded = Picture(*self.load(self.write('cut.jpg', jpeg[:len(jpeg) * 3 // 4])).Decode(0, 0))
        self.assertEqual((decoded.size, decoded.crop(0, 0, 64, 64)), ((64, 256), decode(jpeg).crop(0, 0, 64, 64)))

    def test_a_file_that_changes_after_the_load(self):
        for name, file_format, kind in [('b.png', 'PNG', WIC), ('b.png', 'PNG', GDIPLUS), ('b.jpg', 'JPEG', CODEC_SERVER)]:
            original = encode(self.picture, file_format)
            for later in (encode(Picture.gradient(120, 80), file_format), original[:30]):
                bitmap = self.load(self.write(name, original), False, True, kind)
                self.write(name, later)
                self.assertEqual(bitmap.Decode(0, 0), FAILED, (name, kind))
                self.assertClosed(bitmap)

    def test_a_new_load_drops_the_bitmap_but_not_the_stored_size_and_turn(self):
        bitmap = Picture.flat(4, 4, 'abcd').bitmap()
        self.assertEqual([bitmap.Crop(3, 2), bitmap.Rotate(2), bitmap.Load(self.png)], [1, 1, 1])
        self.assertEqual(bitmap.GetSize(), (3, 2))
        self.assertEqual(bitmap.Decode(0, 0), transform(self.picture, UPRIGHT[3]))
        self.assertEqual(Picture.of_buffer(bitmap.GetImageBuffer()), self.picture)

    def test_clone_copies_the_decoded_bitmap_alone(self):
        source, clone = self.load(self.png), PyBitmap()
        self.assertEqual([clone.Clone(source), clone.Clone(None)], [0, 0])
        self.assertEqual([source.Rotate(0), clone.Clone(source), clone.Clone(clone), source.Rotate(2)], [1] * 4)
        self.assertEqual(Picture.of_buffer(clone.GetImageBuffer()), self.picture)
        self.assertEqual(clone.GetResolution(), (0, 0))


def stated_tiff(fields, strips, offsets=None, counts=None):
    """A little-endian TIFF of one picture in `strips`, which lie where `offsets` say and are as long as `counts` say,
    by default where they are and as long as they are."""
    body = ''.join(strips)
    offsets = offsets or [8 + sum(map(len, strips[:i])) for i in range(len(strips))]
    fields = dict(fields, **{'273': (LONG, offsets), '279': (LONG, counts or map(len, strips))})
    fields = dict((int(tag), value) for tag, value in fields.items())
    return struct.pack('<2sHI', 'II', 42, 8 + len(body)) + body + directory(fields, 8 + len(body))


class HostileTiff(TestCase):
    """TIFF files that state far more than they hold, or are damaged, cost what their data holds."""

    def peak(self, path, call):
        """What Load and `call` add to the peak of a process that has read another TIFF before."""
        out, _ = self.run_python('''if True:
            from support import PyBitmap
            peak = lambda: int([line for line in open('/proc/self/status') if line.startswith('VmHWM')][0].split()[1])
            warm = PyBitmap()
            assert warm.Load(%r) and warm.Decode(0, 0)[2] and warm.EncodeThumbs()[1]
            before, bitmap = peak(), PyBitmap()
            if bitmap.Load(%r):
                bitmap.%s
            print (peak() - before) * 1024''' % (self.warm, path, call))
        return int(out)

    def test_lying_and_damaged_files(self):
        self.warm = self.write('warm.tif', tiff(64, 48, [chr(i) * 64 * 48 for i in (10, 20, 30)]))
        fax = {256: (LONG, [88]), 257: (LONG, [590]), 258: (SHORT, [1]), 259: (SHORT, [4]), 262: (SHORT, [0])}
        grey = {256: (LONG, [64]), 257: (LONG, [64]), 258: (SHORT, [8]), 259: (SHORT, [8]), 262: (SHORT, [1])}
        levels = str(bytearray(range(256))) * 16
        lying = {
            # 590 white rows of a bit each, in 65535 samples a pixel
            'samples.tif': stated_tiff(dict(fax, **{'277': (SHORT, [65535])}), ['\xff' * 74]),
            # a strip that lies past the end of the file, of 1000 samples a pixel
            'past.tif': stated_tiff(dict(fax, **{'256': (LONG, [3307]), '257': (LONG, [4677]),
                                                 '277': (SHORT, [1000])}), ['\xff' * 8], offsets=[1 << 30]),
            # a sound deflate strip of 64 x 64 grey samples that states 2 GB of data, of which the file holds 60 KB
            'count.tif': stated_tiff(grey, [zlib.compress(levels) + '\0' * 60000], counts=[0x7FFFFFF0]),
        }
        for name, data in sorted(lying.items()):
            path = self.write(name, data)
            for call in ('Decode(0, 0)', 'EncodeThumbs()', 'GetSize()'):
                self.assertLess(self.peak(path, call), 4 << 20, (name, call))
        # What it holds is read, as the stated size is cut to what the strip could need.
        bitmap = PyBitmap()
        self.assertTrue(bitmap.Load(self.path('count.tif')))
        self.assertEqual(bitmap.Decode(0, 0), (64, 64, ''.join(c * 3 + '\xff' for c in levels)))

        # One deflate strip of 16-bit RGBA, whose first block is made one of no type.
        size = 1500
        strip = zlib.compress(str(bytearray(i * 7 % 251 for i in range(size * 8)) * size))
        deep = {256: (LONG, [size]), 257: (LONG, [size]), 258: (SHORT, [16] * 4), 259: (SHORT, [8]),
                262: (SHORT, [2]), 277: (SHORT, [4]), 338: (SHORT, [2])}
        sound = self.write('sound.tif', stated_tiff(deep, [strip]))
        damaged = self.write('damaged.tif', stated_tiff(deep, [strip[:2] + '\xff' + strip[3:]]))
        for call in ('Decode(0, 0)', 'EncodeThumbs()'):
            self.assertLess(self.peak(damaged, call), self.peak(sound, call) + size * size * 5, call)

    def test_unread_planes_and_a_last_strip_that_states_more(self):
        # Grey and a sample of no meaning in planes, whose extra plane is listed at offset 0 with no data: the picture
        # never reads it.
        grey = str(bytearray((x * 5 + y * 3) & 255 for y in range(50) for x in range(50)))
        fields = {256: (LONG, [50]), 257: (LONG, [50]), 258: (SHORT, [8, 8]), 259: (SHORT, [8]), 262: (SHORT, [1]),
                  277: (SHORT, [2]), 284: (SHORT, [2]), 338: (SHORT, [0])}
        bitmap = PyBitmap()
        self.assertTrue(bitmap.Load(self.write('planes.tif', stated_tiff(fields, [zlib.compress(grey), ''],
                                                                         offsets=[8, 0]))))
        self.assertEqual(bitmap.Decode(0, 0), (50, 50, ''.join(c * 3 + '\xff' for c in grey)))

        # Deflate RGB of 101 rows in strips of 100, whose last strip, of a row, states 5 MB: the file holds that row
        # and 40 bytes a pixel more, short of the ten whole strips and 4 KB that the library then reads. It fails at
        # any width, whether its strips are read whole or row by row.
        for width in (1000, 15000):
            rows = str(bytearray(i * 7 % 251 for i in range(width * 3))) * 101
            strips = [zlib.compress(rows[:width * 300]), zlib.compress(rows[width * 300:]) + '\0' * 40 * width]
            rgb = {256: (LONG, [width]), 257: (LONG, [101]), 258: (SHORT, [8] * 3), 259: (SHORT, [8]),
                   262: (SHORT, [2]), 277: (SHORT, [3]), 278: (SHORT, [100])}
            path = self.write('%d.tif' % width, stated_tiff(rgb, strips, counts=[len(strips[0]), 5 << 20]))
            self.assertEqual((bitmap.Load(path), bitmap.Decode(0, 0)), (True, FAILED), width)
