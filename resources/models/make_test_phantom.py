# SPDX-License-Identifier: LicenseRef-Quor
# Writes the canonical jaw phantom that the anatomy tests segment with the trained
# model: 160 x 160 x 100 voxels of 0.5 mm, HU as little-endian int16, gzip-compressed,
# slices in order (z grows towards superior), rows posterior, columns to the left.
# Run: /usr/bin/python3 resources/models/make_test_phantom.py tests/data/anatomy/jaw-phantom.i16.gz
import gzip
import sys

import numpy as np

import jaw_phantom as jp

p = jp.random_params(None, canonical=True)
hu, cls, _ = jp.volume(p, 160, 160, 100, (0.5, 0.5, 0.5), (40.0, 40.0 - p["ry"] / 2, 27.0))
# No time stamp or file name in the gzip header: the same phantom gives the same bytes, so
# the committed file can be checked against this script by comparing them.
with open(sys.argv[1], "wb") as raw, gzip.GzipFile("", "wb", compresslevel=9, fileobj=raw, mtime=0) as f:
    f.write(np.clip(np.rint(hu), -1024, 3071).astype("<i2").tobytes())
teeth = sorted(int(c) for c in np.unique(cls) if 11 <= c <= 48)
print("teeth", len(teeth), teeth, "canal voxels", int((cls == 3).sum()), int((cls == 4).sum()))
