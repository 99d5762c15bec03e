"""The dictionaries of the GDI+ decoder, and saving them into JPEG files; judged by exiftool."""
import ctypes
import os
import struct

import peer
from support import (GDIPLUS, CImageBuffer, Picture, TestCase, decode, encode, exiftool, qz, read, tags_of)

PICTURE = Picture.gradient(48, 32)

ARGUMENTS = ['-n', '-Make=Acme', '-Orientation=6', '-XResolution=72', '-ISO=40000', '-ExposureTime=1/250',
             '-ExposureCompensation=-1/3', '-DateTimeOriginal=2020:06:08 11:16:14', '-GPSLatitudeRef=N',
             '-GPSLatitude=48.5', '-IFD0:Rating=4', '-ExifIFD:LensModel=Wide', '-ExifImageWidth=48',
             '-ExifImageHeight=32']

ENTRIES = {'EquipMake': 'Acme', 'Orientation': 6, 'XResolution': (72, 1), 'ExifISOSpeed': 40000,
           'ExifExposureTime': (1, 250), 'ExifExposureBias': (-1, 3), 'ExifDTOrig': '2020:06:08 11:16:14',
           'GpsLatitudeRef': 'N', 'GpsLatitude': [(48, 1), (30, 1), (0, 1)], 'GpsVer': '\2\3\0\0',
           'unknown:18246,3': '\4\0', 'unknown:42036,2': 'Wide\0', 'ExifPixXDim': 48}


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
               'ImageWidth': 1, 'orientation': 1, 'unknown:999': 'x', 'unknown:999,6': 'x', 'unknown:999,4096': 'abcd',
               'unknown:999,3': 'odd'}
        _, log = self.run_python("""if 1:
            from support import qz
            entries = dict(%r, EquipMake='Acme')
            assert qz.SaveImageWithExifFromBuffer(u'saved.jpg', entries, qz.CreateColoredImageBuffer(8, 8, 0, 0, 0, 0))
            """ % bad, trace=1)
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

    def test_into_a_bitmap_of_another_module(self):
        clsid = ctypes.create_string_buffer(16)
        encoder = peer.clsid_pointer(ctypes.addressof(clsid))
        qz.GetEncoderClsid(u'image/jpeg', encoder)
        for arguments, expected in [(({'Orientation': 6}, False, 0, 0), {'Orientation': 6}),
                                    (({'Orientation': 6}, True, 640, 480, True), {'ImageWidth': 640, 'ImageHeight': 480}),
                                    ((None, True, 640, 480), {})]:
            bitmap = peer.new_bitmap()
            self.assertIs(qz.SetBitmapExif(bitmap, *arguments), True)
            self.assertEqual(peer.save_and_delete(bitmap, self.path('saved.jpg'), encoder), 0)
            self.assertEqual(self.open(self.path('saved.jpg')).GetMetaData(), expected)
        self.assertIs(qz.SetBitmapExif(None, {}, False, 0, 0), False)
