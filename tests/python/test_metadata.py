"""The dictionaries of the GDI+ decoder, and saving them into JPEG files; judged by exiftool and Pillow."""
import ctypes
import json
import os
import struct

import peer
from support import (GDIPLUS, CImageBuffer, Picture, TestCase, decode, encode, exiftool, pillow, qz, read, tags_of)

PICTURE = Picture.gradient(48, 32)

ARGUMENTS = ['-n', '-Make=Acme', '-Orientation=6', '-XResolution=72', '-ISO=40000', '-ExposureTime=1/250',
             '-ExposureCompensation=-1/3', '-DateTimeOriginal=2020:06:08 11:16:14', '-GPSLatitudeRef=N',
             '-GPSLatitude=48.5', '-IFD0:Rating=4', '-ExifIFD:LensModel=Wide', '-ExifImageWidth=48',
             '-ExifImageHeight=32']

ENTRIES = {'EquipMake': 'Acme', 'Orientation': 6, 'XResolution': (72, 1), 'ExifISOSpeed': 40000,
           'ExifExposureTime': (1, 250), 'ExifExposureBias': (-1, 3), 'ExifDTOrig': '2020:06:08 11:16:14',
           'GpsLatitudeRef': 'N', 'GpsLatitude': [(48, 1), (30, 1), (0, 1)], 'GpsVer': '\2\3\0\0',
           'unknown:18246,3': '\4\0', 'unknown:42036,2': 'Wide\0', 'ExifPixXDim': 48}

# Private tags that the tables do not know: (id, type, struct code, values), one of each type that only such tags have,
# and a SHORT.
UNKNOWN_FIELDS = [(50000, 3, 'H', [1, 65535]), (50001, 6, 'b', [-5, 12]), (50002, 8, 'h', [-300]),
                  (50003, 11, 'f', [1.5, -2.25]), (50004, 12, 'd', [-0.1, 1e300])]

_CLSID = ctypes.create_string_buffer(16)


def jpeg_encoder():
    """A pointer object to the class id of GDI+'s JPEG encoder."""
    encoder = peer.clsid_pointer(ctypes.addressof(_CLSID))
    qz.GetEncoderClsid(u'image/jpeg', encoder)
    return encoder


def with_unknown_fields(file_format, order):
    """PICTURE as Pillow writes it, with UNKNOWN_FIELDS in its main directory (of the EXIF block, for a JPEG)."""
    return pillow('''if 1:
        from PIL import TiffImagePlugin
        image = Image.frombytes("RGBA", %r, data, "raw", "BGRA").convert("RGB")
        head = {"<": b"II*\\0\\x08\\0\\0\\0", ">": b"MM\\0*\\0\\0\\0\\x08"}[%r]
        fields = TiffImagePlugin.ImageFileDirectory_v2(ifh=head)
        for tag, kind, _, values in %r:
            fields.tagtype[tag] = kind
            fields[tag] = tuple(values)
        if %r == "TIFF":
            image.save(out, "TIFF", tiffinfo=fields)
        else:
            image.save(out, "JPEG", exif=b"Exif\\0\\0" + head + fields.tobytes(8))
        ''' % (PICTURE.size, order, UNKNOWN_FIELDS, file_format), PICTURE.pixels)


def pillow_fields(path):
    """{tag: [type, values]} of the main directory of a JPEG's EXIF block, as Pillow reads it."""
    fields = pillow('''if 1:
        import json
        from PIL import TiffImagePlugin
        block = Image.open(io.BytesIO(data)).info["exif"][6:]
        fields = TiffImagePlugin.ImageFileDirectory_v2(ifh=block[:8])
        stream = io.BytesIO(block)
        stream.seek(fields.next)
        fields.load(stream)
        out.write(json.dumps({tag: [fields.tagtype[tag], list(value) if isinstance(value, tuple) else [value]]
                              for tag, value in fields.items()}).encode())
        ''', read(path))
    return {int(tag): field for tag, field in json.loads(fields).items()}


class MetadataTest(TestCase):
    def photo(self, *arguments, **options):
        path = self.write(options.get('name', 'photo.jpg'), encode(PICTURE, options.get('file_format', 'JPEG')))
        exiftool('-overwrite_original', *ARGUMENTS + list(arguments) + [path])
        return path

    def thumbnail(self, width, height):
        return '-ThumbnailImage<=' + self.write('thumbnail.jpg', encode(Picture.gradient(width, height), 'JPEG'))

    def open(self, path):
        return self.load(path, False, True, GDIPLUS)


