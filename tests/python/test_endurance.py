"""Many threads, many cycles, and a machine that runs out of things. Each scenario runs in an interpreter of its own."""
import ctypes
import gc
import os
import resource
import signal
import sys
import threading
import time
import unittest

from dng import make_dng
from fixtures import grey_png, mpo
from support import (CODEC_SERVER, GDIPLUS, IJL, SANITIZED, WIC, AlphaBlender, Picture, PyBitmap, TestCase, WebServer,
                     encode, exiftool, qz, read)

LOADS = [
    lambda b: b.Load(u'a.jpg', False, True, CODEC_SERVER),
    lambda b: b.Load(u'a.jpg', True),
    lambda b: b.Load(u'a.jpg', False, True, IJL),
    lambda b: b.Load(u'a.jpg', False, True, GDIPLUS),
    lambda b: b.Load(u'a.tif', False, True, WIC),
    lambda b: b.Load(u'a.png'),
    lambda b: b.Load(u'a.mpo'),
    lambda b: b.Load(u'a.png', u'top-down-lr'),
    lambda b: b.LoadImageByDCRaw(u'a.dng', True, True),
    lambda b: b.LoadFromBuffer(read(u'a.jpg')),
    lambda b: b.LoadFromRGBPixelBuffer(4, 4, 'abc' * 16),
    lambda b: b.LoadFromURL(os.environ['ADDRESS'].decode(), True) == '',
]
FAILING_LOADS = [
    lambda b: b.Load(u'missing.jpg'),
    lambda b: b.Load(u'junk.dng'),
    lambda b: b.Load(u'cut.png'),
    lambda b: b.LoadFromBuffer('junk'),
]


def use(load):
    """Everything that a load leads to."""
    bitmap = PyBitmap()
    return [load(bitmap), bitmap.GetMetaData(), bitmap.GetBasicMetaData(), bitmap.Decode(20, 20, 1), bitmap.Rotate(1),
            bitmap.EncodeThumbs([16, 8]), bitmap.EncodeThumb(16, 16), bitmap.PerformGaussianBlur(1), bitmap.Close()]


def count_of(folder):
    return len(os.listdir('/proc/self/' + folder))


def threads_from_a_cold_start():
    start, results = threading.Event(), []

    def work(first):
        start.wait()
        order = range(first, len(LOADS)) + range(first)
        results.append(sorted((index, use(LOADS[index])) for index in order * 3))

    threads = [threading.Thread(target=work, args=(first,)) for first in (0, 0, 2, 2, 6, 6, 8, 11)]
    map(threading.Thread.start, threads)
    start.set()
    map(threading.Thread.join, threads)
    alone = [(index, use(load)) for index, load in enumerate(LOADS)]
    assert all(answers[0] and answers[5][1] for _, answers in alone)
    assert results == [sorted(alone * 3)] * 8


def no_thread_outlives_a_call():
    for load in LOADS:
        use(load)
        assert count_of('task') == 1


def exit_with_threads_at_work():
    # What the loop names is bound here: the interpreter takes its modules apart, builtins among them, while these
    # threads still run, and a name that is no longer there raises where nothing can catch it.
    def work(load, use=use, everything=BaseException):
        try:
            while 1:
                use(load)
        except everything:
            pass

    for load in LOADS:
        thread = threading.Thread(target=work, args=(load,))
        thread.daemon = True
        thread.start()
    time.sleep(0.2)


def cycles_leave_nothing_behind():
    class MallocInfo(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in 'a b c d mapped e f in_use g h'.split()]

    mallinfo = ctypes.CDLL(None).mallinfo2
    mallinfo.restype = MallocInfo
    entries = {'Artist': 'Someone', 'XResolution': (72, 1), 'BitsPerSample': [8, 8, 'bad']}

    def cycle(count):
        for _ in range(count):
            map(use, LOADS + FAILING_LOADS)
            png = read(u'a.png')
            AlphaBlender(png, len(png), 6).BlendingAlphaMask(png, len(png), 2)
            qz.SaveImageWithExifFromBuffer(u'missing/a.jpg', entries, qz.LoadImageBufferFromString(png))
        gc.collect()
        counts = [sys.getrefcount(item) for item in [None, True, False, 0, 1, '', u'', (), entries] + entries.values()]
        return mallinfo().in_use + mallinfo().mapped, counts + [count_of('fd'), len(gc.get_objects())]

    memory_before, counts_before = cycle(20)
    memory_after, counts_after = cycle(300)
    # The smallest leak in one kind of cycle would come to 300 blocks of 32 bytes, or to 300 references. The heap
    # also moves by some kilobytes now and then as its free lists change, so a leak must show in two rounds running.
    growth = [memory_after - memory_before]
    memory_again, _ = cycle(300)
    growth.append(memory_again - memory_after)
    assert min(growth) < 9600, growth
    assert counts_after[-2] == counts_before[-2], 'descriptors'
    assert all(abs(a - b) < 30 for a, b in zip(counts_before, counts_after)), (counts_before, counts_after)


