# SPDX-License-Identifier: LicenseRef-Quor
# Synthetic jaw phantoms for training and checking the anatomy segmentation network.
#
# A phantom is an analytic head described in an anatomy frame (u, v, w) in mm:
# u towards the patient's left, v towards posterior, w towards superior, the
# origin at the incisal point on the occlusal plane. It holds the lower and upper
# jaw bone along an elliptic arch, 32 teeth (crown, root, pulp) numbered by FDI,
# the two mandibular canals, the hard and soft palate, the nasal cavity, both
# sinuses, the pharynx, the spine, soft tissue, metal crowns with streaks and
# noise. `render` evaluates HU, network class and part at any set of points, so
# training renders window slices directly and `volume` renders a voxel grid.
import math

import numpy as np

PULP_TOOTH_ORDER = [q * 10 + t for q in (1, 2, 3, 4) for t in range(1, 9)]
UPPER_WIDTHS = [8.5, 6.5, 7.5, 7.0, 6.5, 10.0, 9.0, 8.5]
LOWER_WIDTHS = [5.0, 5.5, 6.5, 7.0, 7.0, 11.0, 10.5, 10.0]


def random_params(rng, canonical=False):
    """Anatomy parameters; `canonical` gives the fixed phantom of the tests."""
    if canonical:
        return dict(rx=28.0, ry=47.0, scale=0.85, missing=set(), metal=[], yaw=0.0, pitch=0.0, roll=0.0,
                    crest=6.0, bone_half=6.5, canal_w=-24.0)
    missing = {fdi for fdi in PULP_TOOTH_ORDER
               if rng.random() < (0.35 if fdi % 10 == 8 else 0.06)}
    present = [fdi for fdi in PULP_TOOTH_ORDER if fdi not in missing]
    metal = list(rng.choice(present, size=int(rng.integers(0, 3)), replace=False)) if rng.random() < 0.35 else []
    return dict(rx=rng.uniform(25, 31), ry=rng.uniform(42, 52), scale=rng.uniform(0.8, 0.9), missing=missing,
                metal=[int(m) for m in metal], yaw=rng.uniform(-0.2, 0.2), pitch=rng.uniform(-0.14, 0.14),
                roll=rng.uniform(-0.08, 0.08), crest=rng.uniform(5.0, 7.0), bone_half=rng.uniform(5.8, 7.2),
                canal_w=rng.uniform(-26.0, -22.0))


class Arch:
    """An elliptic dental arch: incisal point at (0, 0), opening posteriorly."""

    def __init__(self, rx, ry, widths, scale):
        self.rx, self.ry = rx, ry
        theta = np.linspace(0.0, 1.55, 2000)
        du = rx * np.cos(theta)
        dv = ry * np.sin(theta)
        ds = np.sqrt(du * du + dv * dv) * (theta[1] - theta[0])
        self.theta_table = theta
        self.s_table = np.concatenate([[0.0], np.cumsum(ds[:-1])])
        w = np.array(widths) * scale
        self.centres = np.cumsum(w) - w / 2 + 0.3 * np.arange(1, 9)
        self.half = 0.45 * w
        self.end = self.centres[-1] + self.half[-1] + 9.0

    def coords(self, u, v):
        """Arc length s (signed, + to the left) and radial offset (mm, + buccal)."""
        pu = u / self.rx
        pv = (self.ry - v) / self.ry
        theta = np.arctan2(np.abs(pu), pv)
        r = np.sqrt(pu * pu + pv * pv)
        s = np.interp(theta, self.theta_table, self.s_table) * np.sign(u)
        radial = (r - 1.0) * 0.5 * (self.rx + self.ry)
        return s, radial, r


