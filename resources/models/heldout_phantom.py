# SPDX-License-Identifier: LicenseRef-Quor
# A second, separately built model of the head, used only to measure the anatomy
# network on heads it never trained on (eval_seg.py); train_seg.py never imports it.
#
# Unlike jaw_phantom.py, which evaluates analytic shapes in arch coordinates of an
# ellipse, this model places every structure as a solid in the volume: the arches are
# Catmull-Rom splines through a few control points per side (U, V, square, asymmetric
# forms), each tooth is a superellipsoid crown on one to three conical roots with its
# own axis, the bone is swept along the spline with a superelliptic cross-section and a
# ramus, the canals are tubes along their own curve, the sinuses are tilted ellipsoids.
# The volume is then blurred (partial volume), given metal streaks of another shape,
# ring artefacts and noise. `make_cases` draws, from a stream of its own, the cases that
# numbering finds hard: fields of one jaw cut in the gap between the crowns (no cell of
# the other jaw's crowns in the field), a crowded front with one tooth displaced out of
# the arch over its neighbours, healed gaps of single back teeth (the neighbours where
# they stood, a lower ridge closed by cortical bone); the truth labels stay exact (each
# cell holds the tooth painted there, the displaced one painted last).
# Frame: x towards the patient's left, y posterior, z superior,
# mm from the first voxel corner; `head` returns HU (int16), the classes of the
# network's contract (uint8) and the teeth present whole in the field.
import math

import numpy as np
from scipy import ndimage

FDI = [q * 10 + t for q in (1, 2, 3, 4) for t in range(1, 9)]
# Mesio-distal crown widths (mm) of teeth 1...8 of a quadrant, upper and lower.
UPPER_MD = [8.6, 6.6, 7.6, 7.0, 6.6, 10.2, 9.2, 8.6]
LOWER_MD = [5.4, 5.9, 6.9, 7.0, 7.1, 11.0, 10.3, 10.0]
CROWN_H = [10.5, 9.0, 10.0, 8.2, 7.8, 7.5, 7.0, 6.5]
ROOT_L = [13.0, 12.5, 16.5, 14.0, 14.0, 12.5, 12.0, 11.0]


class Spline:
    """A Catmull-Rom curve in the (x, y) plane sampled densely, with arc length."""

    def __init__(self, points, samples=1500):
        pts = np.asarray(points, float)
        ext = np.vstack([2 * pts[0] - pts[1], pts, 2 * pts[-1] - pts[-2]])
        out = []
        for i in range(1, len(ext) - 2):
            p0, p1, p2, p3 = ext[i - 1], ext[i], ext[i + 1], ext[i + 2]
            t = np.linspace(0, 1, samples // (len(pts) - 1), endpoint=False)[:, None]
            out.append(0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t ** 2 +
                              (-p0 + 3 * p1 - 3 * p2 + p3) * t ** 3))
        out.append(pts[-1:])
        self.p = np.vstack(out)
        seg = np.linalg.norm(np.diff(self.p, axis=0), axis=1)
        self.s = np.concatenate([[0], np.cumsum(seg)])
        self.length = self.s[-1]

    def at(self, s):
        """Point and unit tangent at arc length s."""
        s = float(np.clip(s, 0, self.length - 1e-6))
        i = int(np.searchsorted(self.s, s, side="right") - 1)
        i = min(max(i, 0), len(self.p) - 2)
        f = (s - self.s[i]) / max(self.s[i + 1] - self.s[i], 1e-9)
        pt = self.p[i] * (1 - f) + self.p[i + 1] * f
        tan = self.p[i + 1] - self.p[i]
        return pt, tan / np.linalg.norm(tan)


def half_arch(rng, form, scale, depth_scale):
    """Control points of one half arch from the midline backwards (x >= 0)."""
    if form == "U":
        pts = [(0, 0), (13, 4), (20, 13), (24, 26), (26, 40), (27, 52)]
    elif form == "V":
        pts = [(0, 0), (8, 6), (14, 15), (19, 27), (23, 40), (25, 52)]
    else:  # square
        pts = [(0, 0), (15, 2), (21, 9), (24, 22), (26, 37), (27, 51)]
    pts = np.array(pts, float)
    pts[:, 0] *= scale
    pts[:, 1] *= scale * depth_scale
    pts[1:] += rng.normal(0, 0.8, (len(pts) - 1, 2))
    return pts


def rotation(tilt):
    ax, ay, az = tilt
    rx = np.array([[1, 0, 0], [0, math.cos(ax), -math.sin(ax)], [0, math.sin(ax), math.cos(ax)]])
    ry = np.array([[math.cos(ay), 0, math.sin(ay)], [0, 1, 0], [-math.sin(ay), 0, math.cos(ay)]])
    rz = np.array([[math.cos(az), -math.sin(az), 0], [math.sin(az), math.cos(az), 0], [0, 0, 1]])
    return rz @ ry @ rx


