# -*- coding: utf-8 -*-
"""JPEG and camera RAW files through the codec server: dictionaries, thumbnails, developing, and life in a process."""
import ctypes
import errno
import glob
import hashlib
import os
import struct
import unittest

from dng import (ASCII, BYTE, LONG, SHORT, SRATIONAL, UNDEFINED, directory, lossless_jpeg, main_directory, make_dng,
                 make_kodak_dc20, make_tiled_dng, samples, with_field)
from support import CODEC_SERVER, SANITIZED, Picture, PyBitmap, TestCase, decode, encode, exiftool, read, tool

JPEG = encode(Picture.gradient(64, 48), 'JPEG')
THUMBNAIL = encode(Picture.gradient(21, 15), 'JPEG')
CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), u'..', 'fuzz', 'cases', 'codec')

# What exiftool is told to write, and the entries that it becomes.
VALUES = [
    ('Orientation#=6', {'Orientation': 6}),
    ('ModifyDate=2020:01:02 03:04:05', {'DateTime': '2020:01:02 03:04:05'}),
    ('DateTimeOriginal=2019:01:02 03:04:05', {'ExifDTOrig': '2019:01:02 03:04:05'}),
    ('CreateDate=2018:01:02 03:04:05', {'ExifDTDigitized': '2018:01:02 03:04:05'}),
    ('Make=Ma', {'EquipMake': 'Ma'}),
    ('Model=Mo', {'EquipModel': 'Mo'}),
    ('Software=So', {'ExifSoftwareUsed': 'So'}),
    ('EXIF:Copyright=©', {'ExifCopyright': '©'}),
    ('ImageDescription=De', {'ExifImageDescription': 'De'}),
    ('LensModel=Le', {'ExifLensModel': u'Le'}),
    ('ColorSpace#=1', {'ColorProfileSpace': 1}),
    ('ApertureValue=4', {'ExifApertureNume': 4, 'ExifApertureDenomi': 1}),
    ('ShutterSpeedValue=4', {'ExifShutterSpeedNume': -2, 'ExifShutterSpeedDenomi': 1}),
    ('ExposureTime=1/250', {'ExifExposureTime': (1, 250)}),
    ('ExposureCompensation=-1/3', {'ExifExposureBias': (-1, 3)}),
    ('FNumber=2.8', {'ExifFNumber': (14, 5)}),
    ('FocalLength=50', {'ExifFocalLength': (50, 1)}),
    ('FocalLengthIn35mmFormat=75', {'ExifFocalLengthIn35mmFilm': 75}),
    ('EXIF:Flash#=16', {'ExifFlash': 16}),
    ('ExposureProgram#=3', {'ExifExposureProg': 3}),
    ('MeteringMode#=5', {'ExifMeteringMode': 5}),
    ('EXIF:WhiteBalance#=1', {'ExifWhiteBalanceMode': 1}),
    ('EXIF:Rating=4', {'ExifRating': 4}),
    ('EXIF:RatingPercent=75', {'ExifRatingPercent': 75}),
    ('ISO=100 200', {'ExifISOSpeedRatingCount': 2, 'ExifISOSppedRatingArray': '100, 200, ', 'ExifISOSpeed': 100}),
    ('IPTC:CodedCharacterSet=UTF8', {'IptcHasContainCodedCharacterSet': 1}),
    ('IPTC:Keywords=sea', {}),
    ('IPTC:Keywords=海', {'IptcKeywords': u'sea; 海'}),
    ('IPTC:DateCreated=2020:01:02', {'IptcDateCreated': u'20200102'}),
    ('IPTC:Category=CAT', {'IptcCategory': u'CAT'}),
    ('IPTC:Country-PrimaryLocationCode=NOR', {'IptcISOCountryCode': u'NOR'}),
    ('XMP-xmp:Rating=-1', {'XmpRating': u'-1'}),
    ('XMP:Marked=True', {'XmpRightsMarked': u'True'}),
    ('XMP:Rights-de=Rechte', {}),
    ('XMP:Scene=1', {}),
    ('XMP:Scene=2', {'XmpScene': u'1; 2'}),
]