def a_library_stays_loaded_without_descriptors():
    resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
    kept = [(PyBitmap(), load) for load in LOADS * 70]
    assert all(load(bitmap) for bitmap, load in kept)


def address_space_runs_out():
    map(use, LOADS)
    with open('/proc/self/statm') as statm:
        in_use = int(statm.read().split()[0]) * resource.getpagesize()
    large_loads = [lambda b, kind=kind: b.Load(u'large.jpg', False, True, kind) for kind in (CODEC_SERVER, IJL, WIC, GDIPLUS)]
    large_loads += [lambda b: b.Load(u'large.png'), lambda b: b.Load(u'large.jpg', u'top-down-lr')]

    outcomes = set()
    for spare_megabytes in (1, 4, 8, 16, 24, 40, 120):
        resource.setrlimit(resource.RLIMIT_AS, (in_use + (spare_megabytes << 20), resource.RLIM_INFINITY))
        map(use, LOADS)
        for load in large_loads:
            outcomes.add((spare_megabytes, use(load)[3][2] is not None))
    assert {(1, False), (120, True)} <= outcomes and not {(1, True), (120, False)} & outcomes, sorted(outcomes)
    assert qz.CreateColoredImageBuffer(20000, 20000, 0, 0, 0, 0) is None


def the_disk_is_full():
    before = {name: read(name) for name in os.listdir(u'.')}
    bitmap = PyBitmap()
    assert bitmap.Load(u'a.jpg')
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))
    for target in (u'a.jpg', u'new.jpg'):
        assert not any(bitmap.Save(target, ext) for ext in ('jpg', 'png', 'bmp', 'tif'))
        assert not qz.SaveImageWithExifFromFile(u'a.jpg', target, {})
    assert {name: read(name) for name in os.listdir(u'.')} == before


class Endurance(TestCase):
    def setUp(self):
        TestCase.setUp(self)
        picture = Picture.gradient(48, 32, alpha=True)
        jpeg = encode(picture, 'JPEG')
        for name, data in [('a.jpg', jpeg), ('small.jpg', encode(Picture.gradient(24, 16), 'JPEG')),
                           ('a.png', encode(picture, 'PNG', 'RGBA')), ('a.tif', encode(picture, 'TIFF')),
                           ('a.mpo', mpo([picture, picture])), ('a.dng', make_dng()), ('junk.dng', 'II*\0junk' * 99),
                           ('cut.png', grey_png(64, 64, rows=3))]:
            self.write(name, data)
        exiftool('-overwrite_original', '-Make=Acme', '-ISO=100', '-IPTC:City=Oslo', '-XMP:Rating=3',
                 '-ThumbnailImage<=' + self.path('small.jpg'), self.path('a.jpg'))
        self.address = WebServer(self, jpeg).plain + '/plain'

    def run_scenario(self, scenario):
        code = 'import test_endurance; test_endurance.%s()' % scenario.__name__
        self.assertEqual(self.run_python(code, ADDRESS=self.address), ('', ''))

    def test_eight_threads_from_a_cold_start_agree_with_one(self):
        self.run_scenario(threads_from_a_cold_start)

    def test_no_thread_outlives_a_call(self):
        self.run_scenario(no_thread_outlives_a_call)

    def test_the_process_exits_cleanly_with_threads_at_work(self):
        for _ in range(5):
            self.run_scenario(exit_with_threads_at_work)

    @unittest.skipIf(SANITIZED, 'the sanitizers keep freed memory')
    def test_thousands_of_cycles_leave_nothing_behind(self):
        self.run_scenario(cycles_leave_nothing_behind)

    def test_a_loaded_picture_holds_no_descriptor(self):
        self.run_scenario(a_library_stays_loaded_without_descriptors)

    @unittest.skipIf(SANITIZED, 'the sanitizers need terabytes of address space')
    def test_a_tight_address_space_gives_failure_answers(self):
        self.write('large.jpg', encode(Picture.flat(2500, 2000, (50, 100, 150, 255)), 'JPEG', progressive=True))
        self.write('large.png', grey_png(2500, 2000))
        self.run_scenario(address_space_runs_out)

    def test_a_full_disk_fails_a_save_and_harms_no_file(self):
        self.run_scenario(the_disk_is_full)