class Canvas:
    """HU and class volumes with solids painted in anatomy coordinates (mm); the
    anatomy frame maps to the volume by a rotation about the anatomy origin."""

    def __init__(self, shape, spacing, origin, rot):
        self.shape = shape  # (z, y, x)
        self.spacing = np.asarray(spacing, float)  # (x, y, z)
        self.origin = np.asarray(origin, float)  # anatomy origin in volume mm (x, y, z)
        self.rot = rot  # anatomy vector = rot @ volume vector
        self.hu = np.full(shape, -1000.0, np.float32)
        self.cls = np.zeros(shape, np.uint8)
        self.metal = np.zeros(shape, bool)

    def region(self, lo, hi):
        """Voxel slices covering the anatomy box [lo, hi] and anatomy coords of their centres."""
        corners = np.array([[a, b, c] for a in (lo[0], hi[0]) for b in (lo[1], hi[1]) for c in (lo[2], hi[2])])
        vol = corners @ self.rot + self.origin  # rot is orthonormal: volume = rot^T anatomy
        vlo = np.floor(vol.min(0) / self.spacing - 0.5).astype(int)
        vhi = np.ceil(vol.max(0) / self.spacing + 0.5).astype(int)
        dims = np.array(self.shape[::-1])
        vlo = np.clip(vlo, 0, dims)
        vhi = np.clip(vhi, 0, dims)
        if np.any(vhi <= vlo):
            return None, None
        sl = (slice(vlo[2], vhi[2]), slice(vlo[1], vhi[1]), slice(vlo[0], vhi[0]))
        zz, yy, xx = np.meshgrid(*[(np.arange(vlo[a], vhi[a]) + 0.5) * self.spacing[a] for a in (2, 1, 0)],
                                 indexing="ij")
        d = np.stack([xx - self.origin[0], yy - self.origin[1], zz - self.origin[2]], -1)
        return sl, (d @ self.rot.T).astype(np.float32)

    def paint(self, sl, mask, hu=None, cls=None, metal=False):
        if sl is None or not mask.any():
            return
        if hu is not None:
            view = self.hu[sl]
            view[mask] = hu if np.isscalar(hu) else hu[mask]
        if cls is not None:
            self.cls[sl][mask] = cls
        if metal:
            self.metal[sl][mask] = True


def superellipse(a, b, ra, rb, power):
    return np.abs(a / ra) ** power + np.abs(b / rb) ** power


def sweep_coords(spline, side, p, cell=0.15):
    """Arc length along one half of a spline, signed offset (+ buccal) and distance for
    the points p[..., :2], looked up in a table over the points' bounding rectangle."""
    from scipy.spatial import cKDTree
    curve = spline.p * np.array([side, 1.0])
    lo = p[..., :2].reshape(-1, 2).min(0) - cell
    hi = p[..., :2].reshape(-1, 2).max(0) + cell
    nx, ny = (np.ceil((hi - lo) / cell).astype(int) + 1)
    gx, gy = np.meshgrid(lo[0] + cell * np.arange(nx), lo[1] + cell * np.arange(ny), indexing="ij")
    grid = np.stack([gx.ravel(), gy.ravel()], 1)
    dist, arg = cKDTree(curve).query(grid)
    j = np.minimum(arg, len(curve) - 2)
    tan = curve[j + 1] - curve[j]
    tan /= np.linalg.norm(tan, axis=1, keepdims=True) + 1e-9
    nrm = np.stack([tan[:, 1], -tan[:, 0]], 1) * side
    off = np.sum((grid - curve[arg]) * nrm, 1)
    ix = np.clip(np.rint((p[..., 0] - lo[0]) / cell).astype(int), 0, nx - 1)
    iy = np.clip(np.rint((p[..., 1] - lo[1]) / cell).astype(int), 0, ny - 1)
    flat = ix * ny + iy
    return spline.s[arg][flat], off[flat], dist[flat]


def make_params(rng):
    form = rng.choice(["U", "V", "square"])
    size = rng.uniform(0.72, 1.12)  # child to large adult
    g = dict(form=str(form), size=size, depth=rng.uniform(0.85, 1.15), asym=rng.random() < 0.35,
             tooth_scale=size ** 0.5 * rng.uniform(0.9, 1.08), spacing_mm=rng.uniform(-0.6, 1.2),
             bite=rng.uniform(-1.5, 4.0), crest=rng.uniform(0.8, 2.0), body_h=rng.uniform(20, 32) * size,
             bone_w=rng.uniform(8.5, 13.0), canal_r=rng.uniform(1.1, 1.7),
             hu_bone=rng.uniform(250, 700), hu_cort=rng.uniform(1000, 1700), hu_dentin=rng.uniform(1400, 2000),
             hu_enamel=rng.uniform(2200, 3000), hu_pulp=rng.uniform(20, 120), hu_soft=rng.uniform(15, 70))
    missing = set()
    for fdi in FDI:
        k = fdi % 10
        if rng.random() < (0.4 if k == 8 else 0.1):
            missing.add(fdi)
    if size < 0.8:  # a child's or adolescent's jaw: no third molars yet
        missing |= {18, 28, 38, 48}
    g["missing"] = missing
    present = [f for f in FDI if f not in missing]
    g["crowned"] = set(int(f) for f in rng.choice(present, size=min(len(present), int(rng.integers(0, 3))),
                                                   replace=False)) if rng.random() < 0.4 else set()
    gaps = [f for f in missing if f % 10 != 8]
    g["implants"] = set(int(f) for f in gaps if rng.random() < 0.4)
    set_crests(g)
    g["tilt"] = tuple(np.radians(rng.uniform(-15, 15, 3)) * np.array([1.0, 0.6, 1.0]))
    return g


