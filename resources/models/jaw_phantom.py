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


CANONICAL_LOOK = dict(form=2.0, asym=1.0, gaps=[0.3] * 8, tooth_jitter=np.ones(32), shift=np.zeros(32), bite=0.0,
                      crown_h=7.5, root=1.0, implants=[], hu_bone=450.0, hu_cortex=1300.0, hu_tooth=1500.0,
                      hu_enamel=2300.0, hu_pulp=80.0, hu_soft=40.0)


def random_params(rng, canonical=False, varied=True):
    """Anatomy parameters; `canonical` gives the fixed phantom of the tests. `varied`
    widens the anatomy: arch forms from V through U to square and asymmetric arches,
    child to large adult sizes, tooth sizes, crowding and gaps, missing runs of teeth,
    implants in healed gaps, open and closed bites, tilts to 15 degrees, tissue HU."""
    if canonical:
        return dict(rx=28.0, ry=47.0, scale=0.85, missing=set(), metal=[], yaw=0.0, pitch=0.0, roll=0.0,
                    crest=6.0, bone_half=6.5, canal_w=-24.0, **CANONICAL_LOOK)
    if not varied:
        missing = {fdi for fdi in PULP_TOOTH_ORDER
                   if rng.random() < (0.35 if fdi % 10 == 8 else 0.06)}
        present = [fdi for fdi in PULP_TOOTH_ORDER if fdi not in missing]
        metal = list(rng.choice(present, size=int(rng.integers(0, 3)), replace=False)) if rng.random() < 0.35 else []
        return dict(rx=rng.uniform(25, 31), ry=rng.uniform(42, 52), scale=rng.uniform(0.8, 0.9), missing=missing,
                    metal=[int(m) for m in metal], yaw=rng.uniform(-0.2, 0.2), pitch=rng.uniform(-0.14, 0.14),
                    roll=rng.uniform(-0.08, 0.08), crest=rng.uniform(5.0, 7.0), bone_half=rng.uniform(5.8, 7.2),
                    canal_w=rng.uniform(-26.0, -22.0), **CANONICAL_LOOK)
    size = rng.uniform(0.72, 1.15)
    missing = {fdi for fdi in PULP_TOOTH_ORDER if rng.random() < (0.4 if fdi % 10 == 8 else 0.1)}
    if size < 0.82:
        missing |= {18, 28, 38, 48}
    for _ in range(int(rng.integers(0, 3))):  # runs of neighbouring teeth lost
        q, t = int(rng.integers(1, 5)), int(rng.integers(1, 8))
        missing |= {q * 10 + k for k in range(t, min(8, t + int(rng.integers(2, 4))) + 1)}
    present = [fdi for fdi in PULP_TOOTH_ORDER if fdi not in missing]
    metal = list(rng.choice(present, size=min(len(present), int(rng.integers(1, 4))), replace=False)) \
        if rng.random() < 0.4 else []
    implants = [f for f in missing if f % 10 != 8 and rng.random() < 0.35]
    tilt = 0.262
    bite = rng.uniform(-1.5, 4.0)
    return dict(skull=bool(rng.random() < 0.6), rx=rng.uniform(21, 33) * size, ry=rng.uniform(38, 54) * size,
                scale=rng.uniform(0.72, 1.0) * size ** 0.5, missing=missing, metal=[int(m) for m in metal], yaw=rng.uniform(-tilt, tilt),
                pitch=rng.uniform(-tilt, tilt), roll=rng.uniform(-tilt, tilt), crest=rng.uniform(4.5, 8.0),
                bone_half=rng.uniform(5.0, 7.8), canal_w=rng.uniform(-27.0, -20.0) * size ** 0.5 - bite / 2,
                form=float(rng.choice([rng.uniform(1.5, 1.9), rng.uniform(1.9, 2.3), rng.uniform(2.3, 3.5)])),
                asym=float(rng.uniform(0.88, 1.12)) if rng.random() < 0.35 else 1.0,
                gaps=list(rng.uniform(-0.6, 1.6, 8)) if rng.random() < 0.5 else [0.3] * 8,
                tooth_jitter=rng.uniform(0.9, 1.1, 32), shift=np.where(rng.random(32) < 0.2, rng.normal(0, 1.2, 32), 0.0),
                bite=bite, crown_h=rng.uniform(6.0, 8.8), root=rng.uniform(0.8, 1.15), implants=implants,
                hu_bone=rng.uniform(250, 700), hu_cortex=rng.uniform(1000, 1700), hu_tooth=rng.uniform(1300, 2000),
                hu_enamel=rng.uniform(2100, 3000), hu_pulp=rng.uniform(20, 130), hu_soft=rng.uniform(10, 70))


