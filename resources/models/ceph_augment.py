# SPDX-License-Identifier: LicenseRef-Quor
# Shape and film changes for the landmark network's training pictures (train_ceph.py).
#
# Warp: a smooth displacement of the frame that moves the picture and its landmarks together,
# so the network sees skulls whose proportions are not those of one template: a coarse field
# over the whole head (stronger in the face), local pushes of the chin, the angle of the jaw,
# the condyle, the maxilla, the nasion, the nose and the lips, and local turns of the incisors.
# A frame pixel f shows what the unwarped frame shows at f + d(f); a landmark at f0 of the
# unwarped frame lands where f + d(f) = f0, found by fixed-point steps (d is smooth and its
# slope well under 1, so the steps converge and the warp never folds).
#
# Film: ear rods, a nasion relator with its scale, a label, collimation, the heel effect and grain,
# drawn into the ray sums before the grey windows, as they appear on imported films.
import math

import numpy as np

import ceph_phantom as cp

IDX = {c: i for i, c in enumerate(cp.CODES)}

# (landmarks whose mean is the centre, radius mm, displacement sd mm)
PUSHES = [(("Pog", "Me", "Gn"), 18, 2.5), (("Go",), 18, 2.5), (("Co", "Ar"), 12, 1.5), (("A", "ANS"), 15, 2.0),
          (("N",), 15, 2.0), (("S",), 12, 1.2), (("Or",), 14, 1.5), (("Po",), 14, 1.5), (("PNS",), 14, 1.5),
          (("Prn",), 10, 2.5), (("Ls",), 7, 1.5), (("Li",), 7, 1.5), (("PogS",), 10, 1.5), (("B",), 12, 1.5)]
# (tip, apex, radius mm, turn sd degrees)
TURNS = [("U1E", "U1A", 11, 6.0), ("L1E", "L1A", 10, 6.0)]


class Warp:
    """A sum of Gaussian pushes and turns in frame pixels; `at` gives the displacement anywhere."""

    def __init__(self, rng, pts, valid, zoom, strength=1.0):
        self.centres, self.radii, self.vectors = [], [], []
        self.turns = []
        s = strength
        known = lambda codes: [IDX[c] for c in codes if valid[IDX[c]]]  # noqa: E731
        face = known(("A", "ANS", "Pog"))
        face_c = pts[face].mean(0) if face else None
        for gy in np.linspace(-96, 96, 4):  # a coarse field over the frame, 64 px apart
            for gx in np.linspace(-96, 96, 4):
                c = np.array([gx, gy]) + 127.5
                near_face = 1.0 if face_c is None else 0.6 + 0.8 * math.exp(-np.sum((c - face_c) ** 2) / (2 * 70 ** 2))
                self._push(c, 55, np.clip(rng.normal(0, 2.0 * s * near_face, 2), -5 * s, 5 * s) * zoom)
        for codes, radius, sd in PUSHES:
            idx = known(codes)
            if idx and rng.random() < 0.8:
                self._push(pts[idx].mean(0), radius * zoom, np.clip(rng.normal(0, sd * s, 2), -2.5 * sd * s,
                                                                    2.5 * sd * s) * zoom)
        for tip, apex, radius, sd in TURNS:
            if valid[IDX[tip]] and valid[IDX[apex]] and rng.random() < 0.8:
                c = (pts[IDX[tip]] + pts[IDX[apex]]) / 2
                self.turns.append((c, radius * zoom, math.radians(float(np.clip(rng.normal(0, sd * s), -14, 14)))))

    def _push(self, c, r, v):
        self.centres.append(np.asarray(c, np.float32))
        self.radii.append(float(r))
        self.vectors.append(np.asarray(v, np.float32))

    def at(self, x, y):
        """Displacement (dx, dy) at frame points x, y (arrays of one shape)."""
        dx = np.zeros(x.shape, np.float32)
        dy = np.zeros(x.shape, np.float32)
        for c, r, v in zip(self.centres, self.radii, self.vectors):
            g = np.exp(-((x - c[0]) ** 2 + (y - c[1]) ** 2) / (2 * r * r))
            dx += g * v[0]
            dy += g * v[1]
        for c, r, a in self.turns:
            ux, uy = x - c[0], y - c[1]
            g = np.exp(-(ux ** 2 + uy ** 2) / (2 * r * r))
            dx += g * (math.cos(a) * ux - math.sin(a) * uy - ux)
            dy += g * (math.sin(a) * ux + math.cos(a) * uy - uy)
        return dx, dy

    def move(self, pts):
        """Where the unwarped frame points `pts` (n x 2) are in the warped frame."""
        f = pts.astype(np.float32).copy()
        for _ in range(12):
            dx, dy = self.at(f[:, 0], f[:, 1])
            f = pts - np.stack([dx, dy], 1)
        return f