def set_crests(g):
    g["crest_up"] = g["bite"] / 2 + 6.0 * g["tooth_scale"] + g["crest"]
    g["crest_lo"] = -g["crest_up"]


def make_cases(rng, g):
    """The cases the numbering finds hardest, drawn from their own stream so that
    the rest of a head is drawn as before: the field (one jaw cut at the bite, both
    jaws, the whole head), a crowded front with one tooth displaced out of the arch,
    healed gaps of single teeth behind the front."""
    g["field"] = str(rng.choice(["upper", "lower", "both", "head"], p=[0.15, 0.15, 0.45, 0.25]))
    if g["field"] in ("upper", "lower"):
        # One-jaw scans are taken on a bite block: the crowns stand apart, the head
        # nearly level, and the field ends in the gap between the crowns.
        g["bite"] = rng.uniform(2.0, 4.5)
        g["tilt"] = (g["tilt"][0] * 0.2, g["tilt"][1] * 0.2, g["tilt"][2])
        g["cut_share"] = rng.uniform(0.0, 0.4)
        set_crests(g)
    g["lid"] = True
    g["ridge_drop"] = {}
    if rng.random() < 0.35:
        jaw = "lower" if rng.random() < 0.65 else "upper"
        quads = (3, 4) if jaw == "lower" else (1, 2)
        front = [q * 10 + k for q in quads for k in (1, 2, 3)]
        g["missing"] -= set(front)
        g["crowned"] -= set(front)
        displaced = int(rng.choice([f for f in front if f % 10 < 3] + ([front[2], front[5]] if jaw == "upper" else [])))
        lingual = rng.random() < 0.7
        g["crowd"] = dict(jaw=jaw, overlap=rng.uniform(0.6, 1.6), displaced=displaced, slot=rng.uniform(0.4, 0.7),
                          shift=(-1 if lingual else 1) * rng.uniform(2.2, 3.5), twist=rng.normal(0, 0.3))
        g["crowded"] = sorted(front)
    else:
        g["crowd"], g["crowded"] = None, []
    healed = set()
    if rng.random() < 0.45:
        weights = {4: 1.0, 5: 1.0, 6: 3.0, 7: 1.5}  # premolars and molars; first molars most often
        for q in rng.choice([1, 2, 3, 4], size=int(rng.integers(1, 3)), replace=False):
            k = int(rng.choice(list(weights), p=np.array(list(weights.values())) / sum(weights.values())))
            healed.add(int(q) * 10 + k)
        for fdi in healed:
            g["missing"].add(fdi)
            g["missing"] -= {fdi - 1} | ({fdi + 1} if fdi % 10 < 7 else set())
            g["crowned"].discard(fdi)
            g["ridge_drop"][fdi] = rng.uniform(0.5, 3.0)
    g["implants"] = {f for f in g["implants"] if f in g["missing"]} - healed
    g["healed"] = sorted(healed)


def healed_gaps(g):
    """Missing teeth without an implant that have a tooth of their quadrant on either
    side, and the teeth standing behind such a gap."""
    gaps, behind = [], []
    for q in (1, 2, 3, 4):
        present = [k for k in range(1, 9) if q * 10 + k not in g["missing"]]
        holes = [k for k in range(1, 9) if q * 10 + k in g["missing"] and q * 10 + k not in g["implants"]
                 and present and min(present) < k < max(present)]
        gaps += [q * 10 + k for k in holes]
        if holes:
            behind += [q * 10 + k for k in present if k > min(holes)]
    return sorted(gaps), sorted(behind)


def arch_length_needed(g):
    """Arc length that the widest teeth of a half arch with the widest gaps can take."""
    widest = max(sum(UPPER_MD), sum(LOWER_MD)) * g["tooth_scale"] * 1.07
    return 0.15 + widest + 8 * (max(g["spacing_mm"], -0.9) + 0.9) + 2.0


def long_enough(pts, length):
    """The spline through `pts`, continued straight back past its last point until it is
    at least `length` long, so that no tooth is placed beyond its end (the curve's
    clamped end would stack the last teeth onto one place)."""
    pts = np.asarray(pts, float)
    spline = Spline(pts)
    while spline.length < length:
        step = pts[-1] - pts[-2]
        pts = np.vstack([pts, pts[-1] + 8.0 * step / np.linalg.norm(step)])
        spline = Spline(pts)
    return spline


def build_arches(rng, g):
    arches = {}
    for jaw, widen in (("upper", 1.6), ("lower", 0.0)):
        halves = []
        base = half_arch(rng, g["form"], g["size"], g["depth"])
        for side in (1, -1):
            pts = base.copy()
            if g["asym"] and side == -1:
                pts[1:] *= np.array([rng.uniform(0.88, 1.12), rng.uniform(0.9, 1.1)])
            pts[1:, 0] += widen
            pts[0] = (0, -widen * 0.8)
            halves.append(long_enough(pts, arch_length_needed(g)))
        arches[jaw] = halves  # index 0: patient's left (x > 0), 1: right
    return arches