class Arch:
    """A superelliptic dental arch (|u / rx|^n + |(ry - v) / ry|^n = 1; n = 2 an
    ellipse, smaller V-shaped, larger square): incisal point at (0, 0), opening
    posteriorly. `asym` widens the patient's left half and narrows the right."""

    def __init__(self, rx, ry, widths, scale, form=2.0, asym=1.0, gaps=None, jitter=None, crowd=None,
                 open_end=False):
        self.rx, self.ry, self.n = rx, ry, form
        self.rx_side = (rx * asym, rx / asym)  # left (u > 0), right
        phi = np.linspace(0.0, 1.55, 2000)
        self.phi_table = phi
        self.s_tables = []
        rho = (np.abs(np.sin(phi)) ** form + np.abs(np.cos(phi)) ** form) ** (-1.0 / form)
        for rxs in self.rx_side:
            u = rxs * rho * np.sin(phi)
            v = ry - ry * rho * np.cos(phi)
            ds = np.hypot(np.diff(u), np.diff(v))
            self.s_tables.append(np.concatenate([[0.0], np.cumsum(ds)]))
        w = np.array(widths) * scale
        if jitter is not None:
            w = w * jitter
        gaps = np.array(gaps if gaps is not None else [0.3] * 8, float)
        if crowd is not None:
            # A crowded front: the six front teeth overlap at their contacts.
            gaps[0], gaps[1], gaps[2] = -crowd["overlap"] / 2, -crowd["overlap"], -crowd["overlap"]
        self.centres = np.cumsum(w) - w / 2 + np.cumsum(gaps)
        self.half = 0.45 * w
        self.end = self.centres[-1] + self.half[-1] + 9.0
        self.open_end = open_end
        # Tooth centres of each side (+1 the patient's left); the neighbours of a displaced
        # tooth close over part of its place on its side only.
        self.side_centres = {1.0: self.centres, -1.0: self.centres}
        if crowd is not None:
            k = crowd["displaced"] % 10 - 1
            slot = w.copy()
            slot[k] *= crowd["slot"]
            side = 1.0 if crowd["displaced"] // 10 in (2, 3) else -1.0
            self.side_centres[side] = np.cumsum(slot) - slot / 2 + np.cumsum(gaps)

    def point(self, s, side_idx):
        """The arch's point at arc length `s` on one side (0 the patient's left, u > 0) and its
        unit direction there, as (|u|, v) and (d|u|, dv); straight on past the table's end."""
        table = self.s_tables[side_idx]
        rxs = self.rx_side[side_idx]

        def at(length):
            phi = np.interp(min(length, table[-1]), table, self.phi_table)
            rho = (abs(math.sin(phi)) ** self.n + abs(math.cos(phi)) ** self.n) ** (-1.0 / self.n)
            return np.array([rxs * rho * math.sin(phi), self.ry - self.ry * rho * math.cos(phi)])

        back = min(s, table[-1])
        direction = at(back) - at(back - 1.0)
        direction /= max(float(np.hypot(*direction)), 1e-6)
        return at(back) + direction * max(s - table[-1], 0.0), direction

    def coords(self, u, v):
        """Arc length s (signed, + to the left) and radial offset (mm, + buccal)."""
        left = u > 0
        pu = u / np.where(left, self.rx_side[0], self.rx_side[1])
        pv = (self.ry - v) / self.ry
        phi = np.arctan2(np.abs(pu), pv)
        r = (np.abs(pu) ** self.n + np.abs(pv) ** self.n) ** (1.0 / self.n)
        s = np.where(left, np.interp(phi, self.phi_table, self.s_tables[0]),
                     np.interp(phi, self.phi_table, self.s_tables[1])) * np.sign(u)
        radial = (r - 1.0) * 0.5 * (self.rx + self.ry)
        if self.open_end:
            # Past the table's end the ellipse would turn back and close behind the pharynx, and
            # every cell there would take the last arc length, so a last molar's label ran
            # around the back: an open arch runs straight on along its end direction instead.
            for side_idx, side in ((0, 1.0), (1, -1.0)):
                end, direction = self.point(self.s_tables[side_idx][-1], side_idx)
                du, dv = np.abs(u) - end[0], v - end[1]
                along = du * direction[0] + dv * direction[1]
                past = (np.sign(u) == side) & (along > 0)
                s = np.where(past, side * (self.s_tables[side_idx][-1] + along), s)
                radial = np.where(past, du * direction[1] - dv * direction[0], radial)
        return s, radial, r