class Reading(MetadataTest):
    def test_either_byte_order_and_tiff(self):
        for path in [self.photo('-ExifByteOrder=II', name='ii.jpg'), self.photo('-ExifByteOrder=MM', name='mm.jpg'),
                     self.photo(name='photo.tif', file_format='TIFF')]:
            self.assertDictContainsSubset(ENTRIES, self.open(path).GetMetaData(), path)

    def test_the_basic_dictionary_leaves_out_what_no_longer_fits_the_picture(self):
        date = {'ExifDTOrig': ENTRIES['ExifDTOrig']}
        bitmap = self.open(self.photo(self.thumbnail(12, 8)))
        for _ in range(2):  # asking for the missing dates does not count against the next call
            self.assertEqual(bitmap.GetBasicMetaData(),
                             dict(date, Orientation=6, ThumbnailData=read(self.path('thumbnail.jpg'))))
            self.assertIn('ThumbnailData', bitmap.GetMetaData())
        self.assertEqual(self.open(self.photo(self.thumbnail(8, 12), '-ExifImageWidth=480')).GetBasicMetaData(), date)

    def test_damage_costs_entries_and_not_the_picture(self):
        data = read(self.photo('-ExifByteOrder=MM'))
        link = data.index(struct.pack('>HHI', 0x8769, 4, 1)) + 8
        bitmap = self.open(self.write('damaged.jpg', data[:link] + '\x7f\xff\xff\xf0' + data[link + 4:]))
        entries = bitmap.GetMetaData()
        self.assertEqual((entries['EquipMake'], 'ExifISOSpeed' in entries), ('Acme', False))
        self.assertEqual(bitmap.Decode(0, 0), decode(data))


