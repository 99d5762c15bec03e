"""Forked children, as multiprocessing and other hosts make them, decode as their parent does, whenever they are forked.

Each case runs in an interpreter of its own, and every process in it ends itself by an alarm if it hangs.
"""
import ast
import os
import unittest

import peer
from support import SANITIZED, Picture, TestCase, WebServer, encode

FUZZ_CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), u'..', 'fuzz', 'cases')
CASES = os.path.join(FUZZ_CASES, u'codec')
JPEG, DNG = os.path.join(CASES, u'texts.jpg'), os.path.join(CASES, u'texts.dng')
TIFF, WEBP = os.path.join(FUZZ_CASES, u'tiff', u'rgba.tif'), os.path.join(FUZZ_CASES, u'webp', u'lossless.webp')
SLOW_LOAD = os.path.join(os.path.dirname(os.path.abspath(peer.__file__)), 'SlowLoad.so')

# What every case's interpreter begins with: the module imported, and nothing of it called yet.
PROLOGUE = '''if True:
    import hashlib, multiprocessing, os, signal, threading
    signal.alarm(120)
    import _QZImage as qz

    def decode(path):
        """(width, height, digest of the pixels), or None."""
        photo = qz.new_PyBitmap()
        try:
            if qz.PyBitmap_Load(photo, path) != 1:
                return None
            width, height, pixels = qz.PyBitmap_Decode(photo, 0, 0)
            return width, height, pixels and hashlib.sha1(pixels).hexdigest()
        finally:
            qz.delete_PyBitmap(photo)

    def fork_child(work, seconds=60):
        """Forks a child that sends repr(work()) and exits, or is ended by an alarm after `seconds`."""
        reading, writing = os.pipe()
        pid = os.fork()
        if pid == 0:
            signal.alarm(seconds)
            os.close(reading)
            os.write(writing, repr(work()))
            os._exit(0)
        os.close(writing)
        return pid, reading

    def answer(child):
        """The text and the exit status of a child that `fork_child` made."""
        pid, reading = child
        text = ''.join(iter(lambda: os.read(reading, 1 << 16), ''))
        os.close(reading)
        return text, os.waitpid(pid, 0)[1]

    def in_child(work):
        """Forks; the child sends repr(work()) and exits. Answers the child's text and exit status."""
        return answer(fork_child(work))
'''


