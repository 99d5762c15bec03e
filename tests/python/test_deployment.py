"""The output folder at work elsewhere, the registry, and what the log tells."""
import os
import re
import shutil

from fixtures import mpo
from support import DIST, Picture, TestCase, encode, read, tool

PICTURE = Picture.gradient(16, 16)


class Deployment(TestCase):
    def test_the_module_exports_three_names(self):
        symbols = tool(['nm', '--dynamic', '--defined-only', '--just-symbols', os.path.join(DIST, '_QZImage.so')])
        self.assertItemsEqual(symbols.split(), ['init_QZImage', 'GetImageSize', 'LoadImageToGdiplusBitmap'])

    def test_a_copy_finds_its_own_libraries_and_does_without_them(self):
        copy = os.path.join(self.folder, 'caf\xc3\xa9')
        shutil.copytree(DIST, copy)
        self.write('a.mpo', mpo([PICTURE, PICTURE]))
        code = """if 1:
            import support
            bitmap = support.PyBitmap()
            bitmap.Load(u'a.mpo')
            print bitmap.GetStereoType(), bitmap.GetSize(), bitmap.EncodeThumbs([8]) != (None,)"""
        for removed, kind, answer in [(None, 2, 'mpo (16, 16) True'), ('QZ3DPhoto.so', 8, 'non-stereo (16, 16) True'),
                                      ('ijl20.so', 1, 'non-stereo (16, 16) False')]:
            if removed:
                os.remove(os.path.join(copy, 'Common', removed))
            out, log = self.run_python(code, log=3, dist=copy)
            self.assertIn('[QZImageFactory] Create decoder type: %d for a.mpo\n' % kind, log)
            self.assertEqual(out.strip(), answer)

    def test_loading_makes_the_users_key_once_and_only_warns_when_it_cannot(self):
        code = 'import _QZImage'
        self.assertEqual(self.run_python(code, trace=1), ('', ''))
        self.assertEqual(self.run_python(code, trace=1), ('', ''))
        self.assertEqual(read(self.path('user.ini')).split(), [r'[Software\Veltrix\Mediora17]'])

        os.remove(self.path('user.ini'))
        os.mkdir(self.path('user.ini'))  # as good as read-only, even to root
        self.assertEqual(self.run_python(code, trace=1)[1], '[MDRA-warning] CReg::SetSettingPath  m_hKeyCURead\n'
                                                            '[MDRA-warning] CReg::SetSettingPath  m_hKeyCUSave\n')


class Logging(TestCase):
    def test_switches(self):
        code = 'import support; bitmap = support.PyBitmap(); bitmap.Decode(0, 0); bitmap.RotateExif(0)'
        level_3, trace = '[PyBitmap] PyBitmap::Decode\n', '[Error][PyBitmap] Decode failed due to no decoder\n'
        level_4 = '[PyBitmap] PyBitmap::RotateExif nExifOrientation=0\n'
        for switches, expected in [({}, ''), ({'log': '0xFFFFFFFF'}, ''), ({'log': 2, 'trace': 7}, trace),
                                   ({'log': 3}, level_3 + trace), ({'log': '0x4'}, level_3 + trace + level_4)]:
            self.assertEqual(self.run_python(code, **switches), ('', expected), switches)

    def test_a_failing_step_and_a_long_message(self):
        _, log = self.run_python("""if 1:
            import support
            support.PyBitmap().LoadFromBuffer('x', False, 6)
            support.PyBitmap().BlendMaskImage(u'\\xe9' * 1500)""", trace=1)
        failure, empty, cut = log.decode('utf-8').splitlines()
        self.assertRegexpMatches(failure, r'^FAILED: 0x80004005 @ QZImageFactory:\d+ hr$')
        self.assertEqual((empty, len(cut), cut[-1]), ('', 1022, u'\xe9'))

    def test_the_order_in_which_decoders_are_tried(self):
        cases = [('a.JPG', u'', '6813'), ('a.mpo', u'', '2813'), ('a.jps', u'non-stereo', '6813'), ('a.NEF', u'', '6132'),
                 ('a.phi', u'', '613'), ('a.png', u'', '13'), ('my.jpg/photo', u'', '13'), ('HTTP://a/b.png', u'', '13')]
        _, log = self.run_python("""if 1:
            import support
            for name, layout, _ in %r:
                support.PyBitmap().Load(unicode(name), layout, False, False)
            support.PyBitmap().Load(u'parsed.png')""" % cases, log=5)
        for name, _, kinds in cases + [('parsed.png', u'', '3')]:
            self.assertEqual(''.join(re.findall(r'Create decoder (\d) for %s failed' % name, log)), kinds, name)

    def test_thumbnails_from_bytes_come_from_a_reduced_decode(self):
        self.write('large.jpg', encode(Picture.flat(4000, 3000, (50, 100, 150, 255)), 'JPEG'))
        _, log = self.run_python("""if 1:
            import support
            bitmap = support.PyBitmap()
            bitmap.LoadFromBuffer(open('large.jpg', 'rb').read())
            bitmap.Resize(1, 1)
            assert bitmap.EncodeThumbs([375]) != (None,) and bitmap.EncodeThumbs([376]) == (None,)""", log=5)
        # Only a picture of 500 x 375 has enough rows for the one square and too few for the other.
        self.assertIn('[QZImageFactory] Create decoder type: 8 for raw buffer\n', log)
