"""The benchmark's second section: the time and the peak memory of large pictures that cost far more than their files.

`print_section(cache)` makes the pictures once into a subfolder of `cache` and measures each case in fresh processes.
Run as a script, this file does the work of one such process:
    hostile.py make FOLDER          makes the pictures into FOLDER
    hostile.py measure FOLDER CASE  prints the milliseconds, the peak and the answer of one case as JSON
"""
import hashlib
import inspect
import json
import os
import re
import shutil
import subprocess
import sys
import timeit

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, os.pardir, 'tests', 'python')
GENERATOR = os.path.join(HERE, 'hostile_fixtures.py')
RUNS = 3
SLACK = 16e6  # the few MB that a goal allows beside its multiple


def screen(qz, bitmap):
    return qz.PyBitmap_Decode(bitmap, 1920, 1080)


def whole(qz, bitmap):
    return qz.PyBitmap_Decode(bitmap, 0, 0)


def thumbs(qz, bitmap):
    return qz.PyBitmap_EncodeThumbs(bitmap)


# The picture, its file and size, the call, what the call does, and the goal: the most that the peak may be in
# W x H x 4 (plus a few MB), None where no goal is set, or FAILS for a call that must fail.
FAILS = 'fails'
CASES = [
    ('deflate TIFF with alpha, one strip', 'alpha.tif', (9000, 9000), '`Decode(1920, 1080)`', screen, 1.25),
    ('deflate TIFF with alpha, one strip', 'alpha.tif', (9000, 9000), '`EncodeThumbs()`', thumbs, 1.25),
    ('deflate RGB TIFF, one strip', 'rgb.tif', (9000, 9000), '`Decode(1920, 1080)`', screen, 1.25),
    ('deflate RGB TIFF, one strip', 'rgb.tif', (9000, 9000), '`EncodeThumbs()`', thumbs, 1.25),
    ('PNG with alpha', 'alpha.png', (9000, 9000), '`EncodeThumbs()`', thumbs, 1.25),
    ('RGB PNG', 'rgb.png', (9000, 9000), '`EncodeThumbs()`', thumbs, 1.25),
    ('JPEG in 301 progressive scans', 'progressive.jpg', (12000, 12000), '`Decode(1920, 1080)`', screen, FAILS),
    ('camera RAW (DNG)', 'camera.dng', (3000, 2000), '`Decode(0, 0)`', whole, None),
]


def make(folder):
    sys.path.insert(0, TESTS)
    from dng import make_dng

    with open(os.path.join(folder, 'camera.dng'), 'wb') as stream:
        stream.write(make_dng(3000, 2000))
    subprocess.check_call(['/usr/bin/python3', GENERATOR, folder])


def fixtures(cache):
    """The folder of the pictures, made when the code that makes them has changed since the last time."""
    digest = hashlib.sha1(inspect.getsource(make))
    for path in GENERATOR, os.path.join(TESTS, 'dng.py'):
        with open(path, 'rb') as stream:
            digest.update(stream.read())
    folder = os.path.join(cache, digest.hexdigest()[:12])
    if not os.path.isdir(folder):
        for stale in os.listdir(cache) if os.path.isdir(cache) else []:
            shutil.rmtree(os.path.join(cache, stale))
        sys.stderr.write('Making the large pictures of the benchmark once, into %s\n' % folder)
        os.makedirs(folder + '.new')
        subprocess.check_call([sys.executable, os.path.abspath(__file__), 'make', folder + '.new'])
        os.rename(folder + '.new', folder)
    return folder


def measure(folder, case):
    """Runs one case in this process, which has done nothing else, from before `Load` to the end of the call."""
    import _QZImage as qz

    class PyBitmap(object):
        __swig_destroy__ = qz.delete_PyBitmap

    qz.PyBitmap_swigregister(PyBitmap)

    def status(field):
        with open('/proc/self/status') as lines:
            return 1024 * int(re.search(field + r':\s*(\d+)', lines.read()).group(1))

    _, name, _, _, job, _ = CASES[case]
    path = os.path.join(folder, name).decode('utf-8')
    with open('/proc/self/clear_refs', 'w') as control:
        control.write('5')  # resets the peak
    before = status('VmRSS')
    start = timeit.default_timer()
    bitmap = qz.new_PyBitmap()
    result = qz.PyBitmap_Load(bitmap, path) and job(qz, bitmap)
    seconds = timeit.default_timer() - start
    answered = bool(result) and all(result)
    return {'ms': 1000 * seconds, 'peak': status('VmHWM') - before, 'answered': answered}


def print_section(cache):
    folder = fixtures(cache)
    print ('\nLarge pictures of smooth gradients, each call in a fresh process from before `Load` to its end; the '
           'median of %d processes. The peak is what the call adds to VmHWM, also in W x H x 4, the picture at 32 '
           'bits. Where a format decodes row by row, the goal is at most 1.25 of that, plus a few MB; the JPEG is '
           'over the scan limit and must fail, in milliseconds.\n' % RUNS)
    print '| picture | call | answers | ms | peak MB | in W x H x 4 | goal |\n|---|---|---|---|---|---|---|'
    for case, (picture, _, (width, height), call, _, goal) in enumerate(CASES):
        runs = [json.loads(subprocess.check_output([sys.executable, os.path.abspath(__file__), 'measure', folder,
                                                    str(case)])) for _ in range(RUNS)]
        ms, peak = [sorted(run[key] for run in runs)[RUNS // 2] for key in ('ms', 'peak')]
        answered = set(run['answered'] for run in runs)
        if goal == FAILS:
            answer = 'fails' if answered == {False} else 'pixels (should fail)'
        else:
            assert answered == {True}, 'a call that failed would look cheap'
            answer = 'pixels' if call.startswith('`Decode') else 'thumbnails'
        size = width * height * 4
        over = ' (too much)' if goal not in (None, FAILS) and peak > goal * size + SLACK else ''
        print '| %s, %d x %d | %s | %s | %.*f | %.0f | %.2f%s | %s |' % (
            picture, width, height, call, answer, ms < 10, ms, peak / 1e6, float(peak) / size, over,
            '' if goal is None else goal)


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    else:
        print json.dumps(measure(sys.argv[2], int(sys.argv[3])))
