"""Stereo photos, which decode as their left eye."""
from fixtures import jps, mpo
from support import Picture, TestCase, decode, encode

FRAME = Picture.gradient(33, 21)
LEFT, RIGHT, TOP, BOTTOM = (0, 0, 16, 21), (16, 0, 16, 21), (0, 0, 33, 10), (0, 10, 33, 10)


class Stereo(TestCase):
    def assertEye(self, bitmap, stereo_type, eye, resolution):
        self.assertEqual((bitmap.GetStereoType(), bitmap.GetSize(), bitmap.GetResolution()),
                         (stereo_type, eye.size, resolution))
        self.assertEqual(bitmap.Decode(0, 0), eye)

    def test_named_layouts(self):
        jpeg = encode(FRAME, 'JPEG')
        for name, data in [('a.png', encode(FRAME, 'PNG')), ('a.jpg', jpeg), ('a.jps', jps(jpeg, True, True))]:
            path, frame = self.write(name, data), decode(data)
            for layout, stereo_type, half, resolution in [
                (u'side-by-side-lr', 'side-by-side-rl', LEFT, (32, 21)),
                (u'side-by-side-rl', 'side-by-side-rl', RIGHT, (32, 21)),
                (u'top-down-lr', 'top-down-lr', TOP, (33, 20)),
                (u'top-down-rl', 'top-down-lr', BOTTOM, (33, 20)),
                (u'non-stereo', 'non-stereo', (0, 0, 33, 21), (33, 21)),
            ]:
                self.assertEye(self.load(path, layout), stereo_type, frame.crop(*half), resolution)

    def test_jps_files_tell_their_layout(self):
        jpeg = encode(FRAME, 'JPEG')
        for data, stereo_type, half, resolution in [
            (jpeg, 'side-by-side-rl', RIGHT, (32, 21)),
            (jps(jpeg, left_first=True), 'side-by-side-rl', LEFT, (32, 21)),
            (jps(jpeg, over_under=True), 'top-down-lr', BOTTOM, (33, 20)),
        ]:
            self.assertEye(self.load(self.write('a.JPS', data)), stereo_type, decode(jpeg).crop(*half), resolution)

    def test_mpo_files_decode_their_first_stereo_view(self):
        views = [FRAME, Picture.flat(33, 21, (0, 0, 255, 255))]
        first = decode(encode(FRAME, 'JPEG', quality=95))
        for data in [mpo(views), mpo(views, order='>'), mpo(views, (0x030000, 0x020002)),
                     mpo(views[1:] + views, (0x030000, 0x020002, 0x020002))]:
            path = self.write('a.mpo', data)
            for layout in (u'', u'mpo', u'top-down-lr'):
                self.assertEye(self.load(path, layout), 'mpo', first, (33, 21))
        self.assertEqual(decode(self.load(path).EncodeThumbs([11])[0]).size, (11, 7))

    def test_an_index_of_previews_does_not_make_a_stereo_photo(self):
        data = mpo([FRAME, Picture.gradient(8, 8)], (0x030000, 0x010001))
        path, frame = self.write('a.mpo', data), decode(data)
        self.assertEye(self.load(path), 'non-stereo', frame, (33, 21))
        self.assertEye(self.load(path, u'side-by-side-lr'), 'side-by-side-rl', frame.crop(*LEFT), (32, 21))

    def test_a_frame_too_small_to_split(self):
        bitmap = self.load(self.write('a.png', encode(Picture.gradient(1, 1), 'PNG')), u'side-by-side-lr')
        self.assertEqual((bitmap.GetSize(), bitmap.Decode(0, 0)), ((0, 0), (0, 0, None)))
