"""The single thumbnail, and thumbnails in several sizes."""
from support import (GDIPLUS, Picture, PyBitmap, TestCase, decode, encode, exiftool, premultiplied, tags_of,
                     transform)

WHITE = (255, 255, 255, 255)
JPEG_LOSS = 20


def sizes_of(jpegs):
    return [jpeg and decode(jpeg).size for jpeg in jpegs]


class ThumbnailTest(TestCase):
    picture = Picture.gradient(300, 200)

    def quality_of(self, jpeg):
        return int(exiftool('-s3', '-JPEGQualityEstimate', self.write('thumb.jpg', jpeg)))


class Single(ThumbnailTest):
    def test_shows_the_picture_in_the_box(self):
        bitmap = self.picture.bitmap()
        for arguments, expression in [
            ((150, 150), 'image.reduce(2)'),
            ((0, 0), 'image'),
            ((600, 400, 600, 400), 'image'),
            ((100, 100, 4000, 4000), 'image.reduce(2).crop((25, 0, 125, 100))'),
        ]:
            self.assertSamePicture(decode(bitmap.EncodeThumb(*arguments)), transform(self.picture, expression),
                                   JPEG_LOSS, arguments)

    def test_quality(self):
        bitmap = self.picture.bitmap()
        jpegs = [bitmap.EncodeThumb(128, 128, ulQuality=50), bitmap.EncodeThumb(129, 129, ulQuality=50),
                 bitmap.EncodeThumb(129, 129)]
        self.assertEqual(map(self.quality_of, jpegs), [92, 50, 87])

    def test_a_dark_border_is_pushed_out(self):
        for border, is_cut in [((0x20, 0x20, 0x20, 0), True), ((0, 0, 0x21, 255), False)]:
            framed = Picture.draw(200, 200, lambda x, y: WHITE if 10 <= min(x, y) and max(x, y) < 190 else border)
            thumb = decode(framed.bitmap().EncodeThumb(100, 100, cutBorlder=True))
            self.assertEqual(thumb.at(2, 50)[1] > 200, is_cut)

    def test_impossible_sizes(self):
        bitmap = self.picture.bitmap()
        for arguments in [(-1, 9), (9, -1), (9, 9, -1, 0), (9, 9, 0, -2 ** 31), (2 ** 30, 2 ** 30, 2 ** 31 - 1, 2 ** 30)]:
            self.assertIsNone(bitmap.EncodeThumb(*arguments), arguments)
        self.assertEqual(decode(bitmap.EncodeThumb(9, 9, 2 ** 31 - 1, 1)).size, (9, 1))
        self.assertSamePicture(decode(Picture.flat(1000, 2, WHITE).bitmap().EncodeThumb(100, 100)),
                               Picture.flat(100, 1, WHITE))

    def test_camera_data_goes_into_the_thumbnail(self):
        path = self.write('photo.jpg', encode(self.picture, 'JPEG'))
        exiftool('-overwrite_original', '-Make=Acme', '-FNumber=2.8', path)
        tags = tags_of(self.write('thumb.jpg', self.load(path).EncodeThumb(150, 150)))
        self.assertEqual([tags[name] for name in ('IFD0:Make', 'ExifIFD:FNumber', 'IFD0:ImageWidth', 'IFD0:ImageHeight')],
                         ['Acme', 2.8, 150, 100])
        self.assertNotIn('Exif', self.load(path).EncodeThumb(150, 150, bWriteExif=False))


class Several(ThumbnailTest):
    def test_from_every_kind_of_source_turned_or_not(self):
        jpeg = encode(self.picture, 'JPEG', quality=95)
        from_bytes, narrow = PyBitmap(), PyBitmap()
        from_bytes.LoadFromBuffer(jpeg)
        narrow.LoadFromRGBPixelBuffer(300, 200, ''.join(b for i, b in enumerate(self.picture.pixels) if i % 4 != 3))
        path = self.write('a.jpg', jpeg)
        bitmaps = [self.load(path), self.load(path, False, False, GDIPLUS), from_bytes, narrow, self.picture.bitmap(),
                   self.load(self.write('a.png', encode(self.picture, 'PNG')), False, False)]
        for orientation, expression in [(1, 'image'), (5, 'image.transpose(Image.TRANSPOSE)')]:
            expected = [transform(self.picture, expression + '.reduce(%d)' % divisor) for divisor in (4, 2)]
            for number, bitmap in enumerate(bitmaps):
                bitmap.RotateExif(orientation)
                for thumb, picture in zip(bitmap.EncodeThumbs([75, 150]), expected):
                    self.assertSamePicture(decode(thumb), picture, JPEG_LOSS, (orientation, number))

    def test_transparent_pictures_as_if_laid_over_black(self):
        picture = Picture.gradient(37, 23, alpha=True)
        for file_format, mode, options in [('PNG', 'RGBA', {}), ('PNG', 'LA', {}), ('PNG', 'P', {'transparency': 3}),
                                           ('GIF', 'L', {'transparency': 100})]:
            data = encode(picture, file_format, mode, **options)
            bitmap = self.load(self.write('alpha.' + file_format.lower(), data))
            over_black = premultiplied(decode(data), opaque=True).bitmap()
            self.assertEqual(map(decode, bitmap.EncodeThumbs([64, 16])), map(decode, over_black.EncodeThumbs([64, 16])),
                             (file_format, mode))

    def test_default_sizes_and_their_quality(self):
        thumbs = self.picture.bitmap().EncodeThumbs()
        self.assertEqual(sizes_of(thumbs), [(256, 170), (128, 85), (32, 21)])
        self.assertEqual(map(self.quality_of, thumbs), [87, 92, 92])

    def test_a_small_picture_goes_to_the_smallest_bound_that_holds_it(self):
        for size, expected in [((100, 80), [None, (100, 80), (32, 25)]), ((128, 64), [None, (128, 64), (32, 16)]),
                               ((1, 1), [None, None, (1, 1)])]:
            self.assertEqual(sizes_of(Picture.flat(*size + (WHITE,)).bitmap().EncodeThumbs()), expected)

    def test_size_lists(self):
        bitmap = self.picture.bitmap()
        for sizes, expected in [
            ([], []), ([0, -5], [None, None]),
            ([30, 'x', 64.0, 64L, 2 ** 40, 60], [(30, 20), (60, 40)]),
            (([60, 60],), [(60, 40), (60, 40)]),
            ((-1, True, 2 ** 31 - 1), [None, (1, 1), (300, 200)]),
        ]:
            self.assertEqual(sizes_of(bitmap.EncodeThumbs(sizes)), expected, sizes)
        self.assertIsNone(bitmap.EncodeThumbs(5))

    def test_stored_proportions(self):
        bitmap = self.picture.bitmap()
        bitmap.Crop(10, 10)
        self.assertEqual(sizes_of(bitmap.EncodeThumbs([200, 50])), [(200, 200), (50, 50)])
        self.assertEqual(bitmap.Resize(2 ** 30, 2 ** 29), 0)
        self.assertEqual(sizes_of(bitmap.EncodeThumbs([64])), [(64, 32)])
        self.assertEqual((bitmap.EncodeThumbs([400]), bitmap.GetResolution()), ((None,), (0, 0)))