def film_marks(v, inside, pts, valid, zoom, rng):
    """Ear rods, a nasion relator, a label, collimation, heel effect and grain on a film's ray sums
    `v` (frame pixels); returns the new sums and the part of the frame the film still shows."""
    h, w = v.shape
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    vals = v[inside]
    if vals.size < 100:
        return v, inside
    bright = float(np.quantile(vals, 0.995))
    out = v.copy()
    po = IDX["Po"]
    if valid[po] and rng.random() < 0.6:  # ear rods: a metal ring in the ear canal and its rod upwards
        c = pts[po] + rng.normal(0, 2.5, 2) * zoom
        r = rng.uniform(3, 6) * zoom
        ring = np.abs(np.hypot(xx - c[0], yy - c[1]) - r) < max(0.9 * zoom, 0.7)
        out += ring * bright * rng.uniform(0.4, 1.2)
        if rng.random() < 0.7:
            rod = (np.abs(xx - c[0] - rng.uniform(-2, 2) * zoom) < rng.uniform(1.5, 3) * zoom) & (yy < c[1] - r)
            out += rod * bright * rng.uniform(0.15, 0.5)
    ns = IDX["Ns"]
    if valid[ns] and rng.random() < 0.25:  # a nasion relator in front of the soft nasion, with a scale
        x0 = pts[ns][0] + rng.choice([-1, 1]) * rng.uniform(3, 12) * zoom
        rod = (np.abs(xx - x0) < 1.2 * zoom) & (yy < pts[ns][1] + rng.uniform(5, 30) * zoom)
        ticks = (np.abs(xx - x0 - 2 * zoom) < 2 * zoom) & ((yy / zoom) % 10 < 0.8) & rod.any(1, keepdims=True)
        out += (rod | ticks) * bright * rng.uniform(0.3, 0.9)
    if rng.random() < 0.3:  # a label block in a corner
        lw, lh = rng.uniform(25, 60) * zoom, rng.uniform(10, 25) * zoom
        x0 = rng.choice([rng.uniform(0, 20), w - lw - rng.uniform(0, 20)])
        y0 = rng.choice([rng.uniform(0, 20), h - lh - rng.uniform(0, 20)])
        block = (xx >= x0) & (xx < x0 + lw) & (yy >= y0) & (yy < y0 + lh)
        out = np.where(block, bright * rng.uniform(0.7, 1.3), out)
        inside = inside | block
    if rng.random() < 0.5:  # the heel effect: one side of the film darker
        a = rng.uniform(0, 2 * math.pi)
        ramp = (math.cos(a) * (xx - w / 2) + math.sin(a) * (yy - h / 2)) / w
        out *= 1 + rng.uniform(0.05, 0.25) * ramp
    if rng.random() < 0.3:  # collimation: a band along one edge outside the beam
        edge = int(rng.integers(4))
        depth = rng.uniform(5, 30)
        cut = [xx < depth, xx > w - depth, yy < depth, yy > h - depth][edge]
        out = np.where(cut, float(np.quantile(vals, 0.02)) * rng.uniform(0, 1), out)
    if rng.random() < 0.5:  # film grain, in proportion to the signal
        out *= 1 + rng.normal(0, rng.uniform(0.01, 0.05), out.shape).astype(np.float32)
    return out.astype(np.float32), inside