# Plain texts, each of which is written as its own key.
TEXTS = {
    'IptcCopyrightNotice': 'IPTC:CopyrightNotice', 'IptcCreator': 'IPTC:By-line', 'IptcCity': 'IPTC:City',
    'IptcCountry': 'IPTC:Country-PrimaryLocationName', 'IptcDescription': 'IPTC:Caption-Abstract',
    'IptcDescriptionWriter': 'IPTC:Writer-Editor', 'IptcJobTitle': 'IPTC:By-lineTitle',
    'IptcJobIdentifier': 'IPTC:OriginalTransmissionReference', 'IptcStatusTitle': 'IPTC:ObjectName',
    'IptcProvinceState': 'IPTC:Province-State', 'IptcSubLocation': 'IPTC:Sub-location', 'IptcHeadLine': 'IPTC:Headline',
    'IptcOtherCategories': 'IPTC:SupplementalCategories', 'IptcSpecialInstruction': 'IPTC:SpecialInstructions',
    'IptcSource': 'IPTC:Source', 'IptcCredit': 'IPTC:Credit', 'XmpColorLabel': 'XMP-xmp:Label',
    'XmpCreatorTool': 'XMP:CreatorTool', 'XmpDCRights': 'XMP:Rights', 'XmpAddress': 'XMP:CreatorAddress',
    'XmpCity': 'XMP:CreatorCity', 'XmpCountry': 'XMP:CreatorCountry', 'XmpState': 'XMP:CreatorRegion',
    'XmpPostalCode': 'XMP:CreatorPostalCode', 'XmpPhone': 'XMP:CreatorWorkTelephone',
    'XmpEmail': 'XMP:CreatorWorkEmail', 'XmpWebsite': 'XMP:CreatorWorkURL', 'XmpSubjectCode': 'XMP:SubjectCode',
    'XmpIntellectualGenre': 'XMP:IntellectualGenre', 'XmpUsageTerms': 'XMP:UsageTerms',
    'XmpWebStatement': 'XMP:WebStatement', 'XmpLensName': 'XMP-aux:Lens',
}

# The dictionary of a 64 x 48 picture without metadata.
BARE = dict(dict.fromkeys(TEXTS, u''), resolutionX=64, resolutionY=48, Orientation=1, Colors=3,
            ExifISOSppedRatingArray='-1, ')
for value, keys in [
    (u'', '''EquipMake EquipModel ExifCopyright ExifLensModel ExifImageDescription ExifLensName ExifMakerNoteLensModel
        ExifMakerNoteCameraProfile IptcKeywords IptcDateCreated IptcCategory IptcISOCountryCode XmpRating XmpScene
        XmpRightsMarked'''),
    ('', 'DateTime ExifDTOrig ExifDTDigitized ExifSoftwareUsed'),
    (0, '''RawSDKMode ColorProfileSpace ExifApertureNume ExifApertureDenomi ExifFocusDistance ExifLensID ExifHasGPS
        ExifSensorFormatFactorNume ExifSensorFormatFactorDenomi ExifISOSpeedRatingCount ExifShortForcal ExifLongForcal
        ExifFocalLengthIn35mmFilm ExifShutterSpeedNume ExifShutterSpeedDenomi IptcHasContainCodedCharacterSet'''),
    (0.0, 'RAWWhitePointX RAWWhitePointY RAWWhitePointZ'),
    (-1, 'ExifFlash ExifExposureProg ExifMeteringMode ExifWhiteBalanceMode'),
    ((0, 0), 'ExifFocalLength ExifExposureTime ExifFNumber'),
]:
    BARE.update(dict.fromkeys(keys.split(), value))


def with_segment(marker, content):
    return JPEG[:2] + struct.pack('>BBH', 0xFF, marker, len(content) + 2) + content + JPEG[2:]


def with_exif(photo, note=None):
    """A JPEG with these fields in its EXIF directory, and a maker note of these fields in Canon's layout."""
    photo_offset = 64
    fields = dict(photo)
    block = 'II*\0\x08\0\0\0' + directory({271: (ASCII, 'Canon\0'), 34665: (LONG, [photo_offset])}, 8)
    if note:
        fields[37500] = (UNDEFINED, ' ' * 8)
        note_offset = photo_offset + len(directory(fields, 0)) - 8
        fields[37500] = (UNDEFINED, directory(note, note_offset))
    return with_segment(0xE1, 'Exif\0\0' + block.ljust(photo_offset, '\0') + directory(fields, photo_offset))


def refuse_threads():
    """Makes every thread of the process fail to start another from now on, as at a host's limit of threads: the
    system calls that make threads answer EAGAIN."""
    instructions = [
        (0x20, 0, 0, 4),  # the architecture
        (0x15, 0, 3, 0xc000003e),  # x86-64, or allow
        (0x20, 0, 0, 0),  # the call
        (0x15, 2, 0, 56),  # clone
        (0x15, 1, 0, 435),  # clone3
        (0x06, 0, 0, 0x7fff0000),  # allow
        (0x06, 0, 0, 0x00050000 | errno.EAGAIN),  # fail
    ]

    class Instruction(ctypes.Structure):
        _fields_ = [('code', ctypes.c_ushort), ('jt', ctypes.c_ubyte), ('jf', ctypes.c_ubyte), ('k', ctypes.c_uint)]

    class Program(ctypes.Structure):
        _fields_ = [('len', ctypes.c_ushort), ('filter', ctypes.POINTER(Instruction))]

    program = Program(len(instructions), (Instruction * len(instructions))(*instructions))
    libc = ctypes.CDLL(None, use_errno=True)
    set_no_new_privileges, seccomp, set_mode_filter, all_threads = 38, 317, 1, 1
    assert libc.prctl(set_no_new_privileges, 1, 0, 0, 0) == 0
    assert libc.syscall(seccomp, set_mode_filter, all_threads, ctypes.byref(program)) == 0, ctypes.get_errno()


