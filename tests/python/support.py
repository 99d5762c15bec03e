"""What the Python tests share: proxy classes, test pictures, and the independent tools that judge our results."""
import collections
import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import _QZImage as qz
import peer

DIST = os.path.dirname(os.path.abspath(qz.__file__))
TESTS = os.path.dirname(os.path.abspath(__file__))
SANITIZED = 'QZ_SANITIZE' in os.environ

# The values of nDecoderType.
WIC, STEREO, GDIPLUS, CODEC_SERVER, IJL = 1, 2, 3, 6, 8

# The tests reach loopback only, and say themselves when they want a proxy or a certificate.
for variable in [name for name in os.environ if name.lower().endswith('_proxy') or name == 'SSL_CERT_FILE']:
    del os.environ[variable]


def proxy_class(name, base=object):
    """Makes and registers a proxy class, as the host's companion module does."""
    def method(function):
        return lambda *args, **kwargs: function(*args, **kwargs)

    def __init__(self, *args):
        self.this = getattr(qz, 'new_' + name)(*args)

    members = {key[len(name) + 1:]: method(value) for key, value in vars(qz).items() if key.startswith(name + '_')}
    proxy = type(name, (base,), dict(members, __init__=__init__, __swig_destroy__=getattr(qz, 'delete_' + name)))
    getattr(qz, name + '_swigregister')(proxy)
    return proxy


PyBitmap = proxy_class('PyBitmap')
IImageBuffer = proxy_class('IImageBuffer')
CImageBuffer = proxy_class('CImageBuffer', IImageBuffer)
BitmapProcesureBase = proxy_class('BitmapProcesureBase')
AlphaBlender = proxy_class('AlphaBlender', BitmapProcesureBase)
RokuCoverArtGenerator = proxy_class('RokuCoverArtGenerator', BitmapProcesureBase)