def place_teeth(rng, g, arches):
    """Centre, tangent and size of every tooth; missing ones kept for implants and ridges.
    In a crowded front (`g["crowd"]`) the six front teeth of that jaw overlap at their
    contacts, and the displaced one stands out of the arch with its neighbours closing
    over part of its place."""
    teeth = {}
    crowd = g.get("crowd")
    for jaw, quads in (("upper", (2, 1)), ("lower", (3, 4))):
        md = UPPER_MD if jaw == "upper" else LOWER_MD
        crowded = crowd is not None and crowd["jaw"] == jaw
        for hi, (quad, side) in enumerate(zip(quads, (1, -1))):
            spline = arches[jaw][hi]
            s = 0.15 - (crowd["overlap"] / 2 if crowded else 0.0)
            for k in range(8):
                w = md[k] * g["tooth_scale"] * rng.uniform(0.93, 1.07)
                fdi = quad * 10 + k + 1
                slot = crowd["slot"] if crowded and fdi == crowd["displaced"] else 1.0
                s += w * slot / 2
                pt, tan = spline.at(s)
                teeth[fdi] = dict(pos=np.array([pt[0] * side, pt[1]]), tan=np.array([tan[0] * side, tan[1]]),
                                  w=w, k=k, upper=jaw == "upper", side=side,
                                  shift=rng.normal(0, 0.7) if rng.random() < 0.3 else 0.0,
                                  twist=rng.normal(0, 0.25) if rng.random() < 0.3 else 0.0,
                                  incl=rng.normal(0, 0.08))
                gap = max(g["spacing_mm"] + rng.normal(0, 0.3), -0.9)
                if crowded and k < 3:
                    gap = -crowd["overlap"]
                if slot < 1.0:
                    teeth[fdi]["shift"] = crowd["shift"] * g["tooth_scale"]
                    teeth[fdi]["twist"] = crowd["twist"]
                s += w * slot / 2 + gap
    return teeth


def paint_bone(cv, rng, g, arches, teeth):
    size = g["size"]
    for jaw in ("lower", "upper"):
        up = jaw == "upper"
        for hi, side in enumerate((1, -1)):
            spline = arches[jaw][hi]
            s_end = spline.length
            if up:
                w_lo, w_hi = g["crest_up"], g["crest_up"] + 14.0 * size + 2
            else:
                w_lo, w_hi = g["crest_lo"] - g["body_h"], g["crest_lo"]
            pad = g["bone_w"]
            xs, ys = spline.p[:, 0] * side, spline.p[:, 1]
            lo = np.array([xs.min() - pad, ys.min() - pad, w_lo - 1])
            hi_ = np.array([xs.max() + pad, ys.max() + pad, w_hi + 1])
            sl, p = cv.region(lo, hi_)
            if sl is None:
                continue
            s, off, _ = sweep_coords(spline, side, p)
            mid = 0.5 * (w_lo + w_hi)
            half_h = 0.5 * (w_hi - w_lo)
            half_w = 0.5 * g["bone_w"] * np.where(up, 1.0, 1.0 + 0.25 * (mid - p[..., 2]) / half_h)
            val = superellipse(off, p[..., 2] - mid, half_w, half_h, 3.0)
            inside = (val < 1.0) & (s < s_end - 0.5) & (p[..., 0] * side >= 0)
            # Healed ridges of missing teeth sit lower; a healed socket is closed by a
            # cortical lid.
            lid = np.zeros(inside.shape, bool)
            for fdi, t in teeth.items():
                if t["upper"] != up or fdi not in g["missing"]:
                    continue
                near = np.linalg.norm(p[..., :2] - t["pos"], axis=-1) < t["w"] / 2 + 1
                drop = g.get("ridge_drop", {}).get(fdi, 2.0)
                crest = w_lo + drop if up else w_hi - drop
                inside &= ~(near & ((p[..., 2] < crest) if up else (p[..., 2] > crest)))
                if g.get("lid"):
                    lid |= near & (np.abs(p[..., 2] - crest) < 0.8)
            cort = inside & ((val > 0.72) | lid)
            hu = np.where(cort, g["hu_cort"], g["hu_bone"]).astype(np.float32)
            cv.paint(sl, inside, hu, 2 if up else 1)
        if not up:
            # Ramus: a slab rising behind the last molar on each side.
            for hi, side in enumerate((1, -1)):
                end, tan = arches[jaw][hi].at(arches[jaw][hi].length)
                end = np.array([end[0] * side, end[1]])
                lo = np.array([end[0] - 20, end[1] - 5, g["crest_lo"] - g["body_h"]])
                hi_ = np.array([end[0] + 20, end[1] + 35, 30.0])
                sl, p = cv.region(lo, hi_)
                if sl is None:
                    continue
                back = p[..., 1] - end[1]
                lateral = (p[..., 0] - end[0] - side * 0.12 * back) * side
                rise = p[..., 2] - g["crest_lo"] + g["body_h"]
                ram = (np.abs(lateral) < 3.5 + 1.5 * (rise < 12)) & (back > 0) & (back < 28 * size) & \
                      (rise > 0) & (p[..., 2] < 25 + 0.3 * back)
                hu = np.where(np.abs(lateral) > 2.2, g["hu_cort"], g["hu_bone"]).astype(np.float32)
                cv.paint(sl, ram, hu, 1)
    # Hard palate: a plate inside the upper arch.
    plate_w = g["crest_up"] + 7 * size
    lo = np.array([-30 * size, 4, plate_w - 3]), np.array([30 * size, 50 * size, plate_w + 3])
    sl, p = cv.region(*lo)
    if sl is not None:
        r = np.hypot(p[..., 0] / (22 * size), (p[..., 1] - 48 * size) / (44 * size))
        palate = (r < 1.0) & (np.abs(p[..., 2] - plate_w) < 1.6) & (p[..., 1] < 52 * size)
        cv.paint(sl, palate, g["hu_cort"], 2)