class Writing(MetadataTest):
    def save(self, entries):
        path = self.path('saved.jpg')
        self.assertIs(qz.SaveImageWithExifFromBuffer(path, entries, PICTURE.bitmap().GetImageBuffer()), True)
        self.assertSamePicture(decode(read(path)), PICTURE, 16)
        return path

    def test_a_dictionary_read_edited_and_saved_reads_back_equal(self):
        source = self.photo()
        entries = dict(self.open(source).GetMetaData(), Artist='Someone', NewSubfileType=2 ** 32 - 1, RowsPerStrip=70000)
        saved = self.save(entries)
        del entries['ExifPixXDim'], entries['ExifPixYDim']
        self.assertEqual(self.open(saved).GetMetaData(), entries)
        self.assertIsInstance(self.open(saved).GetMetaData()['NewSubfileType'], long)

        expected = {name: value for name, value in tags_of(source).items()
                    if name.split(':')[0] in ('IFD0', 'ExifIFD', 'GPS') and 'ExifImage' not in name}
        self.assertDictContainsSubset(dict(expected, **{'IFD0:Artist': 'Someone'}), tags_of(saved))

    def test_over_its_own_source_nothing_is_lost(self):
        path = self.photo(self.thumbnail(12, 8))
        before = self.open(path).GetMetaData()
        self.assertIs(qz.SaveImageWithExifFromFile(path, path, {'Orientation': 1}), True)
        self.assertEqual(self.open(path).GetMetaData(), dict(before, Orientation=1))
        self.assertSamePicture(decode(read(path)), PICTURE, 20)
        self.assertEqual(exiftool('-s3', '-JPEGQualityEstimate', path), '75\n')

    def test_bad_entries_are_skipped_one_by_one(self):
        bad = {'GpsLatitudeRef': 'NN', 'BitsPerSample': [8, 8], 'XResolution': [72, 1], 'Orientation': 'six',
               'EquipModel': u'text', 'GpsVer': 'abc', 'ExifExposureBias': (2 ** 31, 1), 'ThumbnailData': 'x',
               'ImageWidth': 1, 'orientation': 1, 'unknown:999': 'x', 'unknown:x,3': 'ab', 'unknown:999,': 'x',
               'unknown:999,3': 5}
        # The module passes these on; the file has no place for them.
        unstorable = {'unknown:998,4096': 'abcd', 'unknown:997,3': 'odd', 'unknown:996,13': 'x', 'unknown:995,0': 'x'}
        _, log = self.run_python("""if 1:
            from support import qz
            entries = dict(%r, EquipMake='Acme', **%r)
            assert qz.SaveImageWithExifFromBuffer(u'saved.jpg', entries, qz.CreateColoredImageBuffer(8, 8, 0, 0, 0, 0))
            """ % (bad, unstorable), trace=1)
        self.assertItemsEqual(log.splitlines(), ["[ZuRedar] bad exif info, key = '%s'" % key for key in bad])
        self.assertEqual(self.open(self.path('saved.jpg')).GetMetaData(), {'EquipMake': 'Acme'})

    def test_offsets_and_oversized_items_are_left_out(self):
        saved = self.save({'EquipMake': 'Acme', 'ExifIFD': 12345, 'GpsIFD': 1, 'JPEGInterFormat': 8, 5: 'x', u'a': 1,
                           'ExifMakerNote': 'x' * 70000})
        self.assertEqual(self.open(saved).GetMetaData(), {'EquipMake': 'Acme'})
        self.assertNotIn('ExifTool:Warning', tags_of(saved))

    def test_true_only_when_the_file_was_written(self):
        source, kept, narrow = self.photo(), self.write('kept.jpg', 'old content'), CImageBuffer()
        narrow.Allocate(8, 8, 3)
        good = qz.CreateColoredImageBuffer(8, 8, 0, 0, 0, 0)
        for target, entries, image in [(kept, None, good), (kept, {}, None), (kept, {}, CImageBuffer()), (kept, {}, narrow),
                                       (kept, {}, qz.CreateColoredImageBuffer(0, 8, 0, 0, 0, 0)),
                                       (self.path('no/folder.jpg'), {}, good)]:
            self.assertIs(qz.SaveImageWithExifFromBuffer(target, entries, image), False)
        for arguments in [(source, kept, []), (self.path('missing.jpg'), kept, {}), (kept, kept, {}),
                          (source, self.path('no/folder.jpg'), {})]:
            self.assertIs(qz.SaveImageWithExifFromFile(*arguments), False)
        self.assertEqual((sorted(os.listdir(self.folder)), read(kept)), (['kept.jpg', 'photo.jpg'], 'old content'))

    def test_unknown_items_of_every_type_are_written_as_given(self):
        given = {'unknown:%d,%d' % (tag, kind): struct.pack('<%d%s' % (len(values), code), *values)
                 for tag, kind, code, values in UNKNOWN_FIELDS}
        plain = self.write('plain.jpg', encode(PICTURE, 'JPEG'))
        encoder = jpeg_encoder()

        def into_bitmap(path, entries):
            bitmap = peer.new_bitmap()
            return qz.SetBitmapExif(bitmap, entries, False, 0, 0) and peer.save_and_delete(bitmap, path, encoder) == 0

        def from_file(source):
            return lambda path, entries: qz.SaveImageWithExifFromFile(source, path, entries)

        def from_buffer(path, entries):
            return qz.SaveImageWithExifFromBuffer(path, entries, PICTURE.bitmap().GetImageBuffer())

        tiff = self.write('fields.tif', with_unknown_fields('TIFF', '<'))
        big_endian = self.write('fields.jpg', with_unknown_fields('JPEG', '>'))
        read_back = {source: self.open(source).GetMetaData() for source in (tiff, big_endian)}
        cases = [('buffer', given, from_buffer), ('file', given, from_file(plain)), ('bitmap', given, into_bitmap),
                 ('from tiff', read_back[tiff], from_file(plain)),
                 ('from big-endian', read_back[big_endian], from_file(plain)),
                 ('over big-endian', read_back[big_endian], from_file(big_endian))]  # saved in that byte order
        expected = {tag: [kind, values] for tag, kind, _, values in UNKNOWN_FIELDS}
        for name, entries, save in cases:
            path = self.path(name + '.jpg')
            self.assertIs(save(path, entries), True, name)
            self.assertDictContainsSubset(given, self.open(path).GetMetaData(), name)
            self.assertDictContainsSubset(expected, pillow_fields(path), name)

    def test_into_a_bitmap_of_another_module(self):
        encoder = jpeg_encoder()
        for arguments, expected in [(({'Orientation': 6}, False, 0, 0), {'Orientation': 6}),
                                    (({'Orientation': 6}, True, 640, 480, True), {'ImageWidth': 640, 'ImageHeight': 480}),
                                    ((None, True, 640, 480), {})]:
            bitmap = peer.new_bitmap()
            self.assertIs(qz.SetBitmapExif(bitmap, *arguments), True)
            self.assertEqual(peer.save_and_delete(bitmap, self.path('saved.jpg'), encoder), 0)
            self.assertEqual(self.open(self.path('saved.jpg')).GetMetaData(), expected)
        self.assertIs(qz.SetBitmapExif(None, {}, False, 0, 0), False)
