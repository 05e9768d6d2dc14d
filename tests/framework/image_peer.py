#!/usr/bin/env python3
"""Independent image library for the desk accessories' tests, written with
Python's PIL (Pillow), so that the tests check our images against someone
else's reader and writer.

  image_peer.py gif PATH FRAMES WIDTH HEIGHT
      Writes an animated GIF of FRAMES frames of WIDTH x HEIGHT pixels, 100 ms
      each, looping; frame n is filled with the n-th colour of red, green,
      blue, yellow, ... (one frame: a plain one-frame GIF).

  image_peer.py probe PATH [X,Y ...]
      Reads an image and writes one JSON line: {"format": PIL's format name,
      "width", "height", "frames": the number of frames, "pixels": [[r, g,
      b], ...] of the given points of the first frame}. Exit status 2 with a
      message on standard error when the file is no image PIL reads or a
      point lies outside it.
"""

import json
import sys

from PIL import Image, ImageSequence

COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255)]


def write_gif(path, frames, width, height):
    images = [Image.new("RGB", (width, height), COLOURS[n % len(COLOURS)]) for n in range(frames)]
    if frames == 1:
        images[0].save(path, format="GIF")
    else:
        images[0].save(path, format="GIF", save_all=True, append_images=images[1:], duration=100, loop=0)


def probe(path, points):
    try:
        image = Image.open(path)
        image.load()
    except Exception as error:  # any reader failure is the answer
        sys.stderr.write("cannot read %s: %s\n" % (path, error))
        return 2
    frames = sum(1 for _ in ImageSequence.Iterator(image))
    image.seek(0)
    rgb = image.convert("RGB")
    pixels = []
    for point in points:
        x, y = (int(v) for v in point.split(","))
        if not (0 <= x < rgb.width and 0 <= y < rgb.height):
            sys.stderr.write("point %d,%d lies outside %dx%d\n" % (x, y, rgb.width, rgb.height))
            return 2
        pixels.append(list(rgb.getpixel((x, y))))
    print(json.dumps({"format": image.format, "width": rgb.width, "height": rgb.height, "frames": frames,
                      "pixels": pixels}))
    return 0


def main(argv):
    if len(argv) == 6 and argv[1] == "gif":
        write_gif(argv[2], int(argv[3]), int(argv[4]), int(argv[5]))
        return 0
    if len(argv) >= 3 and argv[1] == "probe":
        return probe(argv[2], argv[3:])
    sys.stderr.write(__doc__)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
