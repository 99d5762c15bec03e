"""Times the module on a 12-megapixel photo, beside Pillow and bare libjpeg-turbo, then measures large pictures that
cost far more than their files (hostile.py). Run it through scripts/bench."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

import _QZImage as qz
import hostile
from timing import median_ms

PHOTO, BARE_DECODE, CACHE = sys.argv[1].decode('utf-8'), sys.argv[2], sys.argv[3]
ENCODED = qz.LoadFileDataAsString(PHOTO)
DECODED_BYTES = 4000 * 3000 * 4


class PyBitmap(object):
    __swig_destroy__ = qz.delete_PyBitmap


qz.PyBitmap_swigregister(PyBitmap)


def checked(result):
    """A job that failed would look very fast."""
    assert result and (not isinstance(result, tuple) or all(result))
    return result


def load(path=PHOTO):
    bitmap = qz.new_PyBitmap()
    checked(qz.PyBitmap_Load(bitmap, path))
    return bitmap


def load_bytes():
    bitmap = qz.new_PyBitmap()
    checked(qz.PyBitmap_LoadFromBuffer(bitmap, ENCODED))
    return bitmap


def decoded(size=(4000, 3000), path=PHOTO):
    bitmap = load(path)
    checked(qz.PyBitmap_Resize(bitmap, *size))
    return bitmap


def nothing():
    return None


# Pillow's name for the job, ours, the target in D, the job, and what it starts from.
JOBS = [
    ('whole', '`Load`, `Decode(0, 0)`', 1.8, lambda _: qz.PyBitmap_Decode(load(), 0, 0), nothing),
    ('screen', '`Load`, `Decode(1920, 1080)`', 1.6, lambda _: qz.PyBitmap_Decode(load(), 1920, 1080), nothing),
    ('thumbs', '`Load`, `EncodeThumbs()`', 1.5, lambda _: qz.PyBitmap_EncodeThumbs(load()), nothing),
    ('thumbs from bytes', '`LoadFromBuffer`, `EncodeThumbs()`', 0.8, lambda _: qz.PyBitmap_EncodeThumbs(load_bytes()),
     nothing),
    ('thumb', '`Load`, `EncodeThumb(256, 256)`', 1.7, lambda _: qz.PyBitmap_EncodeThumb(load(), 256, 256), nothing),
    ('crop', '`Crop(1080, 1080)` of the decoded photo', 0.7, lambda b: qz.PyBitmap_Crop(b, 1080, 1080), decoded),
    ('rotate', '`Rotate(1)` of the decoded photo', 0.4, lambda b: qz.PyBitmap_Rotate(b, 1), decoded),
    ('blur', '`PerformGaussianBlur(10)` at 1920 x 1080', 0.45, lambda b: qz.PyBitmap_PerformGaussianBlur(b, 10),
     lambda: decoded((1920, 1080))),
    ('metadata', '`Load`, `GetBasicMetaData`', 0.02, lambda _: qz.PyBitmap_GetBasicMetaData(load()), nothing),
]


def print_jobs(pillow):
    d = float(subprocess.check_output([BARE_DECODE, PHOTO]))
    print 'D, the time of bare libjpeg-turbo, is %.1f ms.\n' % d
    print '| job | ms | in D | at most | Pillow |\n|---|---|---|---|---|'
    for key, name, target, job, prepare in JOBS:
        ms = median_ms(lambda argument: checked(job(argument)), prepare)
        print '| %s | %.3g | %.3g%s | %g | %.3g |' % (name, ms, ms / d, '' if ms <= target * d else ' (too slow)', target,
                                                    pillow[key] / d)


def print_threads():
    def make_thumbnails(count):
        for _ in range(count):
            checked(qz.PyBitmap_EncodeThumbs(load()))

    def share(thread_count):
        threads = [threading.Thread(target=make_thumbnails, args=(16 // thread_count,)) for _ in range(thread_count)]
        map(threading.Thread.start, threads)
        map(threading.Thread.join, threads)

    one, four = [median_ms(lambda _: share(count), runs=5) for count in (1, 4)]
    print '\nFour threads make thumbnails %.2f times as fast as one (at least 3.2).' % (one / four)


def peak_growth(turns):
    def status(field):
        with open('/proc/self/status') as lines:
            return 1024 * int(re.search(field + r':\s*(\d+)', lines.read()).group(1))

    bitmap = qz.new_PyBitmap()
    qz.PyBitmap_Rotate(bitmap, turns)  # with nothing loaded, this only stores the turn
    checked(qz.PyBitmap_Load(bitmap, PHOTO))
    with open('/proc/self/clear_refs', 'w') as control:
        control.write('5')  # resets the peak
    before = status('VmRSS')
    checked(qz.PyBitmap_Decode(bitmap, 1920, 1080))
    return float(status('VmHWM') - before) / DECODED_BYTES


def print_scaling(folder):
    print '\n| ms per megapixel | 3 MP | 12 MP | 48 MP |\n|---|---|---|---|'
    for name, job in [('`Decode(0, 0)`', lambda b: qz.PyBitmap_Decode(b, 0, 0)),
                      ('`Decode(1920, 1080)`', lambda b: qz.PyBitmap_Decode(b, 1920, 1080)),
                      ('`EncodeThumbs()`', qz.PyBitmap_EncodeThumbs),
                      ('`Rotate(1)`, with its decode', lambda b: qz.PyBitmap_Rotate(b, 1))]:
        times = [median_ms(lambda _: checked(job(load(u'%s/%d.jpg' % (folder, size)))), runs=7) / size
                 for size in (3, 12, 48)]
        print '| %s | %.2f | %.2f | %.2f |' % tuple([name] + times)


def main():
    growth = peak_growth(0), peak_growth(1)  # first, while the heap has no free memory to hide behind
    folder = tempfile.mkdtemp(prefix='qzimage-bench-')
    try:
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'pillow_jobs.py')
        print_jobs(json.loads(subprocess.check_output(['/usr/bin/python3', script, PHOTO, folder])))
        print_threads()
        print ('`Decode(1920, 1080)` raises peak memory by %.2f times the decoded picture (at most 1.4), '
               'and by %.2f times when it is turned (at most 2.3).' % growth)
        print_scaling(folder)
    finally:
        shutil.rmtree(folder)
    hostile.print_section(CACHE)


main()