def paint_canals(cv, rng, g, arches):
    for hi, (side, cls) in enumerate(((1, 3), (-1, 4))):
        spline = arches["lower"][hi]
        start = spline.length * rng.uniform(0.42, 0.5)
        w_canal = g["crest_lo"] - g["body_h"] * rng.uniform(0.45, 0.55)
        path = []
        for s in np.linspace(start, spline.length, 40):
            pt, tan = spline.at(s)
            path.append([pt[0] * side, pt[1], w_canal + 2.0 * (s - start) / (spline.length - start)])
        end, tan = spline.at(spline.length)
        for k in range(1, 12):  # up the ramus to the foramen
            path.append([end[0] * side, end[1] + 0.9 * k, path[-1][2] + 1.1])
        path = np.array(path)
        r = g["canal_r"]
        lo, hi_ = path.min(0) - r - 1, path.max(0) + r + 1
        sl, p = cv.region(lo, hi_)
        if sl is None:
            continue
        flat = p.reshape(-1, 3)
        best = np.full(flat.shape[0], np.inf)
        for a, b in zip(path[:-1], path[1:]):
            ab = b - a
            t = np.clip(((flat - a) @ ab) / (ab @ ab), 0, 1)
            d = np.sum((flat - a - t[:, None] * ab) ** 2, 1)
            best = np.minimum(best, d)
        dist = np.sqrt(best).reshape(p.shape[:-1])
        cv.paint(sl, (dist < r + 0.5) & (dist >= r) & (cv.cls[sl] == 1), g["hu_cort"] * 0.8)
        cv.paint(sl, dist < r, 35.0, cls)


def tooth_frame(t, g):
    """Local axes of a tooth: m mesio-distal, b bucco-lingual, a along the axis into the jaw."""
    up = t["upper"]
    m = np.array([t["tan"][0], t["tan"][1], 0.0])
    b = np.array([m[1], -m[0], 0.0])
    if np.dot(b[:2], t["pos"] - np.array([0, 25 * g["size"]])) < 0:  # b points buccally
        b = -b
    c, s = math.cos(t["twist"]), math.sin(t["twist"])
    m, b = c * m + s * b, -s * m + c * b
    a = np.array([0.0, 0.0, 1.0 if up else -1.0])
    procl = (0.25 if up else 0.15) * (1 - t["k"] / 5) if t["k"] < 5 else 0.0
    a = a - b * (procl + t["incl"])
    a /= np.linalg.norm(a)
    return m, b, a


def paint_tooth(cv, rng, g, fdi, t):
    k, up, ts = t["k"], t["upper"], g["tooth_scale"]
    m, b, a = tooth_frame(t, g)
    base_w = (g["bite"] / 2) * (1 if up else -1)
    cusp = np.array([t["pos"][0], t["pos"][1], base_w]) + b * t["shift"]
    crown_h = CROWN_H[k] * ts * 0.8
    root_l = ROOT_L[k] * ts * rng.uniform(0.9, 1.1)
    hw = t["w"] / 2 * 0.95
    hb = (4.5 if k >= 5 else 3.6 if k >= 3 else 3.0) * ts
    apex = cusp + a * (crown_h + root_l + 1)
    reach = max(hw, hb) + 3
    sl, p = cv.region(np.minimum(cusp, apex) - reach, np.maximum(cusp, apex) + reach)
    if sl is None:
        return
    d = p - cusp
    dm, db, da = d @ m, d @ b, d @ a
    # Crown: superellipsoid between the cusp tip and the cervical line.
    crown_val = superellipse(dm, db, hw, hb, 2.6) + np.abs((da - crown_h / 2) / (crown_h / 2 + 0.4)) ** 4
    crown = (crown_val < 1.0) & (da > 0)
    # Roots: cones from the cervical line, one to three per tooth.
    if k >= 5:
        roots = [(-0.45, 0.0), (0.45, 0.0)] if not up else [(-0.45, 0.45), (0.45, 0.45), (0.0, -0.5)]
    elif fdi in (14, 24):
        roots = [(0.0, 0.45), (0.0, -0.45)]
    else:
        roots = [(0.0, 0.0)]
    root = np.zeros(p.shape[:-1], bool)
    canal = np.zeros(p.shape[:-1], bool)
    r0 = (0.55 * min(hw, hb) if len(roots) == 1 else 0.38 * min(hw, hb))
    for om, ob in roots:
        base = crown_h - 0.5
        spread = 0.12 if len(roots) > 1 else 0.0
        axis_m, axis_b = om * hw * 0.8, ob * hb * 0.8
        along = da - base
        cm = dm - axis_m - om * spread * np.maximum(along, 0)
        cb = db - axis_b - ob * spread * np.maximum(along, 0)
        rr = np.hypot(cm, cb)
        rad = r0 * (1 - 0.75 * np.clip(along / root_l, 0, 1))
        root |= (along > -1) & (along < root_l) & (rr < rad)
        canal |= (along > -1) & (along < root_l - 1.0) & (rr < np.maximum(0.35, 0.25 * rad))
    body = crown | root
    chamber = (superellipse(dm, db, hw * 0.45, hb * 0.45, 2.0) + ((da - crown_h * 0.85) / (crown_h * 0.35)) ** 2 < 1)
    pulp = body & (chamber | canal)
    enamel = crown & (crown_val > 0.55) & (da < crown_h * 0.8)
    if fdi in g["crowned"]:
        cv.paint(sl, body, g["hu_dentin"], fdi)
        cv.paint(sl, crown, 3071.0, fdi, metal=True)
        cv.paint(sl, pulp & ~crown, g["hu_pulp"], 52 + FDI.index(fdi))
        return
    cv.paint(sl, body, g["hu_dentin"], fdi)
    cv.paint(sl, enamel, g["hu_enamel"])
    cv.paint(sl, pulp, g["hu_pulp"], 52 + FDI.index(fdi))