def render(p, u, v, w, rng=None):
    """HU (float32), network class (uint8) and part (uint8) at anatomy points."""
    shape = u.shape
    hu = np.full(shape, -1000.0, np.float32)
    cls = np.zeros(shape, np.uint8)
    part = np.zeros(shape, np.uint8)
    ry = p["ry"]

    head = (u / 72.0) ** 2 + ((v - 40.0) / 95.0) ** 2 < 1.0
    hu[head] = 40.0

    spine = (u ** 2 + (v - ry - 52.0) ** 2 < 12.0 ** 2) & (w < 5.0)
    hu[spine] = 900.0

    # Air spaces.
    nasal = (np.abs(u) < 12.0) & (v > -2.0) & (v < ry + 22.0) & (w > 18.5) & (w < 50.0)
    hu[nasal] = -1000.0
    part[nasal] = 3
    pharynx = ((u / 11.0) ** 2 + ((v - ry - 30.0) / 7.0) ** 2 < 1.0) & (w > -70.0) & (w < 30.0)
    hu[pharynx] = -1000.0
    ph_low = pharynx & (w <= 22.0)
    cls[ph_low] = 7
    part[ph_low] = 0
    for side, sinus_cls, sinus_part in ((1.0, 5, 1), (-1.0, 6, 2)):
        sinus = ((u - 26.0 * side) / 11.0) ** 2 + ((v - 0.45 * ry) / 14.0) ** 2 + ((w - 38.0) / 13.0) ** 2 < 1.0
        hu[sinus] = -1000.0
        cls[sinus] = sinus_cls
        part[sinus] = sinus_part

    soft_palate_w = 16.0 - 0.35 * (v - ry - 2.0)
    soft_palate = (np.abs(u) < 14.0) & (v > ry + 2.0) & (v < ry + 22.0) & (np.abs(w - soft_palate_w) < 3.0)
    hu[soft_palate] = 50.0
    cls[soft_palate] = 0
    part[soft_palate] = 5

    lower = Arch(p["rx"], ry, LOWER_WIDTHS, p["scale"])
    upper = Arch(p["rx"] + 1.5, ry + 1.0, UPPER_WIDTHS, p["scale"])
    half = p["bone_half"]

    # Jaw bone with a cortical shell.
    for arch, jaw_cls, w_lo, w_hi in ((lower, 1, -34.0, -p["crest"]), (upper, 2, p["crest"], 24.0)):
        s, radial, _ = arch.coords(u, v)
        bone = (np.abs(s) < arch.end) & (np.abs(radial) < half) & (w > w_lo) & (w < w_hi)
        edge = np.minimum.reduce([half - np.abs(radial), w - w_lo, w_hi - w, arch.end - np.abs(s)])
        hu[bone] = np.where(edge[bone] < 1.5, 1300.0, 450.0)
        cls[bone] = jaw_cls
        part[bone] = 0

    s_up, radial_up, r_up = upper.coords(u, v)
    palate = (r_up < 1.0) & (radial_up < -3.0) & (v > 8.0) & (v < ry + 2.0) & (w > 14.0) & (w < 18.5)
    hu[palate] = 1100.0
    cls[palate] = 2
    part[palate] = 4

    # Mandibular canals below the premolars and molars.
    s_lo, radial_lo, _ = lower.coords(u, v)
    canal = ((radial_lo ** 2 + (w - p["canal_w"]) ** 2) < 1.3 ** 2) & (np.abs(s_lo) > lower.centres[3]) & (
        np.abs(s_lo) < lower.end - 2.0)
    hu[canal] = 40.0
    cls[canal] = np.where(s_lo[canal] > 0, 3, 4)

    # Teeth, evaluated only near each arch.
    metal_mask = np.zeros(shape, bool)
    for arch, quadrants, sign, s_all, radial_all in ((upper, (1, 2), 1.0, s_up, radial_up),
                                                      (lower, (4, 3), -1.0, s_lo, radial_lo)):
        h_all = sign * w  # height from the occlusal plane into the jaw
        near = np.nonzero((np.abs(radial_all) < 5.5) & (h_all > 0.3) & (h_all < 20.0))
        if near[0].size == 0:
            continue
        s, radial, h = s_all[near], radial_all[near], h_all[near]
        for quadrant, side in ((quadrants[0], -1.0), (quadrants[1], 1.0)):
            for k in range(8):
                fdi = quadrant * 10 + k + 1
                if fdi in p["missing"]:
                    continue
                ds = s - side * arch.centres[k]
                close = np.abs(ds) < arch.half[k]
                if not close.any():
                    continue
                hb = min(3.0 + 0.3 * k, 5.0)
                root_end = 20.0 - 0.4 * k
                taper = np.where(h < 7.5, 1.0, 1.0 - 0.6 * (h - 7.5) / (root_end - 7.5))
                ell = (ds / arch.half[k]) ** 2 + (radial / hb) ** 2
                tooth = close & (h < root_end) & (ell < taper ** 2)
                if not tooth.any():
                    continue
                enamel = tooth & (h < 7.5) & (ell > 0.6 * taper ** 2)
                pulp = tooth & ((ds / (0.28 * arch.half[k])) ** 2 + (radial / (0.3 * hb)) ** 2 < taper ** 2) & (
                    h > 2.5) & (h < root_end - 1.5)
                t_idx = tuple(a[tooth] for a in near)
                hu[t_idx] = 1500.0
                hu[tuple(a[enamel] for a in near)] = 2300.0
                cls[t_idx] = fdi
                part[t_idx] = 0
                p_idx = tuple(a[pulp] for a in near)
                hu[p_idx] = 80.0
                cls[p_idx] = 52 + PULP_TOOTH_ORDER.index(fdi)
                if fdi in p["metal"]:
                    crown = tuple(a[tooth & (h < 7.0)] for a in near)
                    hu[crown] = 6000.0
                    metal_mask[crown] = True
    return hu, cls, part, metal_mask