def whole(bitmap):
    return bitmap.Decode(10000, 10000)


# The roads by which a camera RAW file develops: by the codec server through Load, and by its own loads at both sizes.
RAW_ROADS = [
    ('Load', lambda bitmap, path: bitmap.Load(path, False, True, CODEC_SERVER)),
    ('LoadImageByDCRaw2', lambda bitmap, path: bitmap.LoadImageByDCRaw2(path, False, False)),
    ('LoadImageByDCRaw2 at half size', lambda bitmap, path: bitmap.LoadImageByDCRaw2(path, False, True)),
]


def develop_by(road, path):
    """The whole picture that a road develops, or (0, 0, None)."""
    bitmap = PyBitmap()
    return whole(bitmap) if road(bitmap, path) else (0, 0, None)


class Dictionaries(TestCase):
    def assertEntries(self, actual, expected):
        """Types count, so a str is not the unicode text that it equals."""
        typed = lambda entries: {key: (type(value), value) for key, value in entries.items()}
        self.assertEqual(typed(actual), typed(expected))
        self.assertEqual({type(key) for key in actual}, {unicode})

    def test_a_bare_file_has_every_key_and_no_parsing_gives_none(self):
        path = self.write('a.jpg', JPEG)
        self.assertEntries(self.load(path).GetMetaData(), BARE)
        basic = 'resolutionX resolutionY Orientation DateTime ExifDTOrig ExifDTDigitized'.split()
        self.assertEntries(self.load(path).GetBasicMetaData(), {key: BARE[key] for key in basic})
        unparsed = self.load(path, False, False)
        self.assertEqual((unparsed.GetMetaData(), unparsed.GetBasicMetaData()), (None, None))

    def test_what_exiftool_writes_comes_back(self):
        paths = [self.write('a.jpg', JPEG), self.write('a.dng', make_dng())]
        arguments = ['-' + assignment for assignment, _ in VALUES] + ['-%s=%s é' % (TEXTS[key], key) for key in TEXTS]
        exiftool(*arguments + paths)
        expected = dict(BARE, **{key: key + u' é' for key in TEXTS})
        for _, entries in VALUES:
            expected.update(entries)
        for path in paths:
            self.assertEntries(self.load(path).GetMetaData(), expected)

    def test_an_overflowed_sensitivity_falls_back_to_the_maker_note_and_the_exposure_index(self):
        settings = [56] + [0] * 15 + [0x4000 + 12800] + [0] * 11
        overflowed = {34855: (SHORT, [100, 65535])}
        for photo, note, expected in [
            (overflowed, {1: (SHORT, settings)}, {'ExifISOSppedRatingArray': '12800, ', 'ExifISOSpeed': 12800}),
            ({34866: (LONG, [102400])}, None, {'ExifISOSppedRatingArray': '102400, ', 'ExifISOSpeed': 102400}),
            (overflowed, None, {'ExifISOSppedRatingArray': '-1, '}),
            ({34866: (LONG, [0])}, None, {'ExifDictAllISOSppedRatingArray': None}),
        ]:
            entries = self.load(self.write('a.jpg', with_exif(photo, note))).GetMetaData()
            del entries['ExifISOSpeedRatingCount']
            self.assertEqual({key: entries[key] for key in entries if 'ISOSp' in key}, expected)

    def test_the_maker_note_names_the_lens(self):
        settings = [56] + [0] * 21 + [1, 50, 50, 1, 0, 0]
        note = {1: (SHORT, settings), 0x95: (ASCII, 'EF50mm\0'), 4: (SHORT, [42] + [0] * 18 + [150, 0])}
        self.assertDictContainsSubset(
            {'ExifLensID': 1, 'ExifLensName': 'Canon EF 50mm f/1.8', 'ExifMakerNoteLensModel': 'EF50mm',
             'ExifFocusDistance': 1500}, self.load(self.write('a.jpg', with_exif({}, note))).GetMetaData())

    def test_damaged_metadata_costs_entries_only(self):
        for marker, content in [
            (0xE1, 'Exif\0\0II*\0\xff\xff\xff\x7f'),
            (0xE1, 'http://ns.adobe.com/xap/1.0/\0' + '<a>' * 20000),
            (0xED, 'Photoshop 3.0\0008BIM\4\4\0\0\0\0\0\5\x1c\2\x19\xff\xff\0'),
            (0xED, 'Photoshop 3.0\0008BIM\4\4\0\0\x7f\xff\xff\xff'),
        ]:
            bitmap = self.load(self.write('a.jpg', with_segment(marker, content)))
            self.assertEntries(bitmap.GetMetaData(), BARE)
            self.assertSamePicture(whole(bitmap), decode(JPEG))

    def test_raw_metadata_that_would_take_minutes_or_gigabytes_is_left_out(self):
        def entries(fields, change=lambda data: data):
            return self.load(self.write('a.dng', change(make_dng(fields=fields)))).GetMetaData()

        packet = ("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                  "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Label='red'>%s</rdf:Description></rdf:RDF>")
        for count, label, city in (10, 'red', 'c'), (20000, '', ''):
            nodes = ''.join('<xmp:n%d/>' % number for number in range(count))
            found = entries({700: (BYTE, packet % nodes), 33723: (UNDEFINED, '\x1c\2\x5a\0\1c' * count)})
            self.assertEqual((found['XmpColorLabel'], found['IptcCity'], found['EquipMake']), (label, city, 'Maker'))

        overlap = lambda data: data.replace('\3\0\0\0abc\0', struct.pack('<II', 6000, 8))
        found = entries({60000 + number: (UNDEFINED, 'abc') for number in range(200)}, overlap)
        self.assertEqual((found['resolutionX'], found['EquipMake']), (64, ''))


def developed(path, *options):
    """The picture that dcraw_emu develops from a camera RAW file."""
    # With several threads, it shrinks a 6 x 6 pattern differently in every run.
    command = ['env', 'OMP_NUM_THREADS=1', 'dcraw_emu', '-w', '-t', '0', '-Z', '-']
    magic, size, _, samples = tool(command + list(options) + [path]).split('\n', 3)
    width, height = map(int, size.split())
    pixels = bytearray('\xff' * (width * height * 4))
    for channel in range(3):
        pixels[channel::4] = samples if magic == 'P5' else samples[2 - channel::3]
    return Picture(width, height, str(pixels))


class Pixels(TestCase):
    def test_raw_files_develop_as_stored_and_as_dcraw_emu_does(self):
        # By AHD, and by X-Trans's own demosaic; a pattern that is neither Bayer nor X-Trans by VNG (quality 1).
        bitmap = PyBitmap()
        six_by_six = ['RGB'.index(colour) for colour in 'GGRGGB' 'GGBGGR' 'BRGRBG' 'GGBGGR' 'GGRGGB' 'RBGBRG']
        for options, quality in [
            (dict(width=67, height=45, orientation=8), []), (dict(colour=False), []), (dict(orientation=3), []),
            (dict(fields={33422: (BYTE, [2, 1, 1, 0])}), []), (dict(fields={33422: (BYTE, [1, 0, 2, 1])}), []),
            (dict(fields={33422: (BYTE, [1, 2, 0, 1])}), []),
            (dict(width=516, height=516, fields={33421: (SHORT, [6, 6]), 33422: (BYTE, six_by_six)}), []),
            (dict(fields={33422: (BYTE, [2, 1, 0, 1])}), ['-q', '1']),
            (dict(width=66, fields={33422: (BYTE, [1, 1, 0, 2])}), ['-q', '1']),
        ]:
            path = self.write('a.dng', make_dng(**options))
            self.assertSamePicture(whole(self.load(path)), developed(path, *quality), msg=options)
            self.assertEqual(bitmap.LoadImageByDCRaw2(path, False, True), 1)
            self.assertSamePicture(whole(bitmap), developed(path, '-h', *quality), msg=options)
            self.assertEqual(bitmap.GetBasicMetaData()['Orientation'], options.get('orientation', 1))

    def test_damaged_and_cut_raw_files_give_the_same_pixels_at_every_decode(self):
        # LibRaw writes none of the sensor buffer of the first, whose data is no JPEG, and half of the second's, whose
        # second tile is missing; of the Panasonic files that follow, a short read leaves most of the decoder's buffer
        # as it was. The colours of the next two, the second of them cut too, make no Bayer pattern, on which AHD
        # reads what it has not written. The next is a Panasonic file made wider than whole blocks of its decoder,
        # which then reads bits of its buffer that it has not filled. Of the pattern fields of the rest, LibRaw makes
        # the sensor's filters of what it has not written on its stack: a pattern that it has not read, and codes of a
        # pattern that name no plane colour (over 31, or up to 31 and not counted), also in a Kodak pattern, under a
        # dimension of 6 x 6 and beyond 4 codes; in a file that it takes for a Panasonic one, whose directories it
        # does not number; of plane colours that it cannot read; and in the directory of the sensor after a
        # Hasselblad directory with a pattern, which it reads under the same number. Those files are refused. Of the
        # kept ones, two name again colours that an earlier field of their directory has named, and one has a pattern
        # in the Hasselblad directory and the next. The last has a pattern of a code that names no plane colour and
        # whose filters, of what LibRaw has not written, are those of a 6 x 6 pattern as the stack is cleared; the
        # plane colours after it, which name that code, make them anew only where LibRaw is not left to take them for
        # such, and it develops as the same pattern of written colours does.
        # The rest make filters of what LibRaw has not written on the way, which a later field of the directory makes
        # anew, of the plane colours that it has read by then, or in a preview's directory, whose pattern LibRaw does
        # not take, and they develop as the sound file does. Each road, as the heap fills what it hands out with
        # another byte before each decode, and in a process of its own.
        tiled, rw2 = make_tiled_dng(), read(os.path.join(CASES, 'tiny.rw2'))
        cut_tiled = tiled[:len(tiled) - len(lossless_jpeg(64, 24, samples(64, 48)[64 * 24:]))]
        planes, pattern, kodak, dimension, panasonic, hasselblad = 50710, 33422, 64777, 33421, 1, 50459
        # Its byte order, two bytes, and where its directory lies from there.
        hasselblad_pattern = (UNDEFINED, 'II\0\0\x08\0\0\0' + directory({pattern: (BYTE, [0, 1, 1, 2])}, 0))
        paths = [
            self.write('damaged.dng', make_dng(fields={259: (SHORT, [7])})),
            self.write('cut.dng', cut_tiled),
            os.path.join(CASES, 'tiny.rw2'),
            self.write('cut.rw2', rw2[:1000]),
            self.write('columns.dng', make_dng(fields={pattern: (BYTE, [2, 1, 0, 1])})),
            self.write('reds.dng', with_field(cut_tiled, pattern, '\0\1\2\0')),
            self.write('wide.rw2', with_field(rw2, 7, 4096)),  # its right border
        ]
        refused = [self.write('pattern%d.dng' % number, make_dng(fields=fields)) for number, fields in enumerate([
            {pattern: None, planes: (BYTE, [0, 1, 2])},
            {pattern: (BYTE, []), planes: (BYTE, [0, 1, 2])},
            {pattern: None, dimension: (SHORT, [1, 3]), planes: (BYTE, [0, 1, 2])},
            {pattern: (BYTE, [0, 1, 0xa3, 2])},
            {pattern: (BYTE, [0, 0xe8, 1, 2]), planes: (BYTE, [0, 1, 2])},
            {pattern: (BYTE, [0x21, 1, 1, 2])},
            {pattern: (BYTE, [0, 1, 1, 5])},
            {pattern: None, kodak: (BYTE, [0, 1, 0xa3, 2]), dimension: (SHORT, [6, 6])},
            {pattern: (BYTE, [0, 1, 1, 2] * 3 + [0, 1, 1, 0xa3])},
            {panasonic: (UNDEFINED, '0470'), pattern: None, planes: (BYTE, [0, 1, 2])},
        ])]
        # Plane colours that lie past the end, after a pattern whose last code names none of those before: LibRaw
        # reads none of them and keeps those that it had.
        past_end = make_dng(fields={pattern: (BYTE, [3, 4, 5, 1, 3, 4, 5, 0]), planes: (BYTE, [5, 3, 4, 1, 0])})
        refused.append(self.write('past-end.dng', with_field(past_end, planes, len(past_end) + 64)))
        # A preview's directory first, with the sensor's data and a Hasselblad directory, then the sensor's.
        sensor = dict(main_directory(64, 48), **{273: (LONG, [8]), 278: (LONG, [48]), 279: (LONG, [64 * 48 * 2])})
        del sensor[pattern]
        refused.append(self.write('hasselblad.dng', make_dng(fields={254: (LONG, [1]), hasselblad: hasselblad_pattern},
                                                             following=dict(sensor, **{planes: (BYTE, [0, 1, 2])}))))
        kept = [self.write('kept%d.dng' % number, make_dng(fields=fields, following=following))
                for number, (fields, following) in enumerate([
                    ({pattern: (BYTE, [0, 1, 3, 2]), planes: (BYTE, [0, 1, 2])}, None),
                    ({planes: (BYTE, [0, 1, 3])}, None),
                    ({hasselblad: hasselblad_pattern}, {254: (LONG, [1]), pattern: (BYTE, [0, 1, 1, 2]),
                                                         planes: (BYTE, [0, 1, 2])}),
                    ({pattern: (BYTE, [1, 2] + [0] * 13 + [5]), planes: (BYTE, [0, 1, 2, 5])}, None),
                ])]
        written = self.write('written.dng', make_dng(fields={pattern: (BYTE, [1, 2] + [0] * 13 + [3]),
                                                             planes: (BYTE, [0, 1, 2, 3])}))
        as_sound = [self.write('as-sound%d.dng' % number, make_dng(fields=fields, following=following))
                    for number, (fields, following) in enumerate([
                        # Read against the plane colours 0 to 3 first: cyan names none of them.
                        ({pattern: (BYTE, [0, 1, 1, 3]), planes: (BYTE, [0, 1, 3])}, None),
                        ({pattern: (BYTE, [0, 6, 6, 2]), planes: (BYTE, [0, 6, 2])}, None),
                        ({pattern: (BYTE, [0, 1, 1, 5]), kodak: (BYTE, [0, 1, 1, 2])}, None),
                        (None, {254: (LONG, [1]), planes: (BYTE, [0, 1, 2])}),
                        (None, {254: (LONG, [1]), pattern: (BYTE, [0, 1, 1, 7])}),
                        ({hasselblad: hasselblad_pattern}, {254: (LONG, [1]), planes: (BYTE, [0, 1, 2])}),
                    ])]
        sound = [hashlib.md5(develop_by(road, self.write('sound.dng', make_dng()))[2]).hexdigest()
                 for _, road in RAW_ROADS]
        set_option, perturb = ctypes.CDLL(None).mallopt, -6
        self.addCleanup(set_option, perturb, 0)

        developed_cut = None
        for path in paths + refused + kept + as_sound:
            digests = []
            for name, road in RAW_ROADS:
                pictures = []
                for fill in 0x00, 0x55, 0xaa:
                    set_option(perturb, fill)
                    pictures.append(develop_by(road, path))
                digests.append(hashlib.md5(pictures[0][2] or '').hexdigest())
                self.assertEqual([hashlib.md5(picture[2] or '').hexdigest() for picture in pictures], digests[-1:] * 3,
                                 (path, name))
                self.assertEqual(pictures[0][2] is not None, path not in refused, (path, name))
                developed_cut = pictures[0] if path == paths[1] and name == 'Load' else developed_cut
            out, _ = self.run_python('''if True:
                import hashlib
                from test_codec_server import RAW_ROADS, develop_by
                for _, road in RAW_ROADS:
                    print hashlib.md5(develop_by(road, %r)[2] or '').hexdigest()''' % path)
            self.assertEqual(out.split(), digests, path)
            if path in as_sound:
                self.assertEqual(digests, sound, path)
            if path == kept[-1]:
                self.assertEqual(digests, [hashlib.md5(develop_by(road, written)[2]).hexdigest()
                                           for _, road in RAW_ROADS])
        # The cut file develops the tile that it holds.
        rows = [developed_cut[2][y * 64 * 4:(y + 1) * 64 * 4] for y in range(48)]
        self.assertEqual(len(set(rows[:20])), 20)
        self.assertEqual(len(set(rows[-12:])), 1)

    def test_a_dimension_of_6_by_6_after_plane_colours_without_a_pattern_makes_the_filters_anew(self):
        # In a directory out of order, the plane colours make filters of what LibRaw has not written, and the
        # dimension then makes them those of a 6 x 6 pattern, whose codes it has not read and keeps at 0. It gives
        # on every road what a DNG of such a pattern of zeros gives, whatever the heap held.
        planes, pattern, dimension = 50710, 33422, 33421
        data = make_dng(fields={pattern: None, dimension: (SHORT, [6, 6]), planes: (BYTE, [0, 1, 2])})
        start = struct.unpack('<I', data[4:8])[0]
        at = {struct.unpack('<H', data[start + 2 + 12 * entry:start + 4 + 12 * entry])[0]: start + 2 + 12 * entry
              for entry in range(struct.unpack('<H', data[start:start + 2])[0])}
        first, second = sorted([at[dimension], at[planes]])
        data = (data[:first] + data[second:second + 12] + data[first + 12:second] + data[first:first + 12] +
                data[second + 12:])
        path = self.write('out-of-order.dng', data)
        zeros = self.write('zeros.dng', make_dng(fields={dimension: (SHORT, [6, 6]), pattern: (BYTE, [0] * 36)}))
        set_option, perturb = ctypes.CDLL(None).mallopt, -6
        self.addCleanup(set_option, perturb, 0)
        for name, road in RAW_ROADS:
            expected = develop_by(road, zeros)
            for fill in 0x00, 0x55, 0xaa:
                set_option(perturb, fill)
                self.assertEqual(develop_by(road, path), expected, name)
        self.assertIsNotNone(develop_by(RAW_ROADS[-1][1], path)[2])

    def test_colour_matrices_that_libraw_completes_from_its_stack_give_one_picture(self):
        # LibRaw reads the rows of the colour matrix that a file does not give from its stack: the fourth of four
        # plane colours and a matrix of three, and all of a matrix of eight values, which it does not read. Each road,
        # after the stack below the caller has been filled with another byte, here and on a thread of a small stack,
        # which develops on a kept stack, and in a process of its own; the whole picture is the same on both roads
        # that develop it.
        values = [3241, -1537, -499, -969, 1876, 42, 56, -204]
        paths = [self.write('four.dng', make_dng(fields={50710: (BYTE, [0, 1, 2, 3])})),
                 self.write('eight.dng', make_dng(fields={50721: (SRATIONAL, [v for t in values for v in (t, 1000)])}))]
        script = '''if True:
            import hashlib, threading
            from test_codec_server import RAW_ROADS, develop_by
            import peer
            def develop(path, fill, size, answers):
                for _, road in RAW_ROADS:
                    peer.fill_stack(fill, size)
                    answers.append(hashlib.md5(develop_by(road, path)[2] or '').hexdigest())
            for path in %r:
                answers = []
                for fill in 0x00, 0x55, 0xaa, 0xff:
                    develop(path, fill, 2 << 20, answers)
                    threading.stack_size(256 << 10)
                    thread = threading.Thread(target=develop, args=(path, fill ^ 0x0f, 128 << 10, answers))
                    thread.start()
                    thread.join()
                print ' '.join(answers)''' % paths
        first, _ = self.run_python(script)
        second, _ = self.run_python(script)
        for path, line in zip(paths, first.splitlines()):
            digests = line.split()
            self.assertEqual(digests, digests[:len(RAW_ROADS)] * 8, path)
            self.assertEqual(digests[0], digests[1], path)
            self.assertNotIn(hashlib.md5('').hexdigest(), digests, path)
        self.assertEqual(second, first)

    def test_the_raw_loads_take_what_the_server_reads(self):
        raw, png = self.write('a.dng', make_dng()), self.write('a.png', encode(Picture.gradient(8, 8), 'PNG'))
        for load in PyBitmap.LoadImageByDCRaw, PyBitmap.LoadImageByDCRaw2:
            bitmap = PyBitmap()
            self.assertEqual(load(bitmap, raw, True, True), 1)
            self.assertEqual(whole(bitmap)[:2], (32, 24))
            self.assertEqual(load(bitmap, self.write('a.jpg', JPEG), True, True), 1)
            self.assertSamePicture(whole(bitmap), decode(JPEG))
            self.assertEqual([load(bitmap, path) for path in (png, self.path('missing'), self.path(''))], [0, 0, 0])

    def test_thumbnail_mode_serves_the_embedded_thumbnail(self):
        jpeg, turned = self.write('a.jpg', JPEG), self.write('turned.jpg', JPEG)
        exiftool('-ThumbnailImage<=' + self.write('thumbnail', THUMBNAIL), jpeg, turned)
        exiftool('-IFD0:Orientation#=1', '-IFD1:Orientation#=6', turned)
        for path, expected in [
            (jpeg, THUMBNAIL),
            (self.write('a.dng', make_dng(preview=THUMBNAIL)), THUMBNAIL),
            (turned, JPEG),
            (self.write('damaged.jpg', read(jpeg).replace(THUMBNAIL, THUMBNAIL[::-1])), JPEG),
            (self.write('without.jpg', JPEG), JPEG),
        ]:
            self.assertSamePicture(whole(self.load(path, True)), decode(expected), msg=path)

    def test_other_content_under_a_jpeg_name_opens_and_damaged_files_do_not(self):
        for file_format in 'BMP', 'GIF', 'PNG', 'TIFF', 'WEBP':
            data = encode(Picture.gradient(30, 24), file_format)
            self.assertSamePicture(whole(self.load(self.write('a.jpg', data))), decode(data), msg=file_format)
        for name, data in ('a.jpg', JPEG[:200]), ('a.jpg', ''), ('a.dng', make_dng()[:100]):
            self.assertEqual(PyBitmap().Load(self.write(name, data)), 0, name)

    def test_a_file_that_changed_after_opening_fails_to_decode(self):
        for name, before, after in [('a.jpg', THUMBNAIL, JPEG), ('a.dng', make_dng(), make_dng(128, 96)),
                                    ('a.dng', make_dng(), make_dng()[:100])]:
            bitmap = self.load(self.write(name, before), False, True, CODEC_SERVER)
            self.write(name, after)
            self.assertEqual(whole(bitmap), (0, 0, None), name)

    def test_a_relative_name_outlasts_a_change_of_folder(self):
        self.write('a.jpg', JPEG)
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(self.folder)
        bitmap = self.load(u'a.jpg')
        os.chdir('/')
        self.assertSamePicture(whole(bitmap), decode(JPEG))


class InAProcess(TestCase):
    def test_without_the_server_the_next_decoder_opens_jpegs(self):
        self.write('a.jpg', JPEG)
        out, err = self.run_python('''if True:
            from support import PyBitmap
            bitmap = PyBitmap()
            print bitmap.Load(u'a.jpg'), bitmap.Decode(99, 99)[:2], bitmap.LoadImageByDCRaw(u'a.jpg')''',
                                   log=3, servers=False)
        self.assertEqual(out, '1 (64, 48) 0\n')
        self.assertIn('Create decoder type: 8 for a.jpg', err)

    def test_a_long_model_name_develops_unless_libraw_would_abort_on_it(self):
        # LibRaw ends the process when it adds to a Hasselblad's long model name.
        name = 'Z' * 62 + '\0'
        cases = [('plain', {272: (ASCII, name), 50708: (ASCII, name)}),
                 ('Hasselblad', {271: (ASCII, 'Hasselblad\0'), 272: (ASCII, name), 50708: (ASCII, name)}),
                 ('short Hasselblad', {271: (ASCII, 'Hasselblad\0'), 272: (ASCII, 'H6D-100c\0')})]
        paths = [self.write('%d.dng' % i, make_dng(fields=fields)) for i, (_, fields) in enumerate(cases)]
        out, _ = self.run_python('''if True:
            from support import PyBitmap
            for path in %r:
                bitmap = PyBitmap()
                print bool(bitmap.LoadImageByDCRaw(path)) and bitmap.Decode(0, 0)[:2],''' % paths)
        self.assertEqual(out, '(64, 48) False (64, 48)\n')

    def test_hostile_files_make_no_noise_no_threads_and_no_crash(self):
        paths = glob.glob(os.path.join(CASES, '*')) + [self.write('big.dng', make_dng(640, 600))]
        self.assertEqual(self.run_python('''if True:
            import ctypes, os
            from support import PyBitmap
            threads = lambda: (len(os.listdir('/proc/self/task')), ctypes.CDLL('libgomp.so.1').omp_get_max_threads())
            before = threads()
            for path in %r:
                bitmap = PyBitmap()
                if bitmap.LoadImageByDCRaw(path):
                    bitmap.Decode(99, 99)
            print threads() == before''' % paths, OMP_NUM_THREADS='4'), ('True\n', ''))

    def test_raw_files_develop_where_no_thread_can_be_started(self):
        # As at a host's limit of threads, on the main thread and on one of the smallest stack, made before the limit.
        paths = sorted(glob.glob(os.path.join(CASES, '*'))) + [
            self.write('a.dng', make_dng(200, 150)), self.write('nested.dng', make_dng(nesting=8)),
            self.write('dc20.kdc', make_kodak_dc20())]
        code = '''if True:
            import hashlib, thread, threading
            import test_codec_server
            from support import PyBitmap
            from test_small_stacks import SMALLEST_STACK

            def answers():
                results = []
                for path in %r:
                    for load in PyBitmap.Load, PyBitmap.LoadImageByDCRaw:
                        bitmap = PyBitmap()
                        pixels = load(bitmap, path) and bitmap.Decode(0, 0)[2]
                        results.append(hashlib.md5(pixels).hexdigest() if pixels else None)
                return results

            threading.stack_size(SMALLEST_STACK)
            start, on_small_stack = threading.Event(), []
            worker = threading.Thread(target=lambda: (start.wait(), on_small_stack.append(answers())))
            worker.start()
            if %r:
                test_codec_server.refuse_threads()
                try:
                    thread.start_new_thread(lambda: None, ())
                except thread.error:
                    print 'refused',
            print answers(),
            start.set()
            worker.join()
            print on_small_stack[0]'''
        free, refused = (self.run_python(code % (paths, refuse))[0] for refuse in (False, True))
        self.assertEqual(refused, 'refused ' + free)
        self.assertGreaterEqual(free.count("'"), 2 * 2 * 12)

    @unittest.skipIf(SANITIZED, 'the sanitizers need terabytes of address space')
    def test_raw_files_develop_or_fail_under_any_address_space_limit(self):
        # The demosaic takes megabytes of its own, whatever the size of the picture; the limits cross that window.
        path = self.write('a.dng', make_dng())
        for shrink, options in (False, []), (True, ['-h']):
            out, _ = self.run_python('''if True:
                import hashlib, resource
                from support import PyBitmap
                bitmap, path, shrink = PyBitmap(), %r, %r
                develop = lambda: bitmap.LoadImageByDCRaw(path, False, shrink) and bitmap.Decode(10000, 10000)[2]
                assert develop()  # loads the server and all that it needs
                with open('/proc/self/statm') as statm:
                    in_use = int(statm.read().split()[0]) * resource.getpagesize()
                for spare in range(0, 24 << 20, 512 << 10):
                    resource.setrlimit(resource.RLIMIT_AS, (in_use + spare, resource.RLIM_INFINITY))
                    pixels = develop()
                    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
                    print hashlib.md5(pixels).hexdigest() if pixels else "failed"''' % (path, shrink))
            expected = hashlib.md5(developed(path, *options).pixels).hexdigest()
            outcomes = out.split()
            self.assertEqual((outcomes[0], outcomes[-1]), ('failed', expected), shrink)
            self.assertEqual(set(outcomes), {'failed', expected}, shrink)

    def test_forking_and_exiting_while_threads_are_in_the_server(self):
        paths = [os.path.join(CASES, name) for name in ('texts.jpg', 'texts.dng', 'canon.jpg')]
        for _ in range(5):
            self.run_python('''if True:
                import os, signal, thread, threading
                from support import SANITIZED, PyBitmap
                def load(path, started):
                    bitmap = PyBitmap()
                    while bitmap.Load(path):
                        started.set()
                paths = %r
                for path in paths * 2:
                    started = threading.Event()
                    thread.start_new_thread(load, (path, started))
                    started.wait()
                if not SANITIZED:  # the sanitizers' own locks do not survive a fork
                    if os.fork() == 0:
                        signal.alarm(60)
                        os._exit(PyBitmap().Load(paths[0]) != 1)
                    assert os.wait()[1] == 0''' % paths)