def paint_implant(cv, rng, g, t):
    up = t["upper"]
    top = g["crest_up"] - 1.0 if up else g["crest_lo"] + 1.0
    length = rng.uniform(8, 13)
    r = rng.uniform(1.7, 2.4)
    centre = np.array([t["pos"][0], t["pos"][1], top])
    a = np.array([0, 0, 1.0 if up else -1.0])
    sl, p = cv.region(np.minimum(centre, centre + a * length) - r - 1, np.maximum(centre, centre + a * length) + r + 1)
    if sl is None:
        return
    d = p - centre
    along = d @ a
    radial = np.linalg.norm(d - along[..., None] * a, axis=-1)
    body = (along > 0) & (along < length) & (radial < r * (1 - 0.25 * (along / length) ** 3))
    cv.paint(sl, body, 3071.0, 2 if up else 1, metal=True)


def paint_soft(cv, rng, g):
    size = g["size"]
    ph_y = 70 * size + rng.uniform(-4, 6)
    ph_r = (rng.uniform(8, 13), rng.uniform(5, 9))
    spine_hu = rng.uniform(600, 1000)
    for band in np.arange(-120.0, 120.0, 12.0):
        paint_soft_band(cv, g, band, band + 12.0, ph_y, ph_r, spine_hu)


def paint_soft_band(cv, g, w_lo, w_hi, ph_y, ph_r, spine_hu):
    size = g["size"]
    sl, p = cv.region(np.array([-90, -40, w_lo]), np.array([90, 140, w_hi]))
    if sl is None:
        return
    band = (p[..., 2] >= w_lo) & (p[..., 2] < w_hi)
    face = superellipse(p[..., 0], p[..., 1] - 40 * size, 68 * size + 8, 88 * size + 8, 2.4) < 1.0
    face &= p[..., 2] > -95 * size
    cv.paint(sl, face & band, g["hu_soft"])
    # Airways: nose above the palate, the pharynx behind the soft palate, and the sinuses.
    nose = (np.abs(p[..., 0]) < 10 * size + 2) & (p[..., 1] > 2) & (p[..., 1] < 65 * size) & \
        (p[..., 2] > g["crest_up"] + 7 * size + 2) & (p[..., 2] < 55) & band
    cv.paint(sl, nose, -1000.0, 0)
    pharynx = superellipse(p[..., 0], p[..., 1] - ph_y, ph_r[0], ph_r[1], 2.0) < 1
    pharynx &= (p[..., 2] > -75) & (p[..., 2] < 40) & band
    cv.paint(sl, pharynx, -1000.0, 0)
    cv.paint(sl, pharynx & (p[..., 2] < 20), None, 7)
    spine = (np.hypot(p[..., 0], p[..., 1] - ph_y - 22) < 11 * size + 2) & (p[..., 2] < 8) & band
    cv.paint(sl, spine & (cv.cls[sl] == 0) & (cv.hu[sl] > -500), spine_hu)


def paint_sinuses(cv, rng, g, teeth):
    size = g["size"]
    for side, cls in ((1, 5), (-1, 6)):
        molar = teeth[26 if side == 1 else 16]["pos"]
        centre = np.array([molar[0] * 0.95 + side * rng.uniform(-2, 3), molar[1] + rng.uniform(-6, 2),
                           g["crest_up"] + 10 + 12 * size + rng.uniform(-2, 3)])
        radii = np.array([rng.uniform(10, 14), rng.uniform(13, 18), rng.uniform(12, 17)]) * size ** 0.5
        ang = rng.uniform(-0.3, 0.3)
        sl, p = cv.region(centre - radii.max() - 3, centre + radii.max() + 3)
        if sl is None:
            continue
        d = p - centre
        c, s = math.cos(ang), math.sin(ang)
        dx, dy = c * d[..., 0] - s * d[..., 1], s * d[..., 0] + c * d[..., 1]
        val = (dx / radii[0]) ** 2 + (dy / radii[1]) ** 2 + (d[..., 2] / radii[2]) ** 2
        wall = (val < 1.18) & (val >= 1.0) & (cv.cls[sl] == 0)
        cv.paint(sl, wall, g["hu_cort"] * 0.9, 2)
        cv.paint(sl, val < 1.0, -1000.0, cls)


