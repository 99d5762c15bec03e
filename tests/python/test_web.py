"""Pictures from web addresses, against real servers on loopback."""
import os
import threading

from support import Picture, PyBitmap, TestCase, WebServer, decode, encode

FAILED = 'Load failed'


class Web(TestCase):
    def setUp(self):
        TestCase.setUp(self)
        png = encode(Picture.gradient(90, 60, alpha=True), 'PNG', 'RGBA', compress_level=0)
        self.server, self.picture = WebServer(self, png), decode(png)

    def set_variable(self, name, value):
        os.environ[name] = value
        self.addCleanup(os.environ.pop, name, None)

    def assertLoads(self, address, *options):
        bitmap = Picture.flat(1, 1, 'abcd').bitmap()
        bitmap.Rotate(0)
        self.assertEqual(bitmap.LoadFromURL(address, *options or (False,)), '', address)
        self.assertEqual((bitmap.Decode(0, 0), bitmap.GetSize(), bitmap.GetMetaData()), (self.picture, (90, 60), {}))

    def assertFails(self, address, requests):
        bitmap = Picture.flat(1, 1, 'abcd').bitmap()
        self.server.take_requests()
        self.assertEqual((bitmap.LoadFromURL(address, False), bitmap.GetSize()), (FAILED, (0, 0)), address)
        self.assertEqual(len(self.server.take_requests()), requests, address)

    def test_every_way_of_serving_gives_the_same_pixels(self):
        for path in ['/plain', '/plain?404', '/chunked', '/unsized', '/slow', '/redirect?plain', '/hops?10', '/flaky']:
            self.assertLoads(self.server.plain + path)
        self.assertEqual(self.load(self.server.plain + '/plain').Decode(0, 0), self.picture)

    def test_the_request(self):
        for path, sent in [(u'/plain/a b\xe9#top', '/plain/a%20b%E9'), (u'/plain/\u4e2d', '/plain/%E4%B8%AD')]:
            self.assertLoads(self.server.plain.replace('//', '//user:secret@') + path, False, True)
            self.assertEqual(self.server.take_requests(), [['GET %s HTTP/1.1' % sent, 'Host: 127.0.0.1',
                                                            'User-Agent: QZ-NetKernel', 'Connection: close']])

    def test_tls(self):
        self.assertFails(self.server.secure + '/plain', 0)
        self.set_variable('SSL_CERT_FILE', self.server.certificate)
        self.assertLoads(self.server.secure + '/plain')
        self.assertLoads(self.server.plain + '/redirect?' + self.server.secure + '/chunked')
        self.assertFails(self.server.secure.replace('127.0.0.1', 'localhost') + '/plain', 0)
        self.assertFails(self.server.secure + '/redirect?' + self.server.plain + '/plain', 3)

    def test_the_proxy_of_the_environment_unless_disabled(self):
        self.set_variable('http_proxy', self.server.plain)
        self.assertLoads(u'http://pictures.invalid:81/plain')
        self.assertLoads(self.server.plain + '/plain', True)
        self.assertEqual([request[0] for request in self.server.take_requests()],
                         ['GET http://pictures.invalid:81/plain HTTP/1.1', 'GET /plain HTTP/1.1'])

    def test_a_failed_download_is_tried_three_times(self):
        for path, requests in [('/short?99999', 3), ('/chunked?cut', 3), ('/hops?11', 33), ('/echo', 1),
                               ('/redirect?file://' + self.server.folder + '/body', 3)]:
            self.assertFails(self.server.plain + path, requests)

    def test_what_is_no_address_is_refused_before_anything_is_sent(self):
        for address in [self.server.plain + u'/plain' + tail for tail in (u'\r\nX: y', u'\n', u'\t', u'\x85', u'\0')]:
            self.assertFails(address, 0)
            self.assertEqual((PyBitmap().Load(address), self.server.take_requests()), (0, []))
        for address in [u'', u'http://', u'ftp://127.0.0.1/a', u'file://' + self.server.folder + u'/body']:
            self.assertFails(address, 0)

    def test_a_stalled_server_fails_while_other_threads_run(self):
        for path in ('/stall', '/stall?in-body'):
            results = []
            loader = threading.Thread(target=lambda: results.append(PyBitmap().LoadFromURL(self.server.plain + path, 0)))
            loader.start()
            requests = []
            while not requests:
                requests = self.server.take_requests()
            self.assertEqual(results, [])
            loader.join()
            self.assertEqual((results, len(requests + self.server.take_requests())), ([FAILED], 3))

    def test_the_log_shows_no_password(self):
        _, log = self.run_python("""if 1:
            from support import PyBitmap
            address, bitmap = %r, PyBitmap()
            bitmap.Load(address), bitmap.LoadFromURL(address + u'\\nforged', False), bitmap.GetResolution()
            bitmap.LoadImageByDCRaw(address), bitmap.Load(address.replace('http', 'https'))
            """ % (self.server.plain.replace('//', '//user:se@cret@') + '/short?99999'), log=6)
        self.assertIn('Open URL: http://user:***@127.0.0.1', log)
        self.assertNotIn('cret', log)
        self.assertNotIn('\nforged', log)
