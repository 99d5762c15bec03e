"""Forked children, as multiprocessing and other hosts make them, decode as their parent does, whenever they are forked.

Each case runs in an interpreter of its own, and every process in it ends itself by an alarm if it hangs.
"""
import ast
import os
import unittest

import peer
from support import SANITIZED, TestCase

CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), u'..', 'fuzz', 'cases', 'codec')
JPEG, DNG = os.path.join(CASES, u'texts.jpg'), os.path.join(CASES, u'texts.dng')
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

    def in_child(work):
        """Forks; the child sends repr(work()) and exits. Answers the child's text and exit status."""
        reading, writing = os.pipe()
        pid = os.fork()
        if pid == 0:
            signal.alarm(60)
            os.close(reading)
            os.write(writing, repr(work()))
            os._exit(0)
        os.close(writing)
        text = ''.join(iter(lambda: os.read(reading, 1 << 16), ''))
        return text, os.waitpid(pid, 0)[1]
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

if __name__ == '__main__':
    unittest.main()
