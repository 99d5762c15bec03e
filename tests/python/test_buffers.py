"""Pixel buffers, and the module functions that make them."""
import ctypes
import os
import threading

import peer
from fixtures import grey_png
from support import CImageBuffer, Picture, TestCase, decode, encode, qz, transform


def lock(image):
    """Locks a buffer and answers the address of its pixels."""
    bits, side = ctypes.c_void_p(), ctypes.c_uint()
    side_pointer = peer.uint_pointer(ctypes.addressof(side))
    assert image.Lock(peer.void_pointer_pointer(ctypes.addressof(bits)), side_pointer, side_pointer) is True
    return bits.value


def shape(image):
    return image.GetWidth(), image.GetHeight(), image.GetBytesPerPixel()


class Buffers(TestCase):
    def test_counts(self):
        image = qz.CreateImageBuffer(3, 2)
        self.assertEqual((shape(image), lock(image) % 16), ((3, 2, 4), 0))
        self.assertEqual([image.AddRef(), image.AddRef(), qz.delete_IImageBuffer(image), image.Release()],
                         [2, 3, None, 1])
        self.assertEqual(image.Release(), 0)

    def test_sizes_that_would_wrap_fail_and_empty_the_buffer(self):
        for size in [(65536, 65536, 4), (32768, 16384, 4), (2 ** 32 - 1,) * 3]:
            image = CImageBuffer()
            self.assertIs(image.Allocate(5, 4, 3), True)
            self.assertEqual((image.Allocate(*size), shape(image)), (False, (0, 0, 0)))
            self.assertIsNone(qz.CreateImageBuffer(*size))

    def test_the_lock_is_reentrant_and_a_stray_unlock_is_harmless(self):
        image = qz.CreateColoredImageBuffer(3, 2, 0, 0, 0, 0)
        self.assertIs(image.Unlock(), True)
        lock(image)
        lock(image)
        sizes = []
        waiter = threading.Thread(target=lambda: (image.Unlock(), sizes.append(qz.QueryImageBufferSize(image))))
        waiter.start()
        image.Unlock()
        waiter.join(0.2)
        self.assertEqual(sizes, [])
        image.Unlock()
        waiter.join()
        self.assertEqual(sizes, [(3, 2)])
        self.assertIsNone(qz.QueryImageBufferSize(None))

    def test_aligned_memory(self):
        block = qz.aligned_malloc(64, 256)
        self.assertEqual((int(block) % 256, block.own()), (0, False))
        self.assertEqual([qz.aligned_free(block), qz.aligned_free(None)], [None, None])
        self.assertEqual([qz.aligned_malloc(*a) for a in [(64, 3), (-1, 16), (64, -2 ** 31)]], [None] * 3)


