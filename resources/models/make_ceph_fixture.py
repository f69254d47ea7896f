# SPDX-License-Identifier: LicenseRef-Quor
# Writes the held-out lateral that the landmark network's test measures: a head from a
# seed the training never draws (train_ceph.py uses seeds 1000 * seed ... + heads and the
# held-out set 12345 ...), projected at 0.6 mm over a CBCT-like field facing left, turned to
# grey bytes by the program's automatic window. Output: a binary PGM whose comment holds
# the pixel size, and a text file "code column row" per landmark (pixel centres at integers).
#   /usr/bin/python3 resources/models/make_ceph_fixture.py tests/data/ceph/heldout_lateral
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ceph_phantom as cp  # noqa: E402

SEED = 777001
PIXEL_MM = 0.6
FIELD = (-108.0, 110.0, 72.0, -142.0)  # head mm: front... back is x1...x0, top, bottom


def main():
    stem = sys.argv[1]
    rng = np.random.default_rng(SEED)
    head = cp.Head(rng)
    values, pts = cp.lateral(head, PIXEL_MM, FIELD, rng)
    grey = cp.auto_window_gray(values)
    h, w = grey.shape
    os.makedirs(os.path.dirname(stem) or ".", exist_ok=True)
    with open(stem + ".pgm", "wb") as f:
        f.write(f"P5\n# pixel_mm {PIXEL_MM}\n{w} {h}\n255\n".encode())
        f.write(grey.tobytes())
    with open(stem + ".txt", "w") as f:
        for code, (c, r) in zip(cp.CODES, pts):
            f.write(f"{code} {c:.2f} {r:.2f}\n")
    print(w, h)


if __name__ == "__main__":
    main()