class Picture(collections.namedtuple('Picture', 'width height pixels')):
    """B, G, R, A pixels; equal to the tuple that Decode answers."""

    @classmethod
    def draw(cls, width, height, pixel_at):
        pixels = bytearray()
        for y in range(height):
            for x in range(width):
                pixels.extend(pixel_at(x, y))
        return cls(width, height, str(pixels))

    @classmethod
    def flat(cls, width, height, pixel):
        return cls(width, height, str(bytearray(pixel)) * (width * height))

    @classmethod
    def gradient(cls, width, height, alpha=False):
        """Smooth enough to survive JPEG, and different under every turn and mirror."""
        return cls.draw(width, height, lambda x, y: (
            255 * x // width, 255 * y // height, 200 - 100 * (x + y) // (width + height),
            255 - 255 * x // max(width - 1, 1) if alpha else 255))

    @classmethod
    def of_buffer(cls, image_buffer):
        bits, width, height = ctypes.c_void_p(), ctypes.c_uint(), ctypes.c_uint()
        qz.IImageBuffer_Lock(image_buffer, peer.void_pointer_pointer(ctypes.addressof(bits)),
                             peer.uint_pointer(ctypes.addressof(width)), peer.uint_pointer(ctypes.addressof(height)))
        picture = cls(width.value, height.value, ctypes.string_at(bits, width.value * height.value * 4))
        qz.IImageBuffer_Unlock(image_buffer)
        return picture

    @property
    def size(self):
        return self.width, self.height

    def at(self, x, y):
        start = (y * self.width + x) * 4
        return tuple(bytearray(self.pixels[start:start + 4]))

    def crop(self, left, top, width, height):
        starts = ((y * self.width + left) * 4 for y in range(top, top + height))
        return Picture(width, height, ''.join(self.pixels[start:start + width * 4] for start in starts))

    def bitmap(self):
        bitmap = PyBitmap()
        assert bitmap.LoadFromARGBPixelBuffer(*self)
        return bitmap

    def __repr__(self):
        return '<Picture %dx%d %r...>' % (self.width, self.height, self.pixels and self.pixels[:16])


def start(arguments):
    """An outside program, with pipes to it and from it."""
    environment = {key: value for key, value in os.environ.items() if key not in ('LD_PRELOAD', 'PYTHONPATH')}
    arguments = [a.encode('utf-8') if isinstance(a, unicode) else a for a in arguments]
    return subprocess.Popen(arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment)


def tool(arguments, data=''):
    """The output of an outside program."""
    process = start(arguments)
    output = process.communicate(data)[0]
    assert process.returncode == 0, '%s failed' % arguments[0]
    return output


def pillow(statements, data=''):
    """Runs Python 3 statements that have Pillow's `Image`, the bytes `data` and the binary file `out`."""
    return tool(['/usr/bin/python3', '-c', 'import io, sys\nfrom PIL import Image, ImageOps\n'
                 'data, out = sys.stdin.buffer.read(), io.BytesIO()\n%s\n'
                 'sys.stdout.buffer.write(out.getvalue())' % statements], data)


def _opening(picture):
    return 'image = Image.frombytes("RGBA", %r, data, "raw", "BGRA")\n' % (picture.size,)


def _picture_of(opening, expression, data):
    size, pixels = pillow(opening + 'image = (%s).convert("RGBA")\n' % expression +
                          'out.write(b"%d %d\\n" % image.size + image.tobytes("raw", "BGRA"))', data).split('\n', 1)
    return Picture(*map(int, size.split()), pixels=pixels)


def encode(picture, file_format, mode='RGB', **options):
    """The picture as Pillow writes it."""
    return pillow(_opening(picture) + 'image.convert(%r).save(out, %r, **%r)' % (mode, file_format, options),
                  picture.pixels)


def decode(data):
    """The picture that Pillow reads."""
    return _picture_of('image = Image.open(io.BytesIO(data))\n', 'image', data)


def transform(picture, expression):
    """What a Pillow expression makes of `image`."""
    return _picture_of(_opening(picture), expression, picture.pixels)


def premultiplied(picture, opaque=False):
    """Each colour c becomes floor(c * alpha / 255); with `opaque`, the alpha then becomes 255."""
    def pixel_at(x, y):
        pixel = picture.at(x, y)
        return [colour * pixel[3] // 255 for colour in pixel[:3]] + [255 if opaque else pixel[3]]
    return Picture.draw(picture.width, picture.height, pixel_at)


def exiftool(*arguments):
    return tool(['exiftool', '-q'] + list(arguments))


def tags_of(path):
    """What exiftool reads, keyed "group:name", with plain numbers."""
    return json.loads(exiftool('-json', '-n', '-G1', '-u', path))[0]


def read(path):
    with open(path.encode('utf-8'), 'rb') as stream:
        return stream.read()


class WebServer(object):
    """Runs web_server.py until the test ends; `plain` and `secure` are the beginnings of its addresses."""

    def __init__(self, test, body):
        self.folder, self.certificate = test.folder, test.path('certificate.pem')
        self._requests = open(test.write('requests', ''), 'rb', 0)
        test.write('body', body)
        process = start([sys.executable, os.path.join(TESTS, 'web_server.py'), test.folder])
        test.addCleanup(process.communicate)
        self.plain, self.secure = [u'%s://127.0.0.1:%s' % address
                                   for address in zip(['http', 'https'], process.stdout.readline().split())]

    def take_requests(self):
        """The lines of each request since the last call."""
        return [request.splitlines() for request in os.read(self._requests.fileno(), 1 << 20).split('\r\n\r\n')[:-1]]


class TestCase(unittest.TestCase):
    longMessage = True

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='qzimage-')
        self.addCleanup(shutil.rmtree, self.folder)

    def path(self, name):
        return os.path.join(unicode(self.folder), name)

    def write(self, name, data):
        """Writes a file into the test's folder and answers its path."""
        with open(self.path(name).encode('utf-8'), 'wb') as stream:
            stream.write(data)
        return self.path(name)

    def load(self, *arguments):
        bitmap = PyBitmap()
        self.assertEqual(bitmap.Load(*arguments), 1, arguments)
        return bitmap

    def assertSamePicture(self, actual, expected, tolerance=0, msg=None):
        """No byte differs by more than the tolerance."""
        self.assertEqual(tuple(actual[:2]), tuple(expected[:2]), msg)
        self.assertEqual(len(actual[2]), len(expected[2]), msg)
        if actual[2] != expected[2]:
            worst = max(abs(a - b) for a, b in zip(bytearray(actual[2]), bytearray(expected[2])))
            self.assertLessEqual(worst, tolerance, msg)

    def run_python(self, code, log=0, trace=0, servers=True, dist=DIST, **environment):
        """Runs code in a new interpreter with a registry of its own, and answers its (stdout, stderr). `servers` False
        registers no server; a dict registers other libraries in place of the shipped ones that it names."""
        with open(os.path.join(DIST, 'machine.ini')) as shipped:
            registry = shipped.read().replace('log=0', 'log=%s' % log).replace('trace=0', 'trace=%s' % trace)
        if not servers:
            registry = registry.replace('InprocServer32', 'Unregistered')
        elif isinstance(servers, dict):
            for library, other in servers.items():
                registry = registry.replace('@=' + library + '\n', '@=' + other + '\n')
        self.write('machine.ini', registry)
        search_path = [dist, os.path.dirname(peer.__file__), TESTS]
        environment = dict(os.environ, QZIMAGE_REGISTRY=self.folder, PYTHONPATH=':'.join(search_path), **environment)
        process = subprocess.Popen([sys.executable, '-c', code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=environment, cwd=self.folder)
        out, err = process.communicate()
        self.assertEqual(process.returncode, 0, err)
        return out, err