def render(p, u, v, w, rng=None):
    """HU (float32), network class (uint8) and part (uint8) at anatomy points."""
    shape = u.shape
    hu = np.full(shape, -1000.0, np.float32)
    cls = np.zeros(shape, np.uint8)
    part = np.zeros(shape, np.uint8)
    ry = p["ry"]

    head = (u / 72.0) ** 2 + ((v - 40.0) / 95.0) ** 2 < 1.0
    hu[head] = p["hu_soft"]

    spine = (u ** 2 + (v - ry - 52.0) ** 2 < 12.0 ** 2) & (w < 5.0)
    hu[spine] = 900.0
    if p.get("skull"):
        # Bone of the skull above the upper jaw and the ascending branches of the lower
        # jaw behind the last molars: bone that carries no tooth, met in whole-head fields.
        vault = (u / 68.0) ** 2 + ((v - 35.0) / 86.0) ** 2 + ((w - 52.0) / 72.0) ** 2
        shell = (vault < 1.0) & (vault > 0.84) & (w > 20.0)
        hu[shell] = p["hu_cortex"]
        for side in (1.0, -1.0) if not p.get("branch") else ():
            ramus = (np.abs(side * u - p["rx"] * 1.45) < 3.5) & (np.abs(v - ry - 12.0 + 0.35 * w) < 12.0) & \
                (w > -30.0) & (w < 22.0)
            hu[ramus] = p["hu_bone"] + 300.0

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

    crowd = p.get("crowd")
    open_end = "branch" in p
    lower = Arch(p["rx"], ry, LOWER_WIDTHS, p["scale"], p["form"], p["asym"], p["gaps"], p["tooth_jitter"][:8],
                 crowd if crowd and crowd["displaced"] > 30 else None, open_end)
    upper = Arch(p["rx"] + 1.5, ry + 1.0, UPPER_WIDTHS, p["scale"], p["form"], p["asym"], p["gaps"],
                 p["tooth_jitter"][8:16], crowd if crowd and crowd["displaced"] < 30 else None, open_end)
    bite = p["bite"] / 2
    half = p["bone_half"]

    # Jaw bone with a cortical shell.
    for arch, jaw_cls, w_lo, w_hi in ((lower, 1, -34.0 - bite, -p["crest"] - bite), (upper, 2, p["crest"] + bite, 24.0)):
        s, radial, _ = arch.coords(u, v)
        bone = (np.abs(s) < arch.end) & (np.abs(radial) < half) & (w > w_lo) & (w < w_hi)
        edge = np.minimum.reduce([half - np.abs(radial), w - w_lo, w_hi - w, arch.end - np.abs(s)])
        hu[bone] = np.where(edge[bone] < 1.5, p["hu_cortex"], p["hu_bone"])
        cls[bone] = jaw_cls
        part[bone] = 0
        # A healed gap: the ridge over the lost tooth sits lower, closed by cortical bone.
        crest = w_hi if jaw_cls == 1 else w_lo
        for fdi, drop in p.get("healed", {}).items():
            if (fdi < 30) != (jaw_cls == 2):
                continue
            k, side = fdi % 10 - 1, (1.0 if fdi // 10 in (2, 3) else -1.0)
            over = bone & (np.abs(s - side * arch.side_centres[side][k]) < arch.half[k] + 0.5)
            depth = crest - w if jaw_cls == 1 else w - crest
            gone = over & (depth < drop)
            hu[gone] = p["hu_soft"]
            cls[gone] = 0
            lid = over & (depth >= drop) & (depth < drop + 1.2)
            hu[lid] = p["hu_cortex"]

    if p.get("branch"):
        paint_branch(p, lower, u, v, w, hu, cls, part, bite)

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
        h_all = sign * w - bite  # height from the occlusal plane into the jaw
        near = np.nonzero((np.abs(radial_all) < 8.0) & (h_all > 0.3) & (h_all < 26.0))
        if near[0].size == 0:
            continue
        s, radial, h = s_all[near], radial_all[near], h_all[near]
        displaced = crowd["displaced"] if crowd else 0
        order = [(quadrant, side, k) for quadrant, side in ((quadrants[0], -1.0), (quadrants[1], 1.0))
                 for k in range(8)]
        # The displaced tooth last, so that it stands whole where it overlaps its neighbours.
        order.sort(key=lambda qsk: qsk[0] * 10 + qsk[2] + 1 == displaced)
        for quadrant, side, k in order:
            centres = arch.side_centres[side]
            fdi = quadrant * 10 + k + 1
            if fdi in p["missing"]:
                if fdi in p["implants"]:
                    ds = s - side * centres[k]
                    body = (ds ** 2 + radial ** 2 < 2.0 ** 2) & (h > p["crest"] - 1.0) & (h < p["crest"] + 10.0)
                    i_idx = tuple(a[body] for a in near)
                    hu[i_idx] = 6000.0
                    cls[i_idx] = 2 if quadrant < 3 else 1
                    metal_mask[i_idx] = True
                    if fdi in p.get("implant_crowns", ()):
                        # The crown it carries stands in the tooth's place and takes its number.
                        hb = min(3.0 + 0.3 * k, 5.0)
                        cap = (np.abs(ds) < arch.half[k]) & (h < p["crown_h"]) & (
                            (ds / arch.half[k]) ** 2 + (radial / hb) ** 2 < 1.0)
                        c_idx = tuple(a[cap] for a in near)
                        hu[c_idx] = 6000.0 if p.get("implant_crown_metal", True) else 2800.0
                        cls[c_idx] = fdi
                        part[c_idx] = 0
                        metal_mask[c_idx] = True
                continue
            j = PULP_TOOTH_ORDER.index(fdi)
            radial_k = radial - p["shift"][j]
            ds = s - side * centres[k]
            hb = min(3.0 + 0.3 * k, 5.0) * p["tooth_jitter"][16 + j % 16]
            turn = p["twist"][j] if "twist" in p else 0.0
            if turn:
                # A tooth turned in its socket about its long axis: its crown's long side
                # no longer follows the arch, as crowded incisors stand.
                c, t = math.cos(turn), math.sin(turn)
                ds, radial_k = c * ds + t * radial_k, c * radial_k - t * ds
            close = np.abs(ds) < (max(arch.half[k], hb) if turn else arch.half[k])
            if not close.any():
                continue
            ch = p["crown_h"]
            root_end = ch + (12.5 - 0.4 * k) * p["root"]
            taper = np.where(h < ch, 1.0, 1.0 - 0.6 * (h - ch) / (root_end - ch))
            ell = (ds / arch.half[k]) ** 2 + (radial_k / hb) ** 2
            tooth = close & (h < root_end) & (ell < taper ** 2)
            if not tooth.any():
                continue
            enamel = tooth & (h < ch) & (ell > 0.6 * taper ** 2)
            pulp = tooth & ((ds / (0.28 * arch.half[k])) ** 2 + (radial_k / (0.3 * hb)) ** 2 < taper ** 2) & (
                h > 2.5) & (h < root_end - 1.5)
            t_idx = tuple(a[tooth] for a in near)
            hu[t_idx] = p["hu_tooth"]
            if p.get("root_density", 1.0) < 1.0:
                # A thin root that partial volume dims towards the bone around it.
                root_cells = tuple(a[tooth & (h >= ch)] for a in near)
                hu[root_cells] = p["hu_bone"] + p["root_density"] * (p["hu_tooth"] - p["hu_bone"])
            hu[tuple(a[enamel] for a in near)] = p["hu_enamel"]
            cls[t_idx] = fdi
            part[t_idx] = 0
            p_idx = tuple(a[pulp] for a in near)
            hu[p_idx] = p["hu_pulp"]
            cls[p_idx] = 52 + PULP_TOOTH_ORDER.index(fdi)
            if fdi in p["metal"]:
                depth = p.get("metal_depth", -0.5)
                bloom = 1.0 + p.get("metal_bloom", 0.0)
                # The crown saturated down to its margin (`metal_depth` past the enamel's end);
                # blooming makes the metal look a little larger than the crown it caps.
                shell = (np.abs(ds) < arch.half[k] * bloom) & (h < ch + depth) & (ell < (taper * bloom) ** 2)
                crown = tuple(a[shell] for a in near)
                hu[crown] = 6000.0
                metal_mask[crown] = True
    return hu, cls, part, metal_mask


def add_streaks(hu, metal, rng, p=None):
    """Bright and dark lines through the metal of one 2-D slice. A phantom with `streak_gain`
    casts lines of several strengths and widths from each piece of metal, and a dark band
    between two pieces of metal, as beam hardening gives between neighbouring crowns."""
    if not metal.any():
        return
    ys, xs = np.nonzero(metal)
    yy, xx = np.indices(hu.shape)
    gain = p.get("streak_gain") if p is not None else None
    if gain is None:
        cy, cx = ys.mean(), xs.mean()
        for _ in range(int(rng.integers(3, 8))):
            angle = rng.uniform(0, math.pi)
            dist = np.abs((xx - cx) * math.sin(angle) - (yy - cy) * math.cos(angle))
            hu += np.where(dist < 1.2, rng.choice([-700.0, 600.0]), 0.0).astype(np.float32)
        return
    picks = rng.integers(0, ys.size, size=int(rng.integers(2, 15)))
    for i in picks:
        angle = rng.uniform(0, math.pi)
        dist = np.abs((xx - xs[i]) * math.sin(angle) - (yy - ys[i]) * math.cos(angle))
        width = rng.uniform(0.6, 2.5)
        strength = rng.choice([-700.0, 600.0]) * gain * rng.uniform(0.4, 1.4)
        hu += (strength * np.exp(-(dist / width) ** 2)).astype(np.float32)
    if ys.size > 1:
        a, b = rng.integers(0, ys.size, size=2)
        if abs(int(ys[a]) - int(ys[b])) + abs(int(xs[a]) - int(xs[b])) > 8:
            # The dark band along the line joining two pieces of metal.
            dy, dx = float(ys[b] - ys[a]), float(xs[b] - xs[a])
            length = math.hypot(dy, dx)
            along = ((yy - ys[a]) * dy + (xx - xs[a]) * dx) / length
            across = np.abs((yy - ys[a]) * dx - (xx - xs[a]) * dy) / length
            band = (along > 0) & (along < length) & (across < rng.uniform(1.5, 5.0))
            hu -= np.where(band, rng.uniform(200.0, 900.0) * gain, 0.0).astype(np.float32)


def add_branch(p, rng):
    """Lets the lower jaw's ascending branch rise straight behind the last molar's place, in line
    with the arch, as it does in a patient: the retromolar bone reaches the crowns' level and
    above behind the last tooth, whether the third molar is there or not, so bone there must
    not pass for a tooth. The branch replaces the skull phantoms' branches set off to the side."""
    p["branch"] = dict(gap=float(rng.uniform(0.0, 4.0)), length=float(rng.uniform(20.0, 32.0)),
                       top=float(rng.uniform(6.0, 28.0)), half=float(rng.uniform(3.0, 5.5)),
                       flare=float(rng.uniform(-0.05, 0.2)), lean=float(rng.uniform(0.1, 0.6)))
    return p


def paint_branch(p, lower, u, v, w, hu, cls, part, bite):
    """The ascending branch of `add_branch`: a slab with a cortical shell that starts `gap` mm
    behind the third molar's place, runs `length` mm on along the arch's direction there
    (turning out by `flare` mm per mm), rises from the jaw's base to `top` mm above the
    occlusal plane and leans back by `lean` mm per mm above the crest."""
    b = p["branch"]
    w_base, w_crest, w_top = -34.0 - bite, -p["crest"] - bite, -bite + b["top"]
    start = lower.centres[7] + lower.half[7] + b["gap"]
    for side_idx, side in ((0, 1.0), (1, -1.0)):
        origin, tangent = lower.point(start, side_idx)
        normal = np.array([tangent[1], -tangent[0]])  # away from the midline
        if normal[0] < 0:
            normal = -normal
        du, dv = np.abs(u) - origin[0], v - origin[1]
        along = du * tangent[0] + dv * tangent[1]
        lateral = du * normal[0] + dv * normal[1] - b["flare"] * np.maximum(along, 0.0)
        front = b["lean"] * np.maximum(w - w_crest, 0.0)
        slab = (np.sign(u) == side) & (along > front) & (along < b["length"]) & (np.abs(lateral) < b["half"]) & \
            (w > w_base) & (w < w_top) & (cls <= 1)
        if not slab.any():
            continue
        edge = np.minimum.reduce([b["half"] - np.abs(lateral), along - front, b["length"] - along, w - w_base,
                                  w_top - w])
        hu[slab] = np.where(edge[slab] < 1.5, p["hu_cortex"], p["hu_bone"])
        cls[slab] = 1
        part[slab] = 0


def harden(p, rng):
    """Makes a phantom of `random_params` harder where tooth labels break: metal crowns saturated
    down to their margins on any teeth (incisors too, bridges over neighbours), crowns on
    implants, streaks of several strengths, faint roots, closed bites and third molars that
    meet across the bite."""
    present = [fdi for fdi in PULP_TOOTH_ORDER if fdi not in p["missing"]]
    if rng.random() < 0.5:
        # Closed bites: the crowns of both jaws overlap by up to 1.5 mm.
        p["bite"] = float(rng.uniform(-2.1, 0.5))
    if rng.random() < 0.45:
        for fdi in (18, 28, 38, 48):
            if rng.random() < 0.8:
                p["missing"].discard(fdi)
        present = [fdi for fdi in PULP_TOOTH_ORDER if fdi not in p["missing"]]
    metal = set(p["metal"])
    if present and rng.random() < 0.75:
        for _ in range(int(rng.integers(1, 4))):
            start = int(rng.choice(present))
            run = int(rng.choice([1, 1, 2, 3, 4]))
            q, t = start // 10, start % 10
            metal |= {q * 10 + k for k in range(t, min(8, t + run - 1) + 1) if q * 10 + k in present}
        if rng.random() < 0.3:
            # A front crown and its neighbour across the midline.
            pair = [(11, 21), (31, 41), (12, 11), (42, 41)][int(rng.integers(0, 4))]
            metal |= {f for f in pair if f in present}
    p["metal"] = sorted(metal)
    p["metal_depth"] = float(rng.uniform(-0.5, 1.5))
    p["metal_bloom"] = float(rng.uniform(0.0, 0.2))
    p["streak_gain"] = float(rng.uniform(0.3, 2.5))
    gaps = [f for f in p["missing"] if f % 10 != 8]
    p["implants"] = sorted(set(p["implants"]) | {f for f in gaps if rng.random() < 0.4})
    p["implant_crowns"] = [f for f in p["implants"] if rng.random() < 0.75]
    p["implant_crown_metal"] = bool(rng.random() < 0.7)
    if rng.random() < 0.4:
        p["root_density"] = float(rng.uniform(0.25, 0.8))
    return p


def add_cases(p, rng, crowd=0.5, lower=0.65, twist=False):
    """Draws into a phantom of `random_params` what numbering finds hard: a crowded front
    (the six front teeth of one jaw overlapping at their contacts, one of them displaced
    lingually or labially out of the arch with its neighbours closing over part of its
    place) and healed gaps (a single premolar or molar lost, its neighbours standing where
    they stood, the ridge over it lower and closed by cortical bone). `crowd` is the share of
    crowded fronts, `lower` the share of those in the lower jaw; with `twist` the teeth of a
    crowded phantom also turn about their long axes (the displaced one always)."""
    if rng.random() < crowd:
        quads = (3, 4) if rng.random() < lower else (1, 2)
        front = [q * 10 + k for q in quads for k in (1, 2, 3)]
        p["missing"] -= set(front)
        p["metal"] = [m for m in p["metal"] if m not in front]
        displaced = int(rng.choice([f for f in front if f % 10 < 3] + ([13, 23] if quads[0] == 1 else [])))
        p["crowd"] = dict(overlap=float(rng.uniform(0.6, 1.6)), displaced=displaced, slot=float(rng.uniform(0.4, 0.7)))
        shift = np.array(p["shift"], float)
        shift[PULP_TOOTH_ORDER.index(displaced)] = (-1 if rng.random() < 0.7 else 1) * rng.uniform(2.2, 3.5) * p["scale"]
        p["shift"] = shift
        if twist:
            # Crowded teeth turn in their sockets: the displaced one most, a third of the others less.
            turns = np.where(rng.random(32) < 0.3, rng.normal(0, 0.25, 32), 0.0)
            turns[PULP_TOOTH_ORDER.index(displaced)] = rng.normal(0, 0.3)
            p["twist"] = turns
    if rng.random() < 0.5:
        healed = {}
        for q in rng.choice([1, 2, 3, 4], size=int(rng.integers(1, 3)), replace=False):
            fdi = int(q) * 10 + int(rng.choice([4, 5, 6, 6, 6, 7]))
            healed[fdi] = float(rng.uniform(0.5, 3.0))
            p["missing"].add(fdi)
            p["missing"] -= {fdi - 1, fdi + 1}
        p["implants"] = [f for f in p["implants"] if f in p["missing"] and f not in healed]
        p["metal"] = [m for m in p["metal"] if m not in p["missing"]]
        p["healed"] = healed
    return p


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
