"""Usage: scripts/run examples/thumbnails.py [picture or address ...]

Prints each picture's size and camera data, and writes its thumbnails and a screen-sized copy into the folder
"thumbnails". Without arguments it uses sample.jpg, which lies beside this script.
"""
import os
import sys

import _QZImage as qz

OUTPUT = 'thumbnails'
SIZES = (256, 128, 32)
SCREEN = (1920, 1080)
CAMERA_KEYS = ('EquipMake', 'EquipModel', 'ExifDTOrig', 'ExifExposureTime', 'ExifFNumber', 'ExifISOSpeed')


class PyBitmap(object):
    """A minimal proxy class: `bitmap.Load(...)` calls `PyBitmap_Load(bitmap, ...)`."""
    __swig_destroy__ = qz.delete_PyBitmap

    def __init__(self):
        self.this = qz.new_PyBitmap()

    def __getattr__(self, name):
        function = getattr(qz, 'PyBitmap_' + name)
        return lambda *arguments: function(self, *arguments)


qz.PyBitmap_swigregister(PyBitmap)


def load(name):
    """A loaded PyBitmap, or None."""
    bitmap, text = PyBitmap(), name.decode('utf-8', 'replace')
    if name.startswith(('http://', 'https://')):
        return bitmap if bitmap.LoadFromURL(text, False) == '' else None
    # Without metadata the module has one more decoder to try, the one that reads WebP.
    return bitmap if bitmap.Load(text) or bitmap.Load(text, False, False) else None


def write(name, data):
    if not os.path.isdir(OUTPUT):
        os.mkdir(OUTPUT)
    with open(os.path.join(OUTPUT, name), 'wb') as output:
        output.write(data)
    print '  wrote', os.path.abspath(output.name)


def process(name):
    """False when the picture cannot be read."""
    bitmap = load(name)
    if not bitmap:
        return False
    width, height = bitmap.GetSize()
    metadata = bitmap.GetMetaData() or {}
    bitmap.RotateExif(metadata.get('Orientation', 1))
    thumbnails, screen_copy = bitmap.EncodeThumbs(SIZES), bitmap.EncodeThumb(*SCREEN)
    if not screen_copy:
        return False

    print '%s: %d x %d' % (name, width, height)
    for key in CAMERA_KEYS:
        if metadata.get(key) and metadata[key] != (0, 0):
            print '  %s: %s' % (key, metadata[key])
    stem = os.path.splitext(os.path.basename(name))[0]
    for label, jpeg in zip(SIZES, thumbnails) + [('screen', screen_copy)]:
        if jpeg:  # a small picture has no thumbnail in the larger sizes
            write('%s-%s.jpg' % (stem, label), jpeg)
    return True


def main(names):
    status = 0
    for name in names or [os.path.join(os.path.dirname(os.path.abspath(__file__)), 'sample.jpg')]:
        if not process(name):
            print >> sys.stderr, '%s: cannot be read as a picture' % name
            status = 1
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