@unittest.skipIf(SANITIZED, "the sanitizers' own locks do not survive a fork")
class ForkedChildren(TestCase):
    def answers(self, code, **options):
        """What the case prints, read as a Python value."""
        out, _ = self.run_python(PROLOGUE + code, **options)
        return ast.literal_eval(out.strip().splitlines()[-1])

    def test_pool_workers_made_before_any_call_decode_as_their_parent(self):
        answers, expected = self.answers('''
    paths = %r * 2
    pool = multiprocessing.Pool(2, initializer=signal.alarm, initargs=(60,))
    try:
        answers = pool.map_async(decode, paths).get(60)
    except multiprocessing.TimeoutError:
        answers = 'the workers did not answer'
    pool.terminate()
    print repr((answers, [decode(path) for path in paths]))''' % [JPEG, DNG])
        self.assertNotIn(None, expected)
        self.assertEqual(answers, expected)

    def test_a_child_forked_from_a_thread_before_any_call_decodes_camera_raw(self):
        answers, expected = self.answers('''
    forked = []
    thread = threading.Thread(target=lambda: forked.append(in_child(lambda: decode(%r))))
    thread.start()
    thread.join()
    print repr((forked[0], (repr(decode(%r)), 0)))''' % (DNG, DNG))
        self.assertEqual(answers, expected)
        self.assertNotEqual(expected[0], 'None')

    def test_a_fork_while_another_thread_loads_a_library_waits_for_it_and_the_child_loads_the_server(self):
        # A thread opens a camera RAW file while the registry names, for the codec server, a library that takes half a
        # second to load and serves nothing. The fork comes while it loads, and the child finds the real server named.
        registry = os.path.join(self.folder, 'machine.ini')
        answers = self.answers('''
    import fcntl
    reading, writing = os.pipe()
    os.environ['QZ_SLOW_LOAD_FD'] = str(writing)
    with open(%r) as stream:
        registry = stream.read()

    def after_fork():
        fcntl.fcntl(reading, fcntl.F_SETFL, os.O_NONBLOCK)
        try:
            loaded = os.read(reading, 1) == 'e'
        except OSError:
            loaded = False
        return loaded, decode(%r)

    thread = threading.Thread(target=decode, args=(%r,))
    thread.start()
    assert os.read(reading, 1) == 's'
    with open(%r, 'w') as stream:
        stream.write(registry.replace(%r, 'Common/QZImageCodec.dll'))
    forked = in_child(after_fork)
    thread.join()
    print repr((forked, (repr((True, decode(%r))), 0)))''' % (registry, DNG, DNG, registry, SLOW_LOAD, DNG),
                               servers={'Common/QZImageCodec.dll': SLOW_LOAD})
        forked, expected = answers
        self.assertEqual(forked, expected)
        self.assertNotIn('None', expected[0])
    def test_children_forked_while_a_thread_makes_the_first_calls_read_and_develop(self):
        # In each of many fresh interpreters a thread makes the process's first calls, which make the factory and load
        # the codec server, while the main thread forks at once, six times. The interpreter switches threads at every
        # step, so that forks come while the thread is inside those calls.
        first_calls = PROLOGUE + '''
    import sys
    sys.setcheckinterval(1)

    def metadata(path):
        photo = qz.new_PyBitmap()
        try:
            return qz.PyBitmap_Load(photo, path) == 1 and len(qz.PyBitmap_GetMetaData(photo)) > 0
        finally:
            qz.delete_PyBitmap(photo)

    thread = threading.Thread(target=lambda: [metadata(%r) for _ in range(20)])
    thread.start()
    children = [fork_child(lambda: (metadata(%r), decode(%r)), seconds=10) for _ in range(6)]
    thread.join()
    print repr([answer(child) for child in children])''' % (JPEG, JPEG, DNG)
        answers = self.answers('''
    import ast, collections, subprocess, sys
    from multiprocessing.pool import ThreadPool

    def interpreter(_):
        return subprocess.Popen([sys.executable, '-c', %r], stdout=subprocess.PIPE).communicate()[0]

    expected = (True, decode(%r))
    outcomes = collections.Counter()
    for out in ThreadPool(12).map(interpreter, range(300)):
        for text, status in ast.literal_eval(out.strip().splitlines()[-1]):
            outcomes['answered' if status == 0 and ast.literal_eval(text) == expected else 'hung or wrong'] += 1
    print repr(dict(outcomes))''' % (first_calls, DNG))
        self.assertEqual(answers, {'answered': 1800})

    def test_children_forked_while_a_thread_makes_the_first_web_load_load_from_the_web(self):
        # In each of many fresh interpreters a thread makes the process's first web load, which starts libcurl and the
        # TLS library under it, while the main thread forks child after child until the load has returned, 30 at most;
        # each child loads the address itself.
        address = WebServer(self, encode(Picture.gradient(16, 8), 'PNG')).plain + u'/plain'
        first_load = PROLOGUE + '''
    import sys
    sys.setcheckinterval(1)

    def web():
        photo = qz.new_PyBitmap()
        try:
            failure = qz.PyBitmap_LoadFromURL(photo, %r, True)
            return failure, failure == '' and hashlib.sha1(repr(qz.PyBitmap_Decode(photo, 0, 0))).hexdigest()
        finally:
            qz.delete_PyBitmap(photo)

    thread = threading.Thread(target=web)
    thread.start()
    children = []
    while thread.is_alive() and len(children) < 30:
        children.append(fork_child(web, seconds=10))
    thread.join()
    print repr((web(), [answer(child) for child in children]))''' % address
        answers = self.answers('''
    import ast, collections, subprocess, sys
    from multiprocessing.pool import ThreadPool

    def interpreter(_):
        return subprocess.Popen([sys.executable, '-c', %r], stdout=subprocess.PIPE).communicate()[0]

    outcomes = collections.Counter()
    for out in ThreadPool(12).map(interpreter, range(12)):
        expected, children = ast.literal_eval(out.strip().splitlines()[-1])
        outcomes['loaded' if expected[0] == '' else 'the parent did not load'] += 1
        for text, status in children:
            outcomes['answered' if status == 0 and ast.literal_eval(text) == expected else 'hung or wrong'] += 1
    print repr(dict(outcomes))''' % first_load)
        self.assertEqual(answers.pop('loaded', 0), 12, answers)
        self.assertEqual(answers.keys(), ['answered'], answers)

    def test_a_child_forked_while_libcurl_starts_again_after_the_host_cleaned_it_up_loads_from_the_web(self):
        # A host that uses libcurl itself may clean it up, and the next web load starts it again. That start opens the
        # TLS key log that the environment names, here a named pipe, and waits for a reader; the main thread forks
        # meanwhile. The reader, a process of its own started beforehand, opens the pipe a tenth of a second after the
        # fork has begun, so that a fork that waits for the start does not wait for ever.
        server = WebServer(self, encode(Picture.gradient(16, 8), 'PNG'))
        answers = self.answers('''
    import ctypes, glob, subprocess, time

    def web():
        photo = qz.new_PyBitmap()
        try:
            return qz.PyBitmap_LoadFromURL(photo, %r, True)
        finally:
            qz.delete_PyBitmap(photo)

    def waiting_for_the_reader():
        return any(open(task + '/wchan').read() == 'wait_for_partner' for task in glob.glob('/proc/self/task/*'))

    first = web()
    ctypes.CDLL('libcurl.so.4').curl_global_cleanup()
    keys = %r
    os.mkfifo(keys)
    os.environ['SSLKEYLOGFILE'] = keys
    reader = subprocess.Popen(['sh', '-c', 'read go && sleep 0.1 && : <>"$0"', keys], stdin=subprocess.PIPE)
    loaded = []
    thread = threading.Thread(target=lambda: loaded.append(web()))
    thread.start()
    deadline = time.time() + 10
    while not waiting_for_the_reader() and time.time() < deadline:
        time.sleep(0.001)
    waited = waiting_for_the_reader()
    reader.stdin.write('go\\n')
    reader.stdin.flush()
    forked = fork_child(web, seconds=5)
    reader.wait()
    thread.join()
    print repr((first, waited, loaded, answer(forked)))''' % (server.plain + u'/plain', self.path(u'keys')))
        self.assertEqual(answers, ('', True, [''], ("''", 0)))

    def test_children_forked_while_threads_take_every_road_answer_as_their_parent(self):
        # Three threads of small stacks go round every road, camera RAW by both of its loads among them, while the main
        # thread forks 300 times, a child every millisecond; each child takes every road itself.
        answers = self.answers('''
    import itertools, time

    def opened(path, load, options):
        photo = qz.new_PyBitmap()
        if load(photo, path, *options) == 1:
            return photo
        qz.delete_PyBitmap(photo)

    def road(path, call, load=qz.PyBitmap_Load, *options):
        def take():
            photo = opened(path, load, options)
            try:
                return photo and hashlib.sha1(repr(call(photo))).hexdigest()
            finally:
                photo and qz.delete_PyBitmap(photo)
        return take

    decoded = lambda photo: qz.PyBitmap_Decode(photo, 0, 0)
    metadata = lambda photo: sorted(qz.PyBitmap_GetMetaData(photo).items())
    roads = [road(%r, decoded), road(%r, decoded), road(%r, decoded, qz.PyBitmap_LoadImageByDCRaw2, False, False),
             road(%r, decoded, qz.PyBitmap_LoadImageByDCRaw2, False, True), road(%r, metadata), road(%r, metadata),
             road(%r, qz.PyBitmap_EncodeThumbs), road(%r, qz.PyBitmap_EncodeThumbs), road(%r, decoded),
             road(%r, decoded, qz.PyBitmap_Load, False, False)]
    expected = [take() for take in roads]
    running = [None not in expected]

    def go_round(first):
        for i in itertools.count(first):
            if not running[0]:
                return
            roads[i %% len(roads)]()

    threading.stack_size(128 << 10)
    threads = [threading.Thread(target=go_round, args=(3 * i,)) for i in range(3)]
    for thread in threads:
        thread.start()
    children, statuses = [], []
    for _ in range(300 if running[0] else 0):
        children.append(fork_child(lambda: [take() for take in roads] == expected, seconds=10))
        if len(children) == 12:
            statuses.append(answer(children.pop(0)))
        time.sleep(0.001)
    statuses += map(answer, children)
    running[0] = False
    for thread in threads:
        thread.join()
    print repr((None not in expected, sorted(set(statuses)), len(statuses)))''' % (JPEG, DNG, DNG, DNG, JPEG, DNG, JPEG, DNG,
                                                                                 TIFF, WEBP))
        self.assertEqual(answers, (True, [('True', 0)], 300))

if __name__ == '__main__':
    unittest.main()
