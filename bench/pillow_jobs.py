"""Pillow's side of the benchmark, run by Python 3: prints the milliseconds of each job as JSON, and leaves the photo
at 3 and at 48 megapixels in a folder."""
import io
import json
import os
import sys

from PIL import Image, ImageFilter, ImageOps

from timing import median_ms

photo, folder = sys.argv[1:]
with open(photo, 'rb') as stream:
    encoded = stream.read()
decoded = Image.open(photo).convert('RGBA')
screen = decoded.resize((1920, 1080))


def thumbnails(image, sizes, resample):
    for size in sizes:
        image.thumbnail((size, size), resample, reducing_gap=None)
        image.save(io.BytesIO(), 'JPEG', quality=87)


def reduced():
    image = Image.open(io.BytesIO(encoded))
    image.draft('RGB', (256, 192))
    return image


JOBS = {
    'whole': lambda _: Image.open(photo).convert('RGBA').tobytes('raw', 'BGRA'),
    'screen': lambda _: Image.open(photo).resize((1440, 1080), Image.BOX).convert('RGBA').tobytes('raw', 'BGRA'),
    'thumbs': lambda _: thumbnails(Image.open(photo), (256, 128, 32), Image.BOX),
    'thumbs from bytes': lambda _: thumbnails(reduced(), (256, 128, 32), Image.BOX),
    'thumb': lambda _: thumbnails(Image.open(photo), (256,), Image.BICUBIC),
    'crop': lambda _: ImageOps.fit(decoded, (1080, 1080), Image.BICUBIC),
    'rotate': lambda _: decoded.transpose(Image.ROTATE_90),
    'blur': lambda _: screen.filter(ImageFilter.GaussianBlur(3.83)),
    'metadata': lambda _: Image.open(photo).getexif().get_ifd(0x8769),
}
print(json.dumps({name: median_ms(job, runs=7) for name, job in JOBS.items()}))

# Tiles of one piece of the photo, so that every size has the same detail in each pixel.
tile = decoded.convert('RGB').crop((1000, 750, 3000, 2250))
for count in (1, 2, 4):
    tiled = Image.new('RGB', (tile.width * count, tile.height * count))
    for index in range(count * count):
        tiled.paste(tile, (index % count * tile.width, index // count * tile.height))
    tiled.save(os.path.join(folder, '%d.jpg' % (3 * count * count)), quality=92)
