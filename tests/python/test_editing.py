"""The operations on the decoded bitmap, saving it, and the two bitmap processors."""
import os

from fixtures import grey_png
from support import (AlphaBlender, BitmapProcesureBase, Picture, RokuCoverArtGenerator, TestCase, decode, encode,
                     exiftool, read, transform)

RED, CLEAR = (0, 0, 255, 255), (0, 0, 0, 0)


def pixels_of(bitmap):
    return Picture.of_buffer(bitmap.GetImageBuffer())


class Editing(TestCase):
    picture = Picture.gradient(80, 60)

    def test_crop_covers_the_box_and_centres(self):
        bitmap = self.picture.bitmap()
        self.assertEqual((bitmap.Crop(30, 30), bitmap.GetSize()), (1, (30, 30)))
        self.assertSamePicture(pixels_of(bitmap),
                               transform(self.picture, 'image.resize((40, 30), Image.BICUBIC).crop((5, 0, 35, 30))'), 1)

    def test_resize_stretches_without_fading_at_the_edges(self):
        for size in [(20, 50), (200, 61)]:
            bitmap = self.picture.bitmap()
            self.assertEqual(bitmap.Resize(*size), 1)
            self.assertSamePicture(pixels_of(bitmap),
                                   transform(self.picture, 'image.resize(%r, Image.BILINEAR)' % (size,)), 1)

    def test_a_size_that_cannot_be_keeps_the_picture(self):
        bitmap = self.picture.bitmap()
        for size in [(0, 10), (10, -1), (-2 ** 31, -2 ** 31)]:
            self.assertEqual([bitmap.Resize(*size), bitmap.GetSize()], [0, (80, 60)])
        for size in [(0, 10), (10, -1), (2 ** 31 - 1, 2 ** 31 - 1), (40000, 40000)]:
            self.assertEqual([bitmap.Crop(*size), bitmap.Resize(*size)], [0, 0])
        self.assertEqual(pixels_of(bitmap), self.picture)

    def test_turns_add_up_in_the_bitmap_while_decode_shows_the_last(self):
        bitmap = self.picture.bitmap()
        self.assertEqual([bitmap.Rotate(1), bitmap.Rotate(1)], [1, 1])
        self.assertEqual([bitmap.Rotate(4), bitmap.Rotate(-1), bitmap.RotateExif(0), bitmap.RotateExif(9)], [0] * 4)
        self.assertEqual(pixels_of(bitmap), transform(self.picture, 'image.rotate(180)'))
        self.assertEqual(bitmap.Decode(0, 0), transform(self.picture, 'image.rotate(90, expand=True)'))

    def test_blur(self):
        bitmap = Picture.flat(30, 30, RED).bitmap()
        self.assertEqual(map(bitmap.PerformGaussianBlur, [31, 1e300, float('nan'), 0, -1e300, 10]), [0, 0, 0, 1, 1, 1])
        blurred = pixels_of(bitmap)
        self.assertEqual([blurred.at(15, 15), blurred.at(0, 15), blurred.at(29, 29)],
                         [RED, (0, 0, 255, 140), (0, 0, 255, 77)])

    def test_mask_is_stretched_and_laid_over_by_its_alpha(self):
        for mask_size in [(6, 4), (2, 9)]:
            mask = self.write('mask.png', encode(Picture.flat(*mask_size + ((255, 255, 0, 128),)), 'PNG', 'RGBA'))
            bitmap = Picture.flat(6, 4, (0, 100, 200, 7)).bitmap()
            self.assertEqual([bitmap.BlendMaskImage(self.path('missing.png')), bitmap.BlendMaskImage(mask)], [0, 1])
            self.assertEqual(pixels_of(bitmap), Picture.flat(6, 4, (128, 177, 99, 255)))

    def test_a_mask_of_the_bitmaps_size_is_laid_over_pixel_by_pixel(self):
        mask = Picture.draw(7, 5, lambda x, y: (x * 40, y * 60, 255 - x * 30, x * 36 + y * 9))
        under = (10, 100, 200, 7)
        bitmap = Picture.flat(7, 5, under).bitmap()
        self.assertEqual(bitmap.BlendMaskImage(self.write('mask.png', encode(mask, 'PNG', 'RGBA'))), 1)
        blend = lambda m: tuple((c * m[3] + u * (255 - m[3])) // 255 for c, u in zip(m[:3], under)) + (255,)
        self.assertEqual(pixels_of(bitmap), Picture.draw(7, 5, lambda x, y: blend(mask.at(x, y))))


class Saving(TestCase):
    def test_four_formats(self):
        clear, opaque = Picture.gradient(61, 40, alpha=True), Picture.gradient(61, 40)
        for ext, name, expected, tolerance in [('png', 'PNG', clear, 0), ('tif', 'TIFF', clear, 0),
                                               ('bmp', 'BMP', opaque, 0), ('jpg', 'JPEG', opaque, 8)]:
            path = self.path(u'saved \xe9')
            self.assertEqual(clear.bitmap().Save(path, ext), 1)
            self.assertEqual(exiftool('-s3', '-FileType', path).strip(), name)
            self.assertSamePicture(decode(read(path)), expected, tolerance, ext)
        self.assertEqual(exiftool('-s3', '-JPEGQualityEstimate', path), '92\n')

    def test_over_its_own_source(self):
        picture = Picture.gradient(8, 6)
        path = self.write('a.png', encode(picture, 'PNG'))
        self.assertEqual(self.load(path).Save(path, 'png'), 1)
        self.assertEqual(decode(read(path)), picture)

    def test_a_failed_save_harms_nothing(self):
        path = self.write('kept', 'old content')
        bitmap = Picture.flat(70000, 1, RED).bitmap()  # too wide for a JPEG
        self.assertEqual([bitmap.Save(path, ext) for ext in ('jpg', 'JPG', 'jpeg', 'gif', None)], [0] * 5)
        self.assertEqual([bitmap.Save(target, 'png') for target in (self.path('no/folder'), self.path(''), path + '\0.png')], [0] * 3)
        self.assertEqual((os.listdir(self.folder), read(path)), (['kept'], 'old content'))


class Processors(TestCase):
    picture = Picture.gradient(100, 100)

    def setUp(self):
        TestCase.setUp(self)
        self.source = encode(self.picture, 'PNG')
        self.mask = encode(Picture.flat(3, 3, (9, 9, 9, 77)), 'PNG', 'RGBA')

    def test_wide_screen_cut_with_the_alpha_of_the_mask(self):
        blender = AlphaBlender(self.source, len(self.source) + 1000, 1)
        self.assertEqual(blender.SaveResultBitmap(self.path('early.png')), 0)
        expected = Picture.draw(100, 56, lambda x, y: self.picture.at(x, y + 22)[:3] + (77,))
        self.assertEqual(blender.BlendingAlphaMask(self.mask, 2 ** 31 - 1), expected)

        for crop in [(3, 1), (-1, 1), (2, 0), (2, -1), (2, float('nan'))]:
            self.assertEqual(blender.BlendingAlphaMask(self.mask, len(self.mask), *crop), (0, 0, None))
        self.assertEqual(blender.SaveResultBitmap(self.path('result.png')), 1)
        self.assertEqual(decode(read(self.path('result.png'))), expected)

    def test_cut_to_a_ratio_is_blurred(self):
        bitmap = self.picture.crop(25, 0, 50, 100).bitmap()
        bitmap.PerformGaussianBlur(10)
        blurred = pixels_of(bitmap)
        self.assertEqual(AlphaBlender(self.source, len(self.source), 0).BlendingAlphaMask(self.mask, 9999, 2, 0.5),
                         Picture.draw(50, 100, lambda x, y: blurred.at(x, y)[:3] + (77,)))

    def test_a_bad_mask_takes_the_source_with_it(self):
        for mask, length in [(None, 5), (self.mask, 0), (self.mask, 20), (grey_png(64, 64, rows=3), 9999)]:
            blender = AlphaBlender(self.source, len(self.source), 0)
            self.assertEqual(blender.BlendingAlphaMask(mask, length), (100, 56, None))
            self.assertEqual(blender.BlendingAlphaMask(self.mask, len(self.mask)), (0, 0, None))

    def test_cover_art_is_turned_and_centred(self):
        source = encode(Picture.flat(40, 20, RED), 'PNG')
        self.assertEqual(RokuCoverArtGenerator(source, len(source), 0).Generate(10, 9),
                         Picture.draw(10, 9, lambda x, y: RED if 2 <= y < 7 else CLEAR))
        generator = RokuCoverArtGenerator(source, len(source), 6)
        self.assertEqual(generator.Generate(10, 8), Picture.draw(10, 8, lambda x, y: RED if 3 <= x < 7 else CLEAR))
        for size in [(0, 5), (-2 ** 31, 5), (2 ** 31 - 1, 2 ** 31 - 1)]:
            self.assertEqual(generator.Generate(*size), size + (None,))

    def test_without_a_source(self):
        for source, length in [(None, 5), (self.source, -1), ('no picture', 10), (grey_png(64, 64, rows=3), 9999)]:
            self.assertEqual(AlphaBlender(source, length, 1).BlendingAlphaMask(self.mask, 9999), (0, 0, None))
            self.assertEqual(RokuCoverArtGenerator(source, length, 1).Generate(4, 3), (4, 3, None))
        self.assertEqual(BitmapProcesureBase().SaveResultBitmap(self.path('a.png')), 0)