class ModuleFunctions(TestCase):
    def test_from_bytes_with_straight_alpha(self):
        picture = Picture.gradient(8, 6, alpha=True)
        png = encode(picture, 'PNG', 'RGBA')
        self.assertEqual(Picture.of_buffer(qz.LoadImageBufferFromString(png)), picture)
        for asked, size in [((-1, 100), (8, 6)), ((0, 100), (0, 100)), ((16, 3), (16, 3))]:
            self.assertEqual(qz.QueryImageBufferSize(qz.LoadImageBufferFromStringScaled(png, *asked)), size)

    def test_what_cannot_be_drawn_gives_none(self):
        for data in [None, '', 'no picture', grey_png(64, 64, rows=3)]:
            self.assertIsNone(qz.LoadImageBufferFromString(data))
            self.assertIsNone(qz.LoadImageBufferScaledGDIFirst(self.write('bad.png', data or ''), 10, 10))

    def test_from_a_file(self):
        picture = Picture.gradient(40, 40)
        path = self.write('a.png', encode(picture, 'PNG'))
        self.assertEqual(Picture.of_buffer(qz.LoadImageBufferScaled(path, 0, 100)), picture)
        self.assertSamePicture(Picture.of_buffer(qz.LoadImageBufferScaled(path, 20, 10)),
                               transform(picture, 'image.resize((20, 10), Image.BILINEAR)'), 1)

    def test_a_file_that_only_a_decoder_reads_comes_out_opaque(self):
        webp = encode(Picture.flat(6, 4, (10, 20, 30, 128)), 'WEBP', 'RGBA', lossless=True)
        path = self.write('a.webp', webp)
        self.assertIsNone(qz.LoadImageBufferScaled(path, 3, 2))
        self.assertEqual(Picture.of_buffer(qz.LoadImageBufferScaledGDIFirst(path, 3, 2)),
                         Picture.flat(3, 2, (10, 20, 30, 255)))

    def test_stretching_neither_aliases_nor_bleeds_hidden_colours(self):
        stripes = Picture.draw(90, 9, lambda x, y: (255, 255, 255, 255) if x % 3 == 0 else (0, 0, 255, 0))
        shrunk = Picture.of_buffer(qz.LoadImageBufferFromStringScaled(encode(stripes, 'PNG', 'RGBA'), 10, 3))
        self.assertSamePicture(shrunk.crop(1, 0, 8, 3), Picture.flat(8, 3, (255, 255, 255, 85)), 1)

    def test_one_colour(self):
        self.assertEqual(Picture.of_buffer(qz.CreateColoredImageBuffer(2, 1, 128, 10, 20, 30)),
                         Picture.flat(2, 1, (30, 20, 10, 128)))
        self.assertIsNone(qz.CreateColoredImageBuffer(-1, 0, 0, 0, 0, 0))

    def test_shield_icon(self):
        shield = Picture.of_buffer(qz.GetVistaShieldIcon(77))
        self.assertEqual((shield.size, shield.at(0, 31)[3], shield.at(16, 16)[3]), ((32, 32), 0, 255))
        self.assertIsNone(qz.GetVistaShieldIcon(76))

    def test_file_data(self):
        self.assertEqual(qz.LoadFileDataAsString(self.write(u'\xe9\u4e2d', 'a\0c')), 'a\0c')
        with open(self.write('huge', ''), 'wb') as huge:
            huge.truncate(2 ** 32 + 3)
        os.mkfifo(self.path('pipe'))
        for path in [self.write('empty', '')] + map(self.path, ['missing', 'huge', 'pipe', '']):
            self.assertIsNone(qz.LoadFileDataAsString(path), path)

    def test_pixels_behind_a_pointer(self):
        pixels = ctypes.create_string_buffer('01234567 and more')
        pointer = peer.byte_pointer(ctypes.addressof(pixels))
        for arguments, result in [((pointer, 2, 1, 'ARGB'), ('01234567', 2, 1, 'ARGB')),
                                  ((pointer, -2, 1, 'ARGB'), (None, 0, 0, '')),
                                  ((pointer, 2 ** 30 + 1, 1, 'ARGB'), (None, 0, 0, '')),
                                  ((pointer, 0, 1, 'ARGB'), None),
                                  ((pointer, 2, 1, 'argb'), None),
                                  ((None, 2, 1, 'ARGB'), None)]:
            self.assertEqual(qz.LoadImageFromByteString(*arguments), result)

    def test_encoder_lookup(self):
        clsid = ctypes.create_string_buffer(16)
        pointer = peer.clsid_pointer(ctypes.addressof(clsid))
        self.assertEqual([qz.GetEncoderClsid(u'IMAGE/PNG', pointer), qz.GetEncoderClsid(u'image/png', None)], [-1, -1])
        self.assertGreaterEqual(qz.GetEncoderClsid(u'image/png', pointer), 0)
        self.assertEqual(peer.save_and_delete(peer.new_bitmap(), self.path('saved'), pointer), 0)
        saved = qz.LoadFileDataAsString(self.path('saved'))
        self.assertEqual((saved[1:4], decode(saved).size), ('PNG', (8, 8)))