def add_streaks(hu, metal, rng):
    """Bright and dark lines through the metal of one 2-D slice."""
    if not metal.any():
        return
    ys, xs = np.nonzero(metal)
    cy, cx = ys.mean(), xs.mean()
    yy, xx = np.indices(hu.shape)
    for _ in range(int(rng.integers(3, 8))):
        angle = rng.uniform(0, math.pi)
        dist = np.abs((xx - cx) * math.sin(angle) - (yy - cy) * math.cos(angle))
        hu += np.where(dist < 1.2, rng.choice([-700.0, 600.0]), 0.0).astype(np.float32)


def rotation(p):
    """Volume-frame direction to anatomy frame (yaw about w, pitch about u, roll about v)."""
    cy, sy = math.cos(p["yaw"]), math.sin(p["yaw"])
    cp, sp = math.cos(p["pitch"]), math.sin(p["pitch"])
    cr, sr = math.cos(p["roll"]), math.sin(p["roll"])
    yaw = np.array([[cy, -sy, 0], [sy, cy, 0], [0, 0, 1]])
    pitch = np.array([[1, 0, 0], [0, cp, -sp], [0, sp, cp]])
    roll = np.array([[cr, 0, sr], [0, 1, 0], [-sr, 0, cr]])
    return yaw @ pitch @ roll


def normalise(hu):
    """The network's input scale: 0 at or below -1000 HU, else (min(HU, 2500) + 1000) / 3500."""
    return np.where(hu <= -1000.0, 0.0, (np.minimum(hu, 2500.0) + 1000.0) / 3500.0).astype(np.float32)


def volume(p, cols, rows, slices, spacing, anatomy_origin_mm, noise_hu=0.0, rng=None):
    """A voxel grid (z, y, x) of HU and of classes; voxel centres at (i + 0.5) x spacing."""
    rot = rotation(p)
    zz, yy, xx = np.meshgrid((np.arange(slices) + 0.5) * spacing[2], (np.arange(rows) + 0.5) * spacing[1],
                             (np.arange(cols) + 0.5) * spacing[0], indexing="ij")
    pts = np.stack([xx - anatomy_origin_mm[0], yy - anatomy_origin_mm[1], zz - anatomy_origin_mm[2]], -1) @ rot.T
    hu, cls, part, _ = render(p, pts[..., 0], pts[..., 1], pts[..., 2])
    if noise_hu > 0:
        hu = hu + rng.normal(0, noise_hu, hu.shape).astype(np.float32)
    return hu, cls, part
