"""Makes the large pictures of the benchmark's second section into a folder, with Pillow and jpegtran. Run by Python 3.

They are legal files of smooth gradients, so each one takes a few MB however many pixels it has."""
import os
import subprocess
import sys
import tempfile

from PIL import Image

Image.MAX_IMAGE_PIXELS = None  # these are large on purpose


def gradient(width, height, alpha):
    """Red grows downwards, green to the right, blue away from the centre; alpha, if any, falls to the right."""
    down = Image.linear_gradient('L').resize((width, height), Image.BILINEAR)
    right = down.transpose(Image.ROTATE_90)
    bands = [down, right, Image.radial_gradient('L').resize((width, height), Image.BILINEAR)]
    if alpha:
        bands.append(right.transpose(Image.FLIP_LEFT_RIGHT))
    return Image.merge('RGBA' if alpha else 'RGB', bands)


def scan_scripts():
    """The scans of the progressive JPEG, and the scripts that make them, as lists of jpegtran's script lines.

    The scans are a DC scan of all components, a first pass of each AC coefficient of each component on its own, and
    37 refinements of each component. jpegtran takes at most 100 scans a script, so they are made in four scripts;
    each starts with the DC scan, and the two that refine give each component they refine a first pass of its own,
    which is not kept."""
    dc = '0,1,2: 0 0 0 0;'

    def firsts(component, coefficients):
        return ['%d: %d %d 0 1;' % (component, k, k) for k in coefficients]

    def refinements(component):
        return ['%d: %d %d 1 0;' % (component, k, k) for k in range(1, 37)] + ['%d: 37 63 1 0;' % component]

    def helped(component):
        return ['%d: 1 63 0 1;' % component] + refinements(component)

    scans = [dc] + firsts(0, range(1, 64)) + firsts(1, range(1, 64)) + firsts(2, range(1, 64))
    scans += refinements(0) + refinements(1) + refinements(2)
    scripts = [[dc] + firsts(0, range(1, 64)) + firsts(1, range(1, 37)),
               [dc] + firsts(1, range(37, 64)) + firsts(2, range(1, 64)),
               [dc] + helped(0) + helped(1),
               [dc] + helped(2)]
    return scans, scripts


def split_scans(data):
    """The bytes of a JPEG up to its first scan, and each scan with the tables written just before it."""
    assert data[:2] == b'\xff\xd8'
    position, start, header, scans = 2, 2, None, []
    while data[position + 1] != 0xD9:
        marker = data[position + 1]
        position += 2 + int.from_bytes(data[position + 2:position + 4], 'big')
        if marker == 0xDA:
            position = data.find(b'\xff', position)
            while data[position + 1] == 0 or 0xD0 <= data[position + 1] <= 0xD7:
                position = data.find(b'\xff', position + 2)
            scans.append(data[start:position])
            start = position
        elif marker in (0xC0, 0xC1, 0xC2):
            header, start = data[:position], position
    return header, scans


def progressive_jpeg(path, size):
    """A JPEG of `size` x `size` in 301 scans, transcoded losslessly from one baseline 4:4:4 file."""
    wanted, scripts = scan_scripts()
    with tempfile.TemporaryDirectory() as folder:
        baseline = os.path.join(folder, 'baseline.jpg')
        gradient(size, size, alpha=False).save(baseline, quality=90, subsampling=0)
        header, kept = None, []
        for index, script in enumerate(scripts):
            script_path = os.path.join(folder, 'scans.txt')
            with open(script_path, 'w') as stream:
                stream.write('\n'.join(script) + '\n')
            data = subprocess.check_output(['jpegtran', '-scans', script_path, baseline])
            first_header, scans = split_scans(data)
            assert len(scans) == len(script)
            header = header or first_header
            kept += [(line, scan) for line, scan in zip(script, scans)
                     if line in wanted and (index == 0 or line != wanted[0])]
    assert [line for line, _ in kept] == wanted and len(wanted) == 301
    with open(path, 'wb') as stream:
        stream.write(header + b''.join(scan for _, scan in kept) + b'\xff\xd9')


def save_tiff(picture, path):
    """Deflate with horizontal differencing, in one strip."""
    strip = len(picture.mode) * picture.width * picture.height
    picture.save(path, compression='tiff_adobe_deflate', tiffinfo={317: 2}, strip_size=strip)


def main():
    folder = sys.argv[1]
    for alpha, name in [(False, 'rgb'), (True, 'alpha')]:
        picture = gradient(9000, 9000, alpha)
        save_tiff(picture, os.path.join(folder, name + '.tif'))
        picture.save(os.path.join(folder, name + '.png'))
        del picture
    progressive_jpeg(os.path.join(folder, 'progressive.jpg'), 12000)


if __name__ == '__main__':
    main()
