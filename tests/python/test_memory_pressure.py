"""The module as a host short of memory or of threads meets it: every call answers or fails, and never ends the process.

Each case runs in interpreters of its own, under libqzfaults.so (tests/faults), which fails allocations from a given one
on and thread starts on demand, and names the modules of a thread that dies. A warm process has made the call before
and is armed just around it; a cold one is armed from its environment, at the same allocation of the call, which is
its first: it loads the codec server, and later calls must live with what that left. The sanitizers own malloc and
reserve terabytes of address space, so under them these tests are skipped.
"""
import collections
import ctypes
import hashlib
import multiprocessing.pool
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

from dng import BYTE, LONG, SHORT, directory, make_dng, make_kodak_dc20
from fixtures import jps, mpo, tiff
from support import DIST, SANITIZED, TESTS, Picture, encode, pillow
from test_small_stacks import planes

FAULTS = os.environ.get('QZ_FAULTS_LIBRARY', '')
CODEC_CASES = os.path.join(TESTS, '..', 'fuzz', 'cases', 'codec')
PARALLEL = max(2, min(8, multiprocessing.cpu_count() // 2))

# The modules whose frames a death passes through on its way from the code that caused it.
PASSED_THROUGH = ('libc.so', 'ld-linux', 'libstdc++', 'libgcc_s', 'libgomp', 'libqzfaults')

# Allocation failures from the k-th on: every k up to this, then a spread to the end of the call. The warm processes
# take the ks in this many interleaved series, whatever the machine, as a failure can leave a library in a state that
# matters to the next.
EVERY_UP_TO, SPREAD, SERIES = 60, 40, 8
# A road may die only inside a picture library itself (LibRaw, and libtiff's directory reader), and where every k is
# tried, warm and cold together, no more often than the module did before LibRaw ran on a thread of its own: the build
# of that time, measured over these very cases. The spread depends on how many allocations a build's call makes, so
# its deaths are not counted.
LIBRARY_DEATHS = {'dcraw': 3, 'dng': 3, 'tiff rows': 2}

# What the module's log says, once for each library, of a library of Common whose load left the loader unable to load
# it soundly again: the roads that need it fail from then on.
GIVEN_UP = 'ran out of memory as it loaded, and stays unloaded in this process'
# The libraries of Common, by file name.
COMMON = ('ijl20.so', 'QZ3DPhoto.so', 'QZImageCodec.so', 'QZImageRetouch.so')
RTLD_NOW, RTLD_NOLOAD = 2, 4

MB = 1 << 20
LIMITS = range(20 * MB, 400 * MB + 1, 12 * MB)


def jpeg_tiff(width, height, rows):
    """A TIFF of one JPEG strip for a picture of width x height, whose JPEG holds only the first `rows` rows."""
    jpeg = pillow('Image.merge("RGB", [Image.linear_gradient("L").resize((%d, %d)), Image.radial_gradient("L")'
                  '.resize((%d, %d)), Image.effect_noise((%d, %d), 40)]).save(out, "JPEG", quality=90)'
                  % ((width, rows) * 3))
    body = jpeg + '\0' * (len(jpeg) % 2)
    fields = {256: (LONG, [width]), 257: (LONG, [height]), 258: (SHORT, [8, 8, 8]), 259: (SHORT, [7]),
              262: (SHORT, [6]), 273: (LONG, [8]), 277: (SHORT, [3]), 278: (LONG, [height]),
              279: (LONG, [len(jpeg)]), 530: (SHORT, [2, 2])}
    return struct.pack('<2sHI', 'II', 42, 8 + len(body)) + body + directory(fields, 8 + len(body))


def codec_case(name):
    with open(os.path.join(CODEC_CASES, name), 'rb') as stream:
        return stream.read()


# Allocation failures: what each road's call does, in a child.

def digest(value):
    """The value with each long string in it replaced by its hash."""
    if isinstance(value, str) and len(value) > 64:
        return 'sha1:' + hashlib.sha1(value).hexdigest()
    if isinstance(value, (tuple, list)):
        return tuple(map(digest, value))
    if isinstance(value, dict):
        return tuple(sorted((key, digest(item)) for key, item in value.items()))
    return value


class Road(object):
    """A call of the module whose allocations fail: `prepare` is not armed, `call` is; `failed` tells a failure
    answer; `answer` makes what the call answered comparable, once memory is back."""

    def __init__(self, qz, folder):
        self.qz, self.folder = qz, folder

    def prepare(self):
        self.bitmap = self.qz.new_PyBitmap()

    def answer(self, result):
        self.qz.delete_PyBitmap(self.bitmap)
        return digest(result)

    @staticmethod
    def agrees(answer, expected):
        """Whether an answer that is no failure is what the call answers when memory is plentiful."""
        return answer == expected


class LoadAndDecode(Road):
    def __init__(self, qz, folder, name, load='PyBitmap_Load'):
        Road.__init__(self, qz, folder)
        self.path, self.load = os.path.join(folder, name), getattr(qz, load)

    def call(self):
        return self.load(self.bitmap, self.path) and self.qz.PyBitmap_Decode(self.bitmap, 0, 0)

    @staticmethod
    def failed(result):
        return result in (0, (0, 0, None))


class LoadAndRead(LoadAndDecode):
    """Load, then another call than Decode: `read` names it."""

    def __init__(self, qz, folder, name, read):
        LoadAndDecode.__init__(self, qz, folder, name)
        self.read = getattr(qz, read)

    def call(self):
        return self.load(self.bitmap, self.path) and self.read(self.bitmap)

    @staticmethod
    def failed(result):
        return result in (0, None, (None, None, None))


class LoadAndThumbnail(LoadAndRead):
    """Load and EncodeThumbs(), whose failure answer for a single thumbnail is None."""

    def __init__(self, qz, folder, name):
        LoadAndRead.__init__(self, qz, folder, name, 'PyBitmap_EncodeThumbs')

    @staticmethod
    def agrees(answer, expected):
        return len(answer) == len(expected) and all(mine in (None, theirs) for mine, theirs in zip(answer, expected))


class SaveJpeg(Road):
    def prepare(self):
        Road.prepare(self)
        # A folder of the process's own, in which a save that fails leaves nothing.
        self.saves = os.path.join(self.folder, u'saves-%d' % os.getpid())
        if not os.path.isdir(self.saves):
            os.mkdir(self.saves)
        self.target = os.path.join(self.saves, u'saved.jpg')
        picture = Picture.gradient(96, 64)
        assert self.qz.PyBitmap_LoadFromARGBPixelBuffer(self.bitmap, *picture)

    def call(self):
        return self.qz.PyBitmap_Save(self.bitmap, self.target, 'jpg')

    def answer(self, result):
        saved = None
        if os.path.exists(self.target):
            with open(self.target, 'rb') as stream:
                saved = stream.read()
            os.remove(self.target)
        left = sorted(os.listdir(self.saves))
        for name in left:
            os.remove(os.path.join(self.saves, name))
        return Road.answer(self, (result, saved, left))

    @staticmethod
    def failed(answer):
        return answer[0] == 0 and answer[1] is None and not answer[2]


# name: (class, arguments after the module and the folder)
ROADS = {
    'dng': (LoadAndDecode, [u'a.dng']),
    'dcraw': (LoadAndDecode, [u'a.dng', 'PyBitmap_LoadImageByDCRaw']),
    'dng metadata': (LoadAndRead, [u'a.dng', 'PyBitmap_GetMetaData']),
    'dng thumbnails': (LoadAndThumbnail, [u'a.dng']),
    'tiff rows': (LoadAndDecode, [u'rows.tif']),
    'tiff damaged rows': (LoadAndDecode, [u'damaged-rows.tif']),
    'png': (LoadAndDecode, [u'a.png']),
    'jpeg save': (SaveJpeg, []),
}
# Roads whose first call is what matters: they go through the codec server as 'dng' does, so they are not run warm.
COLD_ONLY = ('dng metadata', 'dng thumbnails')
# What every cold process decodes after its call, once memory is back: the platform's own JPEG reader must still work,
# and a damaged DNG, whose failure inside the codec server must still come back to it, must still fail.
AFTERWARDS = [(LoadAndDecode, [u'a.jpg']), (LoadAndDecode, [u'damaged.dng'])]


def road_files():
    """{file name: bytes} of the pictures that the roads read."""
    return {
        'a.dng': make_dng(),
        # One deflate strip of 4.5 MB, over the size from which strips are read row by row.
        'rows.tif': tiff(1500, 1000, planes(1500, 1000)),
        # A JPEG strip of 6 MB that holds 900 of its 1000 rows: the rest are black.
        'damaged-rows.tif': jpeg_tiff(2000, 1000, 900),
        'a.png': encode(Picture.gradient(96, 64, alpha=True), 'PNG', 'RGBA'),
        'a.jpg': encode(Picture.gradient(96, 64), 'JPEG'),
        'damaged.dng': make_dng()[:3000],
    }


def child(mode, road_name, folder, ks=''):
    """Runs in a child under the preload library, and writes what it found to standard output: `answer`, `threads`
    (where no thread can start), `count` (the allocations of a warm call), `cold` (allocations failing from where the
    environment says) and `later` (what the road and the JPEG answer after that) or, for each of the `ks`, `start k`
    before the call and `k` after it.
    """
    library = ctypes.CDLL(None)
    arm, disarm, count = library.qzfaults_arm, library.qzfaults_disarm, library.qzfaults_count
    arm.argtypes, arm.restype = [ctypes.c_long, ctypes.c_long, ctypes.c_int], None
    disarm.argtypes, disarm.restype = [], None
    count.argtypes, count.restype = [], ctypes.c_long
    ranges = (ctypes.c_long * 2 * 16)()
    library.qzfaults_loads.argtypes, library.qzfaults_loads.restype = [ctypes.c_void_p, ctypes.c_int], ctypes.c_int

    def loads(after):
        """'first-last,...': the allocations of each library load since `after`, in the count of this process."""
        count = library.qzfaults_loads(ranges, len(ranges))
        return ','.join('%d-%d' % (ranges[i][0] + 1, ranges[i][1]) for i in range(min(count, len(ranges)))
                        if ranges[i][0] >= after) or '-'
    # A thread makes its share of the C++ library's exception state at its first exception, and glibc ends the
    # process when it cannot: these children stand for a host whose thread has thrown before, and each thread that
    # the module starts meets that on its own.
    ctypes.CDLL('libstdc++.so.6').__cxa_get_globals()
    import _QZImage as qz
    kind, arguments = ROADS[road_name]
    road = kind(qz, unicode(folder), *arguments)

    def attempt():
        try:
            result = road.call()
        except MemoryError:
            return 'memory', None
        return 'done', result

    def plainly(road=road):
        road.prepare()
        return road.answer(road.call())

    def afterwards():
        return ' '.join(repr(plainly(kind(qz, unicode(folder), *arguments))).replace(' ', '')
                        for kind, arguments in AFTERWARDS)

    def report(*words):
        sys.stdout.write(' '.join(map(str, words)) + '\n')
        sys.stdout.flush()

    def a_retry_loads():
        """Whether no library of Common is loaded, whole or in part, and a new load of each succeeds, in a fork: then
        a failed load left nothing, and the module's next call must load what it needs."""
        library.dlopen.argtypes, library.dlopen.restype = [ctypes.c_char_p, ctypes.c_int], ctypes.c_void_p
        library.dlclose.argtypes = [ctypes.c_void_p]
        paths = [os.path.join(os.path.dirname(qz.__file__), 'Common', name) for name in COMMON]
        there = [handle for handle in (library.dlopen(path, RTLD_NOW | RTLD_NOLOAD) for path in paths) if handle]
        for handle in there:
            library.dlclose(handle)
        if there:
            return False
        pid = os.fork()
        if pid == 0:
            os._exit(0 if all(library.dlopen(path, RTLD_NOW) for path in paths) else 1)
        return os.waitpid(pid, 0)[1] == 0

    if mode == 'cold':
        # The allocation from which the environment arms this process is counted from its start; here the probe that
        # found where the call begins, and the call, take the same steps before it.
        road.prepare()
        before = count()
        outcome, result = attempt()
        disarm()
        calls = count() - before
        answer = None if outcome == 'memory' else road.answer(result)
        if outcome == 'done':
            outcome = 'failed' if road.failed(answer) else 'answered'
        report('cold', before, calls, loads(before), outcome, repr(answer).replace(' ', ''))
        report('retry', a_retry_loads())
        report('later', repr(plainly()).replace(' ', ''), afterwards())
        return
    if mode == 'afterwards':
        report('afterwards', afterwards())
        return
    first = plainly()
    if mode == 'answer':
        report('answer', repr(first).replace(' ', ''))
        return
    if mode == 'threads':
        road.prepare()
        arm(0, 0, 1)
        result = road.call()
        disarm()
        report('threads', repr(road.answer(result)).replace(' ', ''))
        return
    if mode == 'count':
        road.prepare()
        arm(0, 0, 0)
        result = road.call()
        calls = count()
        disarm()
        road.answer(result)
        report('count', calls)
        return
    for k in map(int, ks.split(',')):
        report('start', k)
        road.prepare()
        arm(k, 0, 0)
        outcome, result = attempt()
        disarm()
        answer = None if outcome == 'memory' else road.answer(result)
        if outcome == 'done':
            outcome = 'failed' if road.failed(answer) else 'answered'
        report('k', k, outcome, repr(answer).replace(' ', ''), repr(plainly()).replace(' ', ''))


LIBRARY, CALLERS_THREAD_DATA, ELSEWHERE = 'inside a picture library', "of the caller's thread-local data", 'elsewhere'


def death_of(returncode, err):
    """None for a process that ended as it should, else (where, description)."""
    if returncode == 0:
        return None
    lines = [line for line in err.splitlines() if line.startswith('qzfaults: signal ')]
    if lines:
        modules = lines[-1].split(' in', 1)[1].split()
        culprit = next((name for name in modules if not name.startswith(PASSED_THROUGH)), '?')
        return LIBRARY if culprit.startswith(('libraw', 'libtiff')) else ELSEWHERE, lines[-1]
    if returncode == 127 and 'cannot allocate memory for thread-local data' in err:
        # glibc makes a thread's share of a loaded library's thread-local data at its first use, and ends the process
        # when it cannot. On a thread that the module started, that is the module's doing.
        if 'qzfaults: an allocation fails on a started thread' in err:
            return ELSEWHERE, 'a started thread could not have its thread-local data'
        return CALLERS_THREAD_DATA, "the caller's thread could not have a library's thread-local data"
    return ELSEWHERE, 'ended with %d: %s' % (returncode, err[-300:])


class Child(object):
    """Runs `child` in a new interpreter."""

    def __init__(self, folder):
        self.folder = folder

    def run(self, mode, road, ks='', **environment):
        code = 'import test_memory_pressure as t, sys; t.child(*sys.argv[1:])'
        env = dict(os.environ, LD_PRELOAD=FAULTS, PYTHONPATH=':'.join([os.environ.get('PYTHONPATH', DIST), TESTS]),
                   PYTHONDONTWRITEBYTECODE='1', **environment)
        env.pop('QZ_FAULTS_LIBRARY', None)
        process = subprocess.Popen([sys.executable, '-c', code, mode, road, self.folder, ks], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env, cwd=self.folder)
        out, err = process.communicate()
        return out.splitlines(), process.returncode, err


def k_values(calls):
    """Every k up to EVERY_UP_TO, then SPREAD of them to the call's last allocation."""
    spread = range(EVERY_UP_TO + 1, calls + 1)
    step = max(1, len(spread) // SPREAD)
    return sorted(set(range(1, min(calls, EVERY_UP_TO) + 1) + spread[::step] + spread[-1:]))


@unittest.skipIf(SANITIZED, 'the sanitizers own malloc, and reserve more address space than any limit here')
class InChildren(unittest.TestCase):
    """Runs children in parallel over the pictures that `files` makes, in a folder of their own."""
    longMessage = True

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='qzimage-')
        cls.pool = multiprocessing.pool.ThreadPool(PARALLEL)
        files = cls.files()
        for name, data in files.items():
            with open(os.path.join(cls.folder, name), 'wb') as stream:
                stream.write(data)
        cls.names = sorted(files)

    @classmethod
    def tearDownClass(cls):
        cls.pool.terminate()
        shutil.rmtree(cls.folder)


class AllocationFailures(InChildren):
    files = staticmethod(road_files)

    @classmethod
    def setUpClass(cls):
        super(AllocationFailures, cls).setUpClass()
        cls.child = Child(cls.folder)
        # The cold processes log errors, among them the line that says that a library is given up.
        cls.registry = os.path.join(cls.folder, 'registry')
        os.mkdir(cls.registry)
        with open(os.path.join(DIST, 'machine.ini')) as shipped, \
                open(os.path.join(cls.registry, 'machine.ini'), 'w') as registry:
            registry.write(shipped.read().replace('log=0', 'log=3'))
        # The first process writes the user settings, which each later one reads.
        cls.afterwards = cls.run_child('afterwards', 'png', QZIMAGE_REGISTRY=cls.registry)
        jpeg, damaged = map(eval, cls.afterwards.split(' '))
        assert not LoadAndDecode.failed(jpeg) and LoadAndDecode.failed(damaged), cls.afterwards
        cls.expected = {}
        for road in ROADS:
            cls.expected[road] = cls.run_child('answer', road)
            # Each call succeeds when memory is plentiful, so that its failures mean something.
            assert not ROADS[road][0].failed(eval(cls.expected[road])), road

    @classmethod
    def run_child(cls, *arguments, **environment):
        """The line that the child wrote under the name of its mode, without the name."""
        out, returncode, err = cls.child.run(*arguments, **environment)
        lines = dict(line.split(' ', 1) for line in out)
        assert returncode == 0 and arguments[0] in lines, (arguments, environment, err[-2000:])
        return lines[arguments[0]]

    def warm(self, road, ks):
        """({k: (outcome, answer, answer after)}, [(k, death)]) over warm processes, each taking the ks after the
        last one's death."""
        results, deaths = {}, []
        while ks:
            out, returncode, err = self.child.run('warm', road, ','.join(map(str, ks)))
            started = None
            for line in out:
                words = line.split(' ')
                if words[0] == 'start':
                    started = int(words[1])
                elif words[0] == 'k':
                    results[int(words[1])] = tuple(words[2:])
            death = death_of(returncode, err)
            if death is None:
                break
            if started is None or started in results:
                deaths.append((None, (ELSEWHERE, 'died outside the call: ' + err[-1000:])))
                break
            deaths.append((started, death))
            ks = ks[ks.index(started) + 1:]
        return results, deaths

    def cold(self, road, start, k):
        """(k, (where the call began, outcome, answer, whether a new load of each library of Common succeeds after it,
        the road's answer after, the JPEG's, the log's lines on the libraries given up) or None, death or None); a
        death after the call is one of a later call."""
        out, returncode, err = self.child.run('cold', road, QZ_FAULTS_ALLOC_FROM='%012d' % (start + k),
                                              QZIMAGE_REGISTRY=self.registry)
        lines = dict(line.split(' ', 1) for line in out)
        death = death_of(returncode, err)
        if death and 'cold' in lines:
            return k, None, (ELSEWHERE, 'in a later call: ' + death[1])
        if death:
            return k, None, death
        before, _, _, outcome, answer = lines['cold'].split(' ')
        after, afterwards = lines['later'].split(' ', 1)
        given_up = [line for line in err.splitlines() if GIVEN_UP in line]
        return k, (int(before), outcome, answer, lines['retry'] == 'True', after, afterwards, given_up), None

    def failures(self, road):
        """What goes wrong when allocations fail from each k on: [problem], {k: death}."""
        expected, problems, deaths = self.expected[road], [], {}

        def check(name, k, outcome, answer, after):
            if outcome == 'answered' and not ROADS[road][0].agrees(eval(answer), eval(expected)):
                problems.append('%s, allocations failing from %d: answered %s' % (name, k, answer))
            if after != expected:
                problems.append('%s, after allocations failed from %d: %s' % (name, k, after))

        def check_cold(name, k, outcome, answer, retry, after, afterwards, given_up):
            # A library given up is said so once; the roads that need it fail from then on, and the others go on. One
            # that a new load would load soundly is not given up.
            failing = given_up and ROADS[road][0].failed(eval(after))
            check(name, k, outcome, answer, expected if failing and not retry else after)
            if retry and given_up:
                problems.append('%s, after allocations failed from %d, where each library of Common loads anew: %s' % (
                    name, k, given_up))
            if afterwards != self.afterwards:
                problems.append('%s, after allocations failed from %d: the JPEG and the damaged DNG gave %s' % (
                    name, k, afterwards))
            if len(set(given_up)) != len(given_up):
                problems.append('%s, after allocations failed from %d: said more than once %s' % (name, k, given_up))

        if road not in COLD_ONLY:
            warm_ks = k_values(int(self.run_child('count', road)))
            chunks = [chunk for chunk in (warm_ks[i::SERIES] for i in range(SERIES)) if chunk]
            for results, chunk_deaths in self.pool.map(lambda ks: self.warm(road, ks), chunks):
                deaths.update((('warm', k), death) for k, death in chunk_deaths)
                for k, result in results.items():
                    check('%s, warm' % road, k, *result)

        # Where the call begins in a cold process, counted from its start, how many allocations it makes there, and
        # which of them the libraries that it loads make. A cold call takes every k inside each library load too: a
        # load that runs out of memory may leave the process's loader unable to load that library soundly again.
        probe = self.run_child('cold', road, QZ_FAULTS_ALLOC_FROM='9' * 12, QZIMAGE_REGISTRY=self.registry).split(' ')
        start, calls, ks = int(probe[0]), int(probe[1]), k_values(int(probe[1]))
        in_loads = set()
        for load in probe[2].split(','):
            if load != '-':
                first, last = map(int, load.split('-'))
                in_loads.update(range(max(1, first - start), min(calls, last - start) + 1))
        ks = sorted(set(ks) | in_loads)
        recovered = []
        for k, result, death in self.pool.map(lambda k: self.cold(road, start, k), ks):
            if death:
                deaths[('cold', k)] = death
            elif result[0] != start:
                problems.append('%s, cold: the call began at allocation %d, not %d' % (road, result[0], start))
            else:
                check_cold('%s, cold' % road, k, *result[1:])
                if result[3] and k in in_loads:
                    recovered.append(k)
        sys.stderr.write('%s: cold ks in a library load after which each loads anew: %s\n' % (road, recovered))
        return problems, deaths

    def test_every_road_fails_or_answers_wherever_memory_runs_out(self):
        problems = []
        for road in sorted(ROADS):
            road_problems, deaths = self.failures(road)
            problems += road_problems
            inside = sorted(key for key, (where, _) in deaths.items() if where == LIBRARY and key[1] <= EVERY_UP_TO)
            for (mode, k), (where, line) in sorted(deaths.items()):
                # A cold process may meet a library's first use on its thread; a warm one has been there before.
                if where == ELSEWHERE or (where == CALLERS_THREAD_DATA and mode == 'warm'):
                    problems.append('%s, %s, allocations failing from %s: died %s: %s' % (road, mode, k, where, line))
            if len(inside) > LIBRARY_DEATHS.get(road, 0):
                problems.append('%s: %d deaths inside a picture library from k = 1 to %d, at %s; at most %d' % (
                    road, len(inside), EVERY_UP_TO, inside, LIBRARY_DEATHS.get(road, 0)))
            sys.stderr.write('%s: deaths %s\n' % (road, sorted((key, where) for key, (where, _) in deaths.items())))
        self.assertFalse(problems, '\n'.join(problems))

    def test_every_road_gives_its_answer_without_threads(self):
        cases = [(road, mode) for road in sorted(ROADS) for mode in ('threads', 'answer')]
        answers = self.pool.map(lambda (road, mode): self.child.run(mode, road, **(
            {'QZ_FAULTS_THREADS': '1'} if mode == 'answer' else {})), cases)
        problems = []
        for (road, mode), (out, returncode, err) in zip(cases, answers):
            where = '%s, %s' % (road, 'armed' if mode == 'threads' else 'from the start')
            if returncode != 0:
                problems.append('%s: died: %s' % (where, death_of(returncode, err)[1]))
            elif out[-1].split(' ', 1)[1] != self.expected[road]:
                problems.append('%s: answered %s' % (where, out[-1].split(' ', 1)[1]))
        self.assertFalse(problems, '\n'.join(problems))


# The XMP toolkit after its start ran out of memory: a process reads a JPEG's XMP packet, the first XMP of the process,
# with allocations failing from the k-th on, and then the metadata of a DNG whose first directory holds XMP, which Exiv2
# reads with the toolkit.

XMP_PACKET = ("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
              "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
              "xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Rating>3</xmp:Rating></rdf:Description></rdf:RDF>"
              "</x:xmpmeta><?xpacket end='w'?>")


def xmp_pictures():
    jpeg = encode(Picture.gradient(32, 24), 'JPEG')
    segment = 'http://ns.adobe.com/xap/1.0/\0' + XMP_PACKET
    return {
        'xmp.jpg': jpeg[:2] + struct.pack('>HH', 0xFFE1, len(segment) + 2) + segment + jpeg[2:],
        'xmp.dng': make_dng(fields={700: (BYTE, XMP_PACKET)}),
        'plain.dng': make_dng(),
    }


def xmp_after_a_failed_start(folder):
    """Runs under the preload library. Reads a DNG without XMP, which loads the codec server and its libraries and
    leaves the toolkit alone, then forks a child for each allocation k of the JPEG's read, 32 at a time. Each child
    tells "read" once its first read has come back, then "with XMP" or "without XMP" of the DNG's metadata, and ends
    itself by an alarm if it hangs. Writes repr([(k, what the child told, its exit status)])."""
    library = ctypes.CDLL(None)
    arm, disarm, count = library.qzfaults_arm, library.qzfaults_disarm, library.qzfaults_count
    arm.argtypes, arm.restype = [ctypes.c_long, ctypes.c_long, ctypes.c_int], None
    count.restype = ctypes.c_long
    ctypes.CDLL('libstdc++.so.6').__cxa_get_globals()
    import _QZImage as qz
    jpeg, dng, plain = [os.path.join(unicode(folder), name) for name in (u'xmp.jpg', u'xmp.dng', u'plain.dng')]

    def metadata(path):
        photo = qz.new_PyBitmap()
        try:
            return qz.PyBitmap_Load(photo, path) == 1 and qz.PyBitmap_GetMetaData(photo)
        except MemoryError:
            return None
        finally:
            qz.delete_PyBitmap(photo)

    def fork(work, k):
        reading, writing = os.pipe()
        pid = os.fork()
        if pid == 0:
            signal.alarm(2)
            os.close(reading)
            work(k, lambda text: os.write(writing, text + ','))
            os._exit(0)
        os.close(writing)
        return k, pid, reading

    def told(k, pid, reading):
        text = ''.join(iter(lambda: os.read(reading, 1 << 16), ''))
        os.close(reading)
        return k, text, os.waitpid(pid, 0)[1]

    def first_read(k, tell):
        arm(k, 0, 0)
        metadata(jpeg)
        if not k:
            tell(str(count()))
        disarm()
        tell('read')
        found = metadata(dng) or {}
        tell('with XMP' if found.get('XmpRating') == u'3' else 'without XMP' if found else 'failed')

    assert metadata(plain)
    calls = int(told(*fork(first_read, 0))[1].split(',')[0])
    results, children = [], collections.deque()
    for k in range(1, calls + 1):
        children.append(fork(first_read, k))
        if len(children) == 32:
            results.append(told(*children.popleft()))
    results += [told(*child) for child in children]
    sys.stdout.write(repr(results) + '\n')


@unittest.skipIf(SANITIZED, 'the sanitizers own malloc')
class XmpToolkitShortOfMemory(unittest.TestCase):
    longMessage = True

    def test_a_dng_with_xmp_is_read_without_it_once_the_start_of_the_toolkit_has_failed(self):
        folder = tempfile.mkdtemp(prefix='qzimage-')
        self.addCleanup(shutil.rmtree, folder)
        for name, data in xmp_pictures().items():
            with open(os.path.join(folder, name), 'wb') as stream:
                stream.write(data)
        env = dict(os.environ, LD_PRELOAD=FAULTS, PYTHONPATH=':'.join([os.environ.get('PYTHONPATH', DIST), TESTS]),
                   PYTHONDONTWRITEBYTECODE='1')
        process = subprocess.Popen([sys.executable, '-c', 'import test_memory_pressure as t, sys; '
                                    't.xmp_after_a_failed_start(sys.argv[1])', folder], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env, cwd=folder)
        out, err = process.communicate()
        self.assertEqual(process.returncode, 0, err[-2000:])
        results = eval(out.splitlines()[-1])
        # A first read that runs out of memory may wait for ever inside the toolkit, as a host's thread would: what is
        # asked is that the process goes on once it has come back, with the DNG's XMP where the toolkit started.
        deaths = [(k, text, status) for k, text, status in results
                  if os.WIFSIGNALED(status) and os.WTERMSIG(status) != signal.SIGALRM]
        after = collections.Counter((text[len('read,'):], status) for _, text, status in results
                                    if text.startswith('read,'))
        self.assertEqual(deaths, [], sorted(set(line[:300] for line in err.splitlines() if 'qzfaults: signal' in line)))
        self.assertEqual(sorted(after), [('with XMP,', 0), ('without XMP,', 0)], after)


# Address-space limits: each picture is loaded, decoded and thumbnailed in a child that sets its limit before it imports
# the module.

LIMITED = r"""if 1:
    import hashlib, resource, sys
    limit, path, load, arguments = int(sys.argv[1]), sys.argv[2].decode('utf-8'), sys.argv[3], eval(sys.argv[4])
    if limit:
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    def digest(value):
        if isinstance(value, str) and len(value) > 64:
            return 'sha1:' + hashlib.sha1(value).hexdigest()
        return tuple(map(digest, value)) if isinstance(value, (tuple, list)) else value

    def answer(call):
        bitmap = qz.new_PyBitmap()
        try:
            return digest(getattr(qz, load)(bitmap, path, *arguments) and call(bitmap))
        except MemoryError:
            return 'MemoryError'
        finally:
            qz.delete_PyBitmap(bitmap)

    try:
        import _QZImage as qz
    except (ImportError, MemoryError):
        sys.stdout.write('None\n')
    else:
        answers = answer(lambda bitmap: qz.PyBitmap_Decode(bitmap, 0, 0)), answer(qz.PyBitmap_EncodeThumbs)
        sys.stdout.write(repr(answers) + '\n')
"""

# What Load and Decode(0, 0), and Load and EncodeThumbs(), answer where they fail.
FAILED = ((0, (0, 0, None), 'MemoryError'), (0, (None, None, None), 'MemoryError'))

# A JPEG strip of 4000 x 3000 pixels that holds 2700 of its rows, and its sound twin: the strip is most of what the
# process holds.
DAMAGED_SIZE = 4000, 3000


def limited_pictures():
    """{file name: bytes} of a picture of each format that the module reads."""
    small, alpha = Picture.gradient(64, 48), Picture.gradient(64, 48, alpha=True)
    photo = Picture.gradient(400, 300)
    width, height = DAMAGED_SIZE
    return {
        'baseline.jpg': encode(photo, 'JPEG'),
        'progressive.jpg': encode(photo, 'JPEG', progressive=True),
        'rgb.png': encode(photo, 'PNG'),
        'alpha.png': encode(alpha, 'PNG', 'RGBA'),
        'a.bmp': encode(small, 'BMP'),
        'a.gif': encode(small, 'GIF'),
        'a.ico': encode(alpha, 'ICO', 'RGBA', sizes=[(32, 32)]),
        'a.webp': encode(alpha, 'WEBP', 'RGBA'),
        'strips.tif': tiff(64, 48, planes(64, 48), rows_per_strip=8),
        'rows.tif': tiff(1500, 1000, planes(1500, 1000)),
        'planar.tif': tiff(1500, 1000, planes(1500, 1000), planar=True, rows_per_strip=100),
        'a.dng': make_dng(),
        'by-dcraw.dng': make_dng(),
        # Camera RAW files that are no DNG.
        'tiny.orf': codec_case('tiny.orf'),
        'dc20.kdc': make_kodak_dc20(),
        'a.mpo': mpo([small, Picture.flat(64, 48, (0, 0, 255, 255))]),
        'a.jps': jps(encode(Picture.gradient(66, 24), 'JPEG')),
        'damaged.tif': jpeg_tiff(width, height, height * 9 // 10),
        'sound.tif': jpeg_tiff(width, height, height),
    }


class AddressSpaceLimits(InChildren):
    files = staticmethod(limited_pictures)

    def limited(self, (name, limit)):
        """(name, limit, answers or None, death or None)."""
        env = dict(os.environ, LD_PRELOAD=FAULTS)
        env.pop('QZ_FAULTS_LIBRARY', None)
        # Only the Imaging Component reads WebP, and it comes first without metadata.
        arguments = (False, False) if name.endswith('.webp') else ()
        load = 'PyBitmap_LoadImageByDCRaw' if name.startswith('by-dcraw') else 'PyBitmap_Load'
        process = subprocess.Popen([sys.executable, '-c', LIMITED, str(limit), os.path.join(self.folder, name), load,
                                    repr(arguments)],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=self.folder)
        out, err = process.communicate()
        # An interpreter that runs out of memory outside the module ends with a MemoryError.
        if process.returncode == 1 and err.rstrip().endswith('MemoryError'):
            return name, limit, None, None
        if process.returncode != 0 or not out:
            return name, limit, None, death_of(process.returncode or 1, err)[1]
        return name, limit, eval(out), None

    def test_every_format_answers_or_fails_at_every_limit(self):
        results = {}
        cases = [(name, limit) for name in self.names for limit in [0] + LIMITS]
        for name, limit, answers, death in self.pool.map(self.limited, cases):
            results.setdefault(name, {})[limit] = answers, death
        problems = []
        for name in self.names:
            unlimited = results[name][0][0]
            # Each picture decodes and thumbnails where memory is plentiful.
            self.assertTrue(unlimited and all(a not in failed for a, failed in zip(unlimited, FAILED)), name)
            for limit in LIMITS:
                answers, death = results[name][limit]
                if death:
                    problems.append('%s at %d MB: %s' % (name, limit // MB, death))
                elif limit == LIMITS[-1] and answers != unlimited:
                    problems.append('%s at %d MB: %s, not %s' % (name, limit // MB, answers, unlimited))
                elif answers:
                    for call, answer, expected, failed in zip(('Decode', 'EncodeThumbs'), answers, unlimited, FAILED):
                        if answer != expected and answer not in failed:
                            problems.append('%s at %d MB, %s: %s' % (name, limit // MB, call, answer))
            sys.stderr.write('%s: first answers at %s MB\n' % (name, [
                min([limit // MB for limit in LIMITS if results[name][limit][0] and
                     results[name][limit][0][i] not in FAILED[i]] or [None]) for i in range(2)]))

        # A damaged strip costs no more than a quarter of the picture's 32-bit size on top of what its sound twin takes.
        width, height = DAMAGED_SIZE
        for limit in LIMITS:
            higher = min([higher for higher in LIMITS if higher >= limit + width * height] or [None])
            if not higher:
                continue
            for i, call in enumerate(('Decode', 'EncodeThumbs')):
                sound, damaged = results['sound.tif'][limit][0], results['damaged.tif'][higher][0]
                if sound and sound[i] not in FAILED[i] and (not damaged or damaged[i] in FAILED[i]):
                    problems.append('the damaged TIFF fails %s at %d MB, where its twin answers at %d MB' % (
                        call, higher // MB, limit // MB))
        self.assertFalse(problems, '\n'.join(problems))


if __name__ == '__main__':
    unittest.main()
