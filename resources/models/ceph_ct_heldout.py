# SPDX-License-Identifier: LicenseRef-Quor
# CT heads of heldout_phantom.py (written apart from the landmark network's generator) as a
# held-out kind for the landmark network: the program projects each volume laterally itself
# (tools/cepheval, kind "ct"), so the picture is the one the ceph screen would show. The truth
# is that of the teeth the phantom paints: the incisal tip and the end of the root of the
# central incisors (both sides, averaged as a tracer does), in volume mm.
#   /usr/bin/python3 resources/models/ceph_ct_heldout.py FOLDER FIRST_SEED COUNT
import gzip
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import heldout_phantom as hp  # noqa: E402

INCISORS = {"U1": (11, 21), "L1": (31, 41)}


def ct_head(seed, max_dim=300):
    """The phantom's head with the tips and root ends of its central incisors (volume mm, x y z)."""
    found = {}
    paint = hp.paint_tooth

    def recording(cv, rng, g, fdi, t):
        if fdi in (11, 21, 31, 41):
            # paint_tooth draws the root length first; read that draw without consuming it
            state = rng.bit_generator.state
            factor = rng.uniform(0.9, 1.1)
            rng.bit_generator.state = state
            k, ts = t["k"], g["tooth_scale"]
            _, b, a = hp.tooth_frame(t, g)
            tip = np.array([t["pos"][0], t["pos"][1], g["bite"] / 2 * (1 if t["upper"] else -1)]) + b * t["shift"]
            crown = hp.CROWN_H[k] * ts * 0.8
            apex = tip + a * (crown - 0.5 + hp.ROOT_L[k] * ts * factor)  # where the painted root cone ends
            found[fdi] = (tip @ cv.rot + cv.origin, apex @ cv.rot + cv.origin)
        return paint(cv, rng, g, fdi, t)

    hp.paint_tooth = recording
    try:
        h = hp.head(seed, max_dim=max_dim)
    finally:
        hp.paint_tooth = paint
    points = {}
    for name, pair in INCISORS.items():
        if all(f in found and f in h["teeth"] for f in pair):
            points[name + "E"] = np.mean([found[f][0] for f in pair], axis=0).round(3).tolist()
            points[name + "A"] = np.mean([found[f][1] for f in pair], axis=0).round(3).tolist()
    return h, points


def write(folder, seed):
    h, points = ct_head(seed)
    if h["desc"]["kind"] == "jaw" or not points:
        return None
    stem = os.path.join(folder, f"ct_{seed}")
    with gzip.open(stem + ".hu.gz", "wb", compresslevel=3) as f:
        f.write(h["hu"].astype("<i2").tobytes())
    z, y, x = h["hu"].shape
    meta = {"seed": seed, "kind": "ct", "dims": [x, y, z], "spacing_mm": h["spacing"], "points_mm": points,
            "desc": h["desc"]}
    with open(stem + ".json", "w") as f:
        json.dump(meta, f)
    return stem


if __name__ == "__main__":
    os.makedirs(sys.argv[1], exist_ok=True)
    for s in range(int(sys.argv[2]), int(sys.argv[2]) + int(sys.argv[3])):
        print(write(sys.argv[1], s))