def artefacts(cv, rng, g):
    hu = cv.hu
    blur = rng.uniform(0.3, 0.8)
    hu[:] = ndimage.gaussian_filter(hu, blur, mode="nearest")
    # Metal: radial streaks and dark bands about each slice's metal, decaying with distance.
    if cv.metal.any():
        zs = np.nonzero(cv.metal.any(axis=(1, 2)))[0]
        yy, xx = np.indices(hu.shape[1:], dtype=np.float32)
        for z in zs:
            ys, xs = np.nonzero(cv.metal[z])
            cy, cx = ys.mean(), xs.mean()
            ang = np.arctan2(yy - cy, xx - cx)
            r = np.hypot(yy - cy, xx - cx) * cv.spacing[0]
            lobes = np.cos(ang * rng.integers(4, 9) + rng.uniform(0, 6.3))
            hu[z] += (lobes * rng.uniform(300, 900) * np.exp(-r / rng.uniform(12, 30))).astype(np.float32)
            hu[z] -= (400 * np.exp(-((r - 4) / 3) ** 2)).astype(np.float32) * (lobes < -0.5)
        hu[cv.metal] = 3071.0
    # Rings about the rotation axis, then noise.
    cy, cx = hu.shape[1] / 2 + rng.normal(0, 3), hu.shape[2] / 2 + rng.normal(0, 3)
    yy, xx = np.indices(hu.shape[1:], dtype=np.float32)
    r = np.hypot(yy - cy, xx - cx)
    rings = np.zeros(hu.shape[1:], np.float32)
    for _ in range(int(rng.integers(0, 6))):
        rings += rng.uniform(-180, 180) * np.exp(-((r - rng.uniform(5, r.max())) / 0.8) ** 2)
    inside = hu > -900
    hu += rings[None] * inside
    hu += rng.normal(0, g["noise"], hu.shape).astype(np.float32)


def field_of_view(rng, g, max_dim=420):
    """Volume size (x, y, z mm), voxel (mm) and the anatomy origin in the volume; no
    side holds more than `max_dim` voxels. A field of one jaw (`g["field"]` upper or
    lower) is drawn taller here and cut at the bite once painted."""
    kind = rng.choice(["jaw", "both", "head"], p=[0.25, 0.5, 0.25])
    if "field" in g:
        kind = {"upper": "jaw", "lower": "jaw"}.get(g["field"], g["field"])
    size = g["size"]
    if kind == "jaw" and "field" in g:
        ext = np.array([rng.uniform(50, 85), rng.uniform(40, 80), rng.uniform(42, 56)])
        centre_w = 16 if g["field"] == "upper" else -16
        kind = g["field"]
    elif kind == "jaw":
        ext = np.array([rng.uniform(40, 85), rng.uniform(40, 80), rng.uniform(30, 50)])
        upper = rng.random() < 0.5
        centre_w = (12 if upper else -12)
    elif kind == "both":
        ext = np.array([rng.uniform(80, 120), rng.uniform(75, 110), rng.uniform(55, 90)])
        centre_w = rng.uniform(-6, 10)
    else:
        ext = np.array([rng.uniform(140, 165), rng.uniform(140, 165), rng.uniform(120, 160)])
        centre_w = rng.uniform(0, 20)
    voxel = max(rng.uniform(0.1, 0.4), ext.max() / max_dim)
    dims = np.ceil(ext / voxel).astype(int)
    ext = dims * voxel
    # The arch middle sits near the field's middle.
    origin = np.array([ext[0] / 2, ext[1] / 2 - 22 * size, ext[2] / 2 - centre_w]) + rng.uniform(-5, 5, 3)
    return str(kind), dims, voxel, origin


def small_field(g):
    """Both arches in a small field of 0.45 mm voxels, for a test fixture of a few MB."""
    size = g["size"]
    ext = np.array([74.0, 68.0, 56.0]) * max(size, 0.9)
    voxel = 0.45
    dims = np.ceil(ext / voxel).astype(int)
    ext = dims * voxel
    origin = np.array([ext[0] / 2, ext[1] / 2 - 24 * size, ext[2] / 2])
    return "small", dims, voxel, origin


TOOTH_CLASSES = {jaw: [f for f in FDI if (f < 30) == (jaw == "upper")] +
                 [52 + FDI.index(f) for f in FDI if (f < 30) == (jaw == "upper")] for jaw in ("upper", "lower")}


def cut_at_bite(cv, g):
    """Cuts the painted field of one jaw where the other jaw's teeth begin, a share of the
    way into the gap between the crowns, so that no cell of the other jaw's crowns stays.
    Returns the first slice kept."""
    other = "lower" if g["field"] == "upper" else "upper"
    theirs = np.nonzero(np.isin(cv.cls, TOOTH_CLASSES[other]).any(axis=(1, 2)))[0]
    ours = np.nonzero(np.isin(cv.cls, TOOTH_CLASSES[g["field"]]).any(axis=(1, 2)))[0]
    if theirs.size == 0:
        return 0
    if g["field"] == "lower":
        top = theirs.min()
        gap = max(top - (ours.max() + 1), 0) if ours.size else 0
        lo, hi = 0, top - int(g["cut_share"] * gap)
    else:
        bottom = theirs.max() + 1
        gap = max(ours.min() - bottom, 0) if ours.size else 0
        lo, hi = bottom + int(g["cut_share"] * gap), cv.shape[0]
    cv.hu, cv.cls, cv.metal = cv.hu[lo:hi].copy(), cv.cls[lo:hi].copy(), cv.metal[lo:hi].copy()
    cv.shape = cv.hu.shape
    return lo


def sample_field(g):
    """The field of a committed test sample: the head's own kind of field (a whole head
    as both jaws) at 0.7 mm, a few hundred thousand voxels."""
    size = max(g["size"], 0.9)
    if g["field"] in ("upper", "lower"):
        ext = np.array([66.0, 60.0, 40.0]) * size
        centre_w = 14.0 if g["field"] == "upper" else -14.0
    else:
        ext = np.array([70.0, 64.0, 54.0]) * size
        centre_w = 0.0
    voxel = 0.7
    dims = np.ceil(ext / voxel).astype(int)
    ext = dims * voxel
    # The front teeth 9 mm behind the field's front, where a displaced one stays inside.
    origin = np.array([ext[0] / 2, 9.0, ext[2] / 2 - centre_w])
    return {"head": "both"}.get(g["field"], g["field"]), dims, voxel, origin


def head(seed, small=False, max_dim=420, cases=True, sample=False):
    """One held-out head: dict with hu (z, y, x int16), cls (uint8), spacing, teeth
    {fdi: centre mm (x, y, z)} of teeth lying whole in the field, and its description.
    `small` fits both arches into a small field with little noise (a test fixture);
    `cases` draws the hard cases of `make_cases` (without it a head is drawn as the
    first version of this model drew it); `sample` draws them into a small, coarse field
    with little noise (`sample_field`)."""
    rng = np.random.default_rng([4242, seed])
    g = make_params(rng)
    if cases:
        make_cases(np.random.default_rng([4243, seed]), g)
        if small:
            g["field"] = "small"
    arches = build_arches(rng, g)
    teeth = place_teeth(rng, g, arches)
    if sample:
        kind, dims, voxel, origin = sample_field(g)
    else:
        kind, dims, voxel, origin = small_field(g) if small else field_of_view(rng, g, max_dim)
    g["noise"] = rng.uniform(5, 15) if small or sample else rng.uniform(10, 90)
    if sample:
        g["noise"] = 0.0  # noise would take most of the sample's bytes
    cv = Canvas((dims[2], dims[1], dims[0]), (voxel, voxel, voxel), origin, rotation(g["tilt"]))
    paint_soft(cv, rng, g)
    paint_bone(cv, rng, g, arches, teeth)
    paint_sinuses(cv, rng, g, teeth)
    paint_canals(cv, rng, g, arches)
    displaced = g["crowd"]["displaced"] if g.get("crowd") else None
    # The displaced tooth last: it stands whole where it overlaps its neighbours.
    for fdi, t in sorted(teeth.items(), key=lambda ft: ft[0] == displaced):
        if fdi not in g["missing"]:
            paint_tooth(cv, rng, g, fdi, t)
        elif fdi in g["implants"]:
            paint_implant(cv, rng, g, t)
    if kind in ("upper", "lower"):
        first = cut_at_bite(cv, g)
        dims = np.array([dims[0], dims[1], cv.shape[0]])
        implants_shift = first * voxel
    else:
        implants_shift = 0.0
    artefacts(cv, rng, g)
    centres = {}
    for fdi in FDI:
        if fdi in g["missing"]:
            continue
        mask = (cv.cls == fdi) | (cv.cls == 52 + FDI.index(fdi))
        if mask.sum() < 20:
            continue
        idx = np.nonzero(mask)
        if min(i.min() for i in idx) == 0 or any(i.max() == n - 1 for i, n in zip(idx, cv.cls.shape)):
            continue  # cut by the field's edge
        centres[fdi] = tuple(float((np.mean(idx[a]) + 0.5) * voxel) for a in (2, 1, 0))
    hu = np.clip(np.rint(cv.hu), -1024, 3071).astype(np.int16)
    desc = dict(kind=kind, form=g["form"], size=round(g["size"], 2), voxel=round(voxel, 3),
                dims=[int(d) for d in dims], missing=sorted(g["missing"]), implants=sorted(g["implants"]),
                crowned=sorted(g["crowned"]), tilt_deg=[round(math.degrees(t), 1) for t in g["tilt"]],
                bite=round(g["bite"], 1))
    if cases:
        gaps, behind = healed_gaps(g)
        desc.update(crowded=g["crowded"], displaced=displaced, healed=gaps, behind_gap=behind,
                    absent_jaw={"upper": "lower", "lower": "upper"}.get(kind),
                    implant_centres=implant_centres(cv, g, teeth, implants_shift))
    return dict(hu=hu, cls=cv.cls, spacing=voxel, teeth=centres, desc=desc, implant=cv.metal & (cv.cls < 3))


def implant_centres(cv, g, teeth, shift):
    """Volume mm of the top of each implant (a label there stands on metal in a tooth's
    place, not in empty bone)."""
    out = []
    for fdi in sorted(g["implants"]):
        t = teeth[fdi]
        top = g["crest_up"] - 1.0 if t["upper"] else g["crest_lo"] + 1.0
        vol = np.array([t["pos"][0], t["pos"][1], top]) @ cv.rot + cv.origin
        vol[2] -= shift
        if np.all(vol >= 0) and np.all(vol < np.array(cv.shape[::-1]) * cv.spacing):
            out.append([round(float(c), 2) for c in vol])
    return out
