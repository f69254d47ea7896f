# SPDX-License-Identifier: LicenseRef-Quor
# A second, separately written model of lateral cephalograms, used only to judge the
# landmark network (eval_ceph.py); train_ceph.py never imports it.
#
# Every structure is a slab: a closed outline in head millimetres (x towards the face,
# y up, z towards the detector) smoothed by corner cutting, whose ray path at a point
# is 2 W sqrt(u (2 - u)) with u the depth inside the projected outline over a rounding
# radius, so edges fall off like the side of a rounded solid; shells subtract the same
# slab shrunk by their thickness, cavities add a negative density. Each vertex keeps
# its own z: the mandible runs from the ramus (z about +-48) into the symphysis (z 0),
# the molars sit at +-25, the ear canals at +-55, so a turned head gives double
# contours and a film's point source magnifies the near and far side differently.
# Landmarks are read off the final outlines (extreme points, deepest points of a
# concavity, tangent points, crossings), per side for paired structures and averaged.
#
# Two kinds of picture: "film" (point-source magnification 1.07...1.13, film or sensor
# grey curve, grain, blur, heel effect, wedge filter over the profile, ear rods,
# sometimes a nasion rod with a scale, label, collimation, facing either way, no pixel
# size for the program) and "projection" (parallel ray sums in the units of the
# program's lateral X-ray projection of a volume, a CBCT-like field that may cut the
# skull base and the nose, facing left, pixel size known).
import json
import math
import os
import struct
import sys
import zlib

import numpy as np
from scipy import ndimage

CODES = ["S", "N", "Or", "Po", "Ar", "Rt", "Go", "Mt", "Me", "Gn", "Pog", "B", "A", "ANS", "PNS", "Co",
         "U1E", "U1V", "U1A", "L1E", "L1V", "L1A", "U4", "L4", "U6", "L6",
         "Ns", "Prn", "Cm", "Sn", "Ls", "Li", "PogS"]

BONE, CORTEX, DENTIN, ENAMEL, SOFT, METAL = 1.75, 2.3, 2.7, 3.4, 1.0, 4.0


def cut_corners(points, rounds=3, closed=True):
    """Chaikin corner cutting of (n, 3) points (x, y, z); z is carried along."""
    p = np.asarray(points, float)
    for _ in range(rounds):
        q = np.roll(p, -1, axis=0) if closed else p[1:]
        a = p if closed else p[:-1]
        new = np.empty((2 * len(a), 3))
        new[0::2] = 0.75 * a + 0.25 * q
        new[1::2] = 0.25 * a + 0.75 * q
        p = new if closed else np.vstack([p[:1], new, p[-1:]])
    return p


def xyz(points, z):
    """2-D points with a z per point (scalar or list)."""
    p = np.asarray(points, float)
    zz = np.broadcast_to(np.asarray(z, float), (len(p),))
    return np.column_stack([p, zz])


def turn(points, deg, centre):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    p = np.asarray(points, float) - centre
    return np.column_stack([c * p[:, 0] - s * p[:, 1], s * p[:, 0] + c * p[:, 1]]) + centre


class Slab:
    def __init__(self, outline, mu, half_depth, radius, shell=0.0, smooth=3, cortex=0.0):
        self.outline = cut_corners(outline, smooth) if smooth else np.asarray(outline, float)
        self.mu, self.w, self.r, self.shell, self.cortex = mu, half_depth, radius, shell, cortex


def ellipse(cx, cy, rx, ry, n=24, deg=0.0):
    t = np.linspace(0, 2 * math.pi, n, endpoint=False)
    return turn(np.column_stack([cx + rx * np.cos(t), cy + ry * np.sin(t)]), deg, np.array([cx, cy]))


def band(a, b, width, n=2):
    """A rectangle of `width` around the segment a-b."""
    a, b = np.asarray(a, float), np.asarray(b, float)
    d = (b - a) / np.linalg.norm(b - a)
    nrm = np.array([-d[1], d[0]]) * width / 2
    return np.array([a + nrm, b + nrm, b - nrm, a - nrm])


def deepest(curve, a, b):
    """The point of `curve` farthest from the chord a-b (on either side)."""
    d = (b - a) / np.linalg.norm(b - a)
    off = np.abs((curve[:, 0] - a[0]) * d[1] - (curve[:, 1] - a[1]) * d[0])
    return curve[int(np.argmax(off))]


def tangent_point(curve, p, sign):
    """The point of `curve` where a line from p touches it: the extreme of the angle seen from p."""
    ang = np.unwrap(np.arctan2(curve[:, 1] - p[1], curve[:, 0] - p[0]))
    return curve[int(np.argmax(sign * ang))]


def arc(outline, lo, hi):
    """The part of a closed outline between indices lo...hi (wrapping)."""
    n = len(outline)
    idx = [(lo + i) % n for i in range(((hi - lo) % n) + 1)]
    return outline[idx]


def nearest_index(outline, p):
    return int(np.argmin(np.hypot(outline[:, 0] - p[0], outline[:, 1] - p[1])))


def segment_crossing(curve, line_a, line_b):
    """First crossing of a polyline with the infinite line a-b, or None."""
    d = line_b - line_a
    side = (curve[:, 0] - line_a[0]) * d[1] - (curve[:, 1] - line_a[1]) * d[0]
    for i in range(len(curve) - 1):
        if side[i] == 0:
            return curve[i]
        if side[i] * side[i + 1] < 0:
            f = side[i] / (side[i] - side[i + 1])
            return curve[i] + f * (curve[i + 1] - curve[i])
    return None


class Head:
    """One head: slabs in head mm (before the picture's projection) and per-side landmark outlines."""

    def __init__(self, rng):
        self.rng = rng
        self.slabs = []
        self.truth_parts = {}
        self._build()

    def u(self, a, b):
        return float(self.rng.uniform(a, b))

    def n(self, m, s):
        return float(self.rng.normal(m, s))

    def add(self, outline, z, mu, w, r, shell=0.0, smooth=3, cortex=0.0):
        s = Slab(xyz(outline, z), mu, w, r, shell, smooth, cortex)
        self.slabs.append(s)
        return s

    def _build(self):
        rng = self.rng
        k = self.u(0.9, 1.1)
        self.k = k
        cls = rng.choice(["I", "II", "III"], p=[0.4, 0.32, 0.28])
        self.cls = str(cls)
        sn = 71 * k * self.u(0.95, 1.05)
        sn_fh = self.n(7, 2.2)
        # cranial base: sella pit
        pit_r = self.u(4.2, 6.2)
        pit_d = self.u(0.8, 1.25)
        pit = [(-pit_r - 1.5, 3.5), (-pit_r, 1.0), (-pit_r * 0.9, -pit_r * pit_d * 0.7), (0, -pit_r * pit_d),
               (pit_r * 0.9, -pit_r * pit_d * 0.6), (pit_r * 1.05, 1.5), (pit_r + 2, 2.0)]
        body = [(pit_r + 6, 3.5), (pit_r + 16, 0), (pit_r + 17, -16), (2, -22 * k), (-14, -20 * k),
                (-12, -6), (-pit_r - 4, 4.5 + self.u(0, 2.5))]
        sphenoid = np.array(pit + body)
        self.add(sphenoid, 0, BONE, 14, 8, smooth=2)
        pit_curve = cut_corners(xyz(pit, 0), 2, closed=False)[:, :2]
        # the sella's centre: the centroid of the pit closed by the line between its rims
        closed = np.vstack([pit_curve, pit_curve[:1]])
        x, y = closed[:, 0], closed[:, 1]
        cross = x[:-1] * y[1:] - x[1:] * y[:-1]
        area = cross.sum() / 2
        S = np.array([((x[:-1] + x[1:]) * cross).sum() / (6 * area), ((y[:-1] + y[1:]) * cross).sum() / (6 * area)])
        self.add(ellipse(pit_r + 7, -10, 6.5, 5.5), 0, -BONE * 0.85, 12, 5)  # sphenoid sinus
        a_sn = math.radians(sn_fh)
        N0 = S + sn * np.array([math.cos(a_sn), math.sin(a_sn)])
        fh = S[1] - self.n(20, 2.5) * k
        # vault: outer and inner outline as one band, the brain case between the side walls
        front = np.array([N0[0] - 3, N0[1] + 6])
        top = self.u(82, 96) * k
        back = -self.u(88, 102) * k
        outer = [front, (front[0] - 2, front[1] + 25), (N0[0] - 22, top * 0.85), (10, top), (-50, top * 0.92),
                 (back * 0.95, top * 0.45), (back, 0), (back * 0.9, -38 * k), (back * 0.62, -62 * k)]
        outer = cut_corners(xyz(outer, 0), 3, closed=False)[:, :2]
        thick = self.u(5, 8)
        centre = np.array([-8, 10])
        inner = centre + (outer - centre) * (1 - thick / np.hypot(*(outer - centre).T))[:, None]
        self.add(np.vstack([outer, inner[::-1]]), 0, BONE * 1.05, 55, 30, smooth=0)
        self.add(np.vstack([inner, [(-20, -30), (pit_r + 14, -5)]]), 0, BONE * 0.5, 8, 3)
        # frontal sinus, nasal bones, anterior cranial base and orbital roofs
        self.add(ellipse(N0[0] - 6, N0[1] + self.u(12, 20), self.u(3, 6), self.u(7, 12), deg=-15), 0, -BONE, 10, 4)
        nose_tip_bone = N0 + np.array([self.u(11, 16), -self.u(18, 24)]) * k
        self.add(band(N0 + (0, 1), nose_tip_bone, 2.6), 0, BONE, 6, 1.5)
        self.add(band((pit_r + 10, 1), N0 - (6, 2), 6), 0, BONE * 0.8, 22, 3)
        self.add(np.array([(pit_r + 10, 3), N0 + (-10, 2), N0 + (-14, -18), (pit_r + 20, -14)]), 0, BONE * 0.6, 20, 6)
        # frontonasal: the frontal bone's face meets the nasal bone at N, the most anterior point of the suture
        frontal = [N0 + (-4, 30), N0 + (0.8, 14), N0 + (-0.5, 4), N0 + (0.4, -0.6), N0 + (-4, -1), N0 + (-9, 10),
                   N0 + (-8, 28)]
        fr = self.add(frontal, 0, BONE * 1.1, 20, 5)
        N = fr.outline[np.argmax(np.where(np.abs(fr.outline[:, 1] - N0[1]) < 1.2, fr.outline[:, 0], -1e9))][:2]
        self.truth_parts["S"] = [("pt", (S[0], S[1], 0.0))]
        self.truth_parts["N"] = [("pt", (N[0], N[1], 0.0))]
        # ear canals in the petrous bones, mastoids, orbits, cheek bones (both sides)
        po_x = S[0] - self.n(22, 3) * k
        por, orb, zyg = [], [], []
        for side in (-1, 1):
            zc = side * self.u(50, 58)
            self.add(ellipse(po_x - 6, fh - 4, 15, 9, deg=-20), zc, BONE * 1.15, 12, 5)
            self.add(ellipse(po_x - 12, fh - 16, 7, 11, deg=15), zc, BONE * 0.9, 9, 4)  # mastoid
            r_c = self.u(3.0, 4.2)
            canal = self.add(ellipse(po_x, fh - r_c, r_c * 1.1, r_c), zc, -BONE * 1.1, 9, 2.5)
            por.append((canal, zc))
            zo = side * self.u(30, 36)
            orx = N0[0] - self.u(10, 14) * k
            rim = self.add(ellipse(orx - 3, fh + self.u(16, 19), self.u(14, 17), self.u(16, 19), deg=-8), zo,
                           BONE * 0.9, 6, 2, shell=2.2)
            orb.append((rim, zo))
            zyg.append(self.add(ellipse(orx - 12, fh - 9, 16, 8, deg=-12), side * 45, BONE * 0.8, 10, 5))
        self.paired_extreme("Po", por, lambda o: o[np.argmax(o[:, 1])])
        self.paired_extreme("Or", orb, lambda o: o[np.argmax(-o[:, 1])])
        # basi-occiput and clivus, down to basion
        ba = np.array([S[0] - self.u(8, 12), S[1] - self.u(40, 46) * k])
        clivus = np.array([(-pit_r - 5, 4), (-pit_r - 1, -2), (ba[0] + 6, ba[1] + 2), ba, (ba[0] - 7, ba[1] + 6),
                           (-pit_r - 14, -8)])
        self.add(clivus, 0, BONE * 1.05, 16, 6, smooth=2)
        self.base_curve = cut_corners(xyz(np.vstack([clivus[3:], clivus[:1]]), 0), 2, closed=False)
        # upper jaw
        fh_gap = self.n(25, 2.5) * k
        pal_y = fh - fh_gap
        ans = np.array([N0[0] + self.n(3, 2.5), pal_y + self.n(0, 1.5)])
        if cls == "II":
            ans[0] += self.u(0, 3)
        pns = np.array([ans[0] - self.n(52, 3) * k, pal_y - self.u(-2, 3)])
        up_height = self.u(24, 29) * k
        u1_tip = ans + np.array([self.n(1, 2), -up_height])
        u1_incl = self.n(110, 6) + (6 if cls == "II" and rng.random() < 0.5 else 0)  # to the palatal plane
        if cls == "II" and rng.random() < 0.4:
            u1_incl -= 14  # retroclined (division 2)
        pal_dir = (ans - pns) / np.linalg.norm(ans - pns)
        a = math.radians(u1_incl)
        u_axis = np.array([pal_dir[0] * math.cos(a) - pal_dir[1] * math.sin(a),
                           pal_dir[0] * math.sin(a) + pal_dir[1] * math.cos(a)])  # tip -> apex
        u_len = self.n(23.5, 1.3) * k
        crest = u1_tip + u_axis * 10.5 * k
        a_depth = self.u(2, 4.5)
        maxilla = [pns + (-1, 0), pns + (6, 4), ans - pal_dir * 14 + (0, 3), ans + (-2, 1.5), ans + (2.5, 0.3),
                   ans + (-2.5, -1.5), ans + (-3 - a_depth * 0.6, -6), (crest[0] - a_depth * 0.4, crest[1] + 6),
                   crest + (2.6, 0), crest + (-8, -1), (pns[0] + 14, crest[1] + 1), (pns[0] + 4, pal_y - 10)]
        mx = self.add(np.array(maxilla), 0, BONE, 24, 8, smooth=2)
        o = mx.outline[:, :2]
        ia, ic = nearest_index(o, ans + (2.5, 0.3)), nearest_index(o, crest + (2.6, 0))
        ANS = o[np.argmax(o[:, 0] - 0.2 * np.abs(o[:, 1] - ans[1]))]
        PNS = o[np.argmin(o[:, 0] + 0.2 * np.abs(o[:, 1] - pns[1]))]
        front = min(arc(o, ia, ic), arc(o, ic, ia), key=len)  # the anterior contour: the short way round
        front = front[(front[:, 1] < ANS[1] - 2) & (front[:, 1] > o[ic][1] + 1)]
        A = deepest(front, ANS, o[ic]) if len(front) else o[ic]
        self.midline(ANS=ANS, PNS=PNS, A=A)
        self.add(np.array([pns + (3, 5), ans - pal_dir * 6 + (0, 4), N0 + (-8, -30), N0 + (-30, -22)]), 0,
                 -BONE * 0.55, 12, 5)  # nasal cavity
        for side in (-1, 1):
            self.add(ellipse(pns[0] + 22, pal_y + 14, 17, 11, deg=10), side * 30, -BONE * 0.6, 12, 6)
        # lower jaw: the bite decides where it sits
        overjet = {"I": self.n(2.5, 1), "II": self.u(5, 10), "III": -self.u(0.5, 4)}[cls]
        overbite = self.n(2.2, 1.4) + (self.u(0, 3) if cls == "II" else 0)
        l1_tip = u1_tip + np.array([-overjet, overbite])
        if cls == "III" and overjet < 0:
            l1_tip[1] = u1_tip[1] + self.u(-1, 1.5)
        mp = self.n(25, 5)  # mandibular plane to the Frankfort horizontal
        co = np.array([po_x + self.u(9, 14), fh + self.u(-2, 2)])
        l_incl = self.n(94, 6) + (5 if cls == "II" else -6 if cls == "III" else 0)  # to the mandibular plane
        l_len = self.n(21.5, 1.2) * k
        m = math.radians(-mp)
        mp_dir = np.array([math.cos(m), math.sin(m)])  # along the lower border towards the chin
        b = math.radians(-l_incl)
        l_axis = np.array([-mp_dir[0] * math.cos(b) + mp_dir[1] * math.sin(b),
                           -mp_dir[0] * math.sin(b) - mp_dir[1] * math.cos(b)])  # apex -> tip
        l1_apex = l1_tip - l_axis * l_len
        sym_h = self.u(30, 36) * k
        me = l1_tip - l_axis * 9 * k + np.array([-self.u(2, 6), 0])
        me = me - np.array([0, sym_h])
        me[1] = min(me[1], l1_apex[1] - self.u(7, 11))
        chin = self.u(3, 7)
        inf = l1_tip - l_axis * 9.5 * k + (1.6, 0)
        go = me - mp_dir * self.n(72, 4) * k
        ar_guess = co + (-2, -12)
        ramus_dir = (ar_guess - go) / np.linalg.norm(ar_guess - go)
        rams = []
        for side in (-1, 1):
            zr, dz = side * self.u(44, 50), side * self.u(-1.5, 1.5)
            pts = [co + (-3, -1.5), co + (-1.2, 1.2), co + (3.5, 1), co + (6, -4), co + (10, -12),  # condyle, notch
                   co + (16, -11), co + (22, 0), co + (23, -4), co + (19, -16),                      # coronoid
                   (co[0] + 21, pal_y - 12), (inf[0] - 26, inf[1] - 2), inf + (-3, 0), inf,        # crest
                   inf + (0.5, -6), (inf[0] - 1.2 - chin * 0.3, (inf[1] + me[1]) / 2 + 2),         # B concavity
                   (me[0] + 6 + chin, me[1] + 8), (me[0] + 4.5 + chin * 0.6, me[1] + 2.5), me + (0, -0.5),
                   me + (-8, -0.4), me + mp_dir * -30 + (0, self.u(1.5, 3.5)), go + mp_dir * 8 + (0, -self.u(0.5, 2.5)),
                   go + (-1.5, 2.5), go + ramus_dir * 12 + (-2.5, 0), ar_guess + (-1.5, 0), co + (-5, -8)]
            zs = [zr] * 9 + [zr * 0.6, zr * 0.3, zr * 0.05, 0, 0, 0, 0, 0, 0, zr * 0.05, zr * 0.4, zr * 0.85] + [zr] * 4
            ms = self.add(np.array(pts), np.array(zs) + dz, BONE * 0.8, 6, 4, cortex=2.0)
            rams.append((ms, pts))
        self.mandible = rams
        self.add(np.array([inf + (0.5, -2), (inf[0] - 1 - chin * 0.3, (inf[1] + me[1]) / 2 + 2),
                           (me[0] + 5 + chin, me[1] + 7), me + (0, 1), me + (-12, 4), (me[0] - 12, inf[1] - 8),
                           inf + (-6, -2)]), 0, BONE * 0.9, 8, 4)  # the symphysis between both cortices
        o = rams[0][0].outline[:, :2]
        ii = nearest_index(o, inf)
        ime = nearest_index(o, me + (0, -0.5))
        chin_curve = arc(o, ii, ime)
        Pog = chin_curve[np.argmax(chin_curve[:, 0])]
        ip = nearest_index(o, Pog)
        Me = chin_curve[np.argmin(chin_curve[:, 1])]
        B = deepest(arc(o, ii, ip)[1:-1], o[ii], Pog)
        Gn = deepest(arc(o, ip, nearest_index(o, Me)), Pog, Me)
        self.midline(Pog=Pog, Me=Me, B=B, Gn=Gn)
        # vertebrae and hyoid, airway
        for i in range(4):
            vy = ba[1] - 14 - i * self.u(14, 17) * k
            vx = ba[0] - self.u(14, 20) - i * 2.5
            self.add(ellipse(vx, vy, 8, 6, deg=8), 0, BONE * 0.9, 9, 4, shell=1.6)
            self.add(band((vx - 6, vy), (vx - 18, vy + 1), 7), 0, BONE * 0.7, 12, 4)
        self.add(ellipse(go[0] + 30, go[1] - 18, 6, 2.5, deg=-15), 0, BONE, 10, 2)
        self.add(np.array([(ba[0] + 5, ba[1] - 2), (ba[0] + 14, ba[1] - 8), (go[0] + 12, go[1] - 30),
                           (go[0] + 2, go[1] - 30), (ba[0] - 2, ba[1] - 12)]), 0, -SOFT * 0.85, 10, 5)  # airway
        # teeth
        self.upper_incisor = self.incisors(u1_tip, -u_axis, u_len, upper=True)
        self.lower_incisor = self.incisors(l1_tip, l_axis, l_len, upper=False)
        occ = (u1_tip + l1_tip) / 2
        tilt = math.radians(self.n(9, 3))
        occ_dir = np.array([-math.cos(tilt), math.sin(tilt)])  # along the bite plane backwards
        molar_shift = {"I": 0.0, "II": self.u(2, 5), "III": -self.u(2, 5)}[cls]
        self.back_teeth(occ, occ_dir, molar_shift)
        # soft tissue profile
        self.soft_profile(N, ANS, A, u1_tip, l1_tip, Pog, Me, B, go, k)
        self.crop_box = (min(outer[:, 0].min(), back) - 10, N[0] + 45, top + 12, Me[1] - 45)
        for code in CODES:
            assert code in self.truth_parts or code in ("Co", "Ar", "Rt", "Go", "Mt"), code

    def paired_extreme(self, code, slabs, pick):
        self.truth_parts[code] = [("side", slab, pick) for slab, _ in slabs]

    def midline(self, **points):
        for code, p in points.items():
            self.truth_parts[code] = [("pt", (p[0], p[1], 0.0))]

    def incisors(self, tip, axis, length, upper):
        """Central incisors (both sides, slightly apart when crowded); `axis` points from the apex to the tip."""
        rng = self.rng
        crowd = self.u(0, 1.6) if rng.random() < 0.5 else 0.0
        crown = (10.5 if upper else 9.0) * self.k
        labio = (7.0 if upper else 6.0) * self.k
        parts = []
        for side in (-1, 1):
            off = side * crowd / 2
            t = tip + np.array([off, 0]) + np.array([0, self.u(-0.4, 0.4)])
            ax = turn(axis[None, :], side * self.u(0, 3), np.zeros(2))[0]
            nrm = np.array([ax[1], -ax[0]])  # labial side (towards the face)
            if nrm[0] < 0:
                nrm = -nrm
            apex = t - ax * length
            pts = [t + nrm * 0.5, t + nrm * labio * 0.35 - ax * crown * 0.35, t + nrm * labio * 0.55 - ax * crown * 0.75,
                   t + nrm * labio * 0.45 - ax * crown, apex + nrm * 1.2 + ax * 4, apex,
                   apex - nrm * 1.2 + ax * 4, t - nrm * labio * 0.5 - ax * crown, t - nrm * labio * 0.45 - ax * crown * 0.6,
                   t - nrm * 0.8 - ax * crown * 0.2, t - nrm * 0.4]
            z = side * 4
            tooth = self.add(np.array(pts), z, DENTIN, 4.2, 0.5, smooth=3)
            enamel = [t + nrm * 0.5, t + nrm * labio * 0.35 - ax * crown * 0.35, t + nrm * labio * 0.55 - ax * crown * 0.75,
                      t + nrm * labio * 0.3 - ax * crown * 0.8, t - nrm * 0.3 - ax * crown * 0.2, t - nrm * 0.4]
            self.add(np.array(enamel), z, ENAMEL - DENTIN, 4.0, 0.4, smooth=2)
            self.add(band(t - ax * crown * 0.5, apex + ax * 2, 1.0), z, -DENTIN * 0.7, 1.0, 0.4)  # pulp
            parts.append((tooth, z, ax, nrm))
            # lateral incisor behind, more displaced when crowded
            lt = t + np.array([-self.u(1, 2.5) - crowd, self.u(0.5, 1.5) * (1 if upper else -1)])
            self.add(np.array([lt, lt - ax * 9 + nrm * 3, apex + ax * 2 - (2, 0), lt - ax * 9 - nrm * 3]),
                     side * 11, DENTIN, 3, 0.6)
        name = "U1" if upper else "L1"

        def tip_of(o, ax=parts[0][2]):
            return o[np.argmax(o[:, :2] @ ax)]

        def apex_of(o, ax=parts[0][2]):
            return o[np.argmin(o[:, :2] @ ax)]

        def labial_of(o, ax=parts[0][2], length=crown):
            proj = o[:, :2] @ ax
            crown_part = o[proj > proj.max() - length]
            return crown_part[np.argmax(crown_part[:, 0])]

        self.truth_parts[name + "E"] = [("side", p[0], tip_of) for p in parts]
        self.truth_parts[name + "A"] = [("side", p[0], apex_of) for p in parts]
        self.truth_parts[name + "V"] = [("side", p[0], labial_of) for p in parts]
        return parts

    def back_teeth(self, occ, occ_dir, molar_shift):
        """Canines, premolars and molars along the bite plane; cusp tips on the plane."""
        rng = self.rng
        k = self.k
        nrm = np.array([-occ_dir[1], occ_dir[0]])
        if nrm[1] < 0:
            nrm = -nrm  # up
        gaps = {"c": 8.5, "4": 16.0, "5": 23.0, "6": 31.5, "7": 42.0}
        for jaw, sgn in (("U", 1), ("L", -1)):
            shift = 0.0 if jaw == "U" else molar_shift + 2.5
            for side in (-1, 1):
                z = {t: side * v for t, v in {"c": 15, "4": 19, "5": 22, "6": 25, "7": 27}.items()}
                dz = self.u(-0.6, 0.6)
                for t, g in gaps.items():
                    width = {"c": 7.5, "4": 7.0, "5": 6.8, "6": 10.5, "7": 9.5}[t] * k
                    along = g * k + shift + self.u(-0.8, 0.8) + (self.u(-1.5, 1.5) if t in "c4" and rng.random() < 0.3 else 0)
                    base = occ + occ_dir * along + nrm * sgn * 0.6 + nrm * (self.u(-0.5, 0.5))
                    crown = (7.5 if t in "67" else 8.5) * k
                    root = (12 if t in "67" else 14 if t != "c" else 17) * k
                    up = nrm * sgn
                    # a mesial (front) and distal cusp; the mesio-buccal cusp tip is the front one
                    front = -occ_dir  # towards the incisors
                    cusp_m = base + front * width * 0.25
                    cusp_d = base - front * width * 0.25
                    pts = [cusp_m, base + up * 1.2, cusp_d, cusp_d - front * width * 0.22 + up * 1.5,
                           base - front * width * 0.5 + up * crown, base - front * width * 0.3 + up * (crown + root),
                           base + front * width * 0.3 + up * (crown + root), base + front * width * 0.5 + up * crown,
                           cusp_m + front * width * 0.22 + up * 1.5]
                    if t == "c":
                        pts = [base, base + front * 3.5 + up * 5, base + front * 2.5 + up * (crown + root),
                               base - front * 1.5 + up * (crown + root), base - front * 3.5 + up * 5]
                    tooth = self.add(np.array(pts), z[t] + dz, DENTIN, width * 0.4, 0.8, smooth=2)
                    self.add(np.array(pts[:4] + pts[-1:]) if t != "c" else np.array(pts[:2] + pts[-1:]),
                             z[t] + dz, ENAMEL - DENTIN, width * 0.35, 1.2, smooth=2)
                    if t in "567" and rng.random() < 0.15:
                        self.add(ellipse(*(base + up * 3), 2.5, 1.8), z[t] + dz, METAL - DENTIN, 2, 1)
                    if t in "46":
                        code = jaw + t
                        at = nearest_index(tooth.outline, cusp_m)
                        self.truth_parts.setdefault(code, []).append(("side", tooth, lambda o, i=at: o[i]))

    def soft_profile(self, N, ANS, A, u1, l1, Pog, Me, B, go, k):
        t = lambda a, b: self.u(a, b)  # noqa: E731
        fore = N + (t(6, 9), 30)
        ns = N + (t(5, 8), t(-1, 2))
        nose_len = t(44, 56) * k
        prn = ANS + (t(27, 36) * k, t(12, 20))
        cm = prn + (-t(5, 8), -t(5, 8))
        sn = ANS + (t(13, 18), -t(1, 4))
        ls = (u1[0] + t(12, 17), (sn[1] + u1[1]) / 2 - 3)
        sto = (u1[0] + t(6, 9), u1[1] + 1.5)
        li = (l1[0] + t(12, 16), l1[1] - t(6, 9))
        lmf = (B[0] + t(9, 13), B[1])
        pogs = Pog + (t(10, 14), 0)
        mes = Me + (t(0, 4), -t(7, 10))
        dorsum = (ns[0] + nose_len * 0.45, (ns[1] + prn[1]) / 2 + 2)
        profile = [(fore[0] - 10, fore[1] + 35), fore, ns + (1.5, 6), ns, (ns[0] + 1, ns[1] - 5), dorsum,
                   prn + (-1, 3), prn, prn + (-0.5, -3), cm, cm + (-3, -2.5), sn + (2, 0.6), sn, sn + (0.6, -2.5), ls,
                   (ls[0] - 1, ls[1] - 4), sto, (sto[0] - 3, sto[1] - 0.5), (sto[0] - 1, sto[1] - 1.5), li,
                   (li[0] - 2, li[1] - 5), lmf, (pogs[0] - 1.5, pogs[1] + 6), pogs, (pogs[0] - 2, pogs[1] - 7), mes,
                   (mes[0] - 20, mes[1] - 4), (go[0] + 10, go[1] - 40), (go[0] - 20, go[1] - 60),
                   (go[0] - 85, go[1] - 60), (go[0] - 90, go[1] + 40), (-110 * k, 30), (-60, 110 * k), (20, 115 * k)]
        soft = self.add(np.array(profile), 0, SOFT, 62, 30, smooth=3)
        o = soft.outline[:, :2]
        lo = lambda p: nearest_index(o, p)  # noqa: E731
        prof = o[lo(fore):lo(mes) + 1]
        near = lambda p, r: prof[np.hypot(prof[:, 0] - p[0], prof[:, 1] - p[1]) < r]  # noqa: E731
        seg = near(ns, 9)
        Ns = seg[np.argmin(seg[:, 0])]
        Prn = prof[np.argmax(prof[:, 0])]
        seg = near(ls, 6)
        Ls = seg[np.argmax(seg[:, 0])]
        seg = near(li, 6)
        Li = seg[np.argmax(seg[:, 0])]
        seg = near(pogs, 8)
        PogS = seg[np.argmax(seg[:, 0])]
        ip, isn = lo(prn), lo(sn)
        # subnasale: where the columella's lower contour meets the lip, the sharpest turn of the outline there
        seg = o[isn - 6:isn + 7]
        v1, v2 = seg[1:-1] - seg[:-2], seg[2:] - seg[1:-1]
        bend = np.abs(np.arctan2(v1[:, 0] * v2[:, 1] - v1[:, 1] * v2[:, 0], (v1 * v2).sum(1)))
        Sn = seg[1 + int(np.argmax(bend))]
        col = o[ip + 2:lo(Sn) - 1]
        col = col[np.hypot(col[:, 0] - Sn[0], col[:, 1] - Sn[1]) > 4]
        Cm = tangent_point(col, Sn, -1) if len(col) else cm
        self.midline(Ns=Ns, Prn=Prn, Ls=Ls, Li=Li, PogS=PogS, Sn=Sn, Cm=Cm)
        # wider cheeks and lips over the jaws, the nose narrower than the face
        self.add(np.array([(N[0] - 5, N[1] - 10), ANS + (5, 0), (u1[0] + 6, u1[1]), Pog + (4, 0), Me + (-5, -3),
                           go + (5, 5), (go[0], N[1] - 30)]), 0, SOFT * 0.5, 30, 20)

    # -- landmarks in the picture's frame -----------------------------------------------------------

    def landmarks(self, P3):
        """Every landmark in the detector plane (u anterior, v up, mm) under the projection P3 (n x 3 -> n x 2)."""
        out = {}
        for code, parts in self.truth_parts.items():
            pts = []
            for part in parts:
                if part[0] == "pt":
                    pts.append(P3(np.array([part[1]]))[0])
                else:
                    pts.append(part[2](P3(part[1].outline)))
            out[code] = np.mean(pts, axis=0)
        out.update(self.mandible_points(P3, out["Me"]))
        return out

    def mandible_points(self, P3, me):
        """Co, Ar, Rt, Go and Mt of each side's outline, averaged: Ar where the back of the ramus crosses the
        skull base's shadow, Rt and Mt where the lines from Ar and Me touch the ramus and the lower border,
        Go the point of the angle nearest the crossing of those two lines."""
        found = {c: [] for c in ("Co", "Ar", "Rt", "Go", "Mt")}
        base = P3(self.base_curve)
        for slab, ctrl in self.mandible:
            o = P3(slab.outline)
            go_guess = P3(xyz(np.array([ctrl[21]]), slab.outline[nearest_index(slab.outline, ctrl[21]), 2]))[0]
            idx = lambda p: nearest_index(slab.outline, p)  # noqa: E731
            condyle = arc(o, idx(ctrl[24]), idx(ctrl[2]))
            co = condyle[np.argmax(condyle[:, 1] - 0.3 * condyle[:, 0])]
            lower = arc(o, idx(ctrl[17]), idx(ctrl[21]))
            ramus = arc(o, idx(ctrl[20]), idx(ctrl[0]))
            ar, at = None, len(ramus) - 1
            for i in range(len(ramus) - 1):
                hit = _segments_cross(ramus[i], ramus[i + 1], base)
                if hit is not None:
                    ar, at = hit, i
                    break
            if ar is None:
                ar = ramus[at]
            below = ramus[:at + 1]
            below = below[below[:, 1] < ar[1] - 12]
            d = below - ar
            rt = below[np.argmax(np.arctan2(-d[:, 0], -d[:, 1]))]
            back = lower[lower[:, 0] < (me[0] + go_guess[0]) / 2]
            d = back - me
            mt = back[np.argmin(np.arctan2(d[:, 1], -d[:, 0]))]
            x = _line_cross(ar, rt, me, mt)
            angle = arc(o, idx(ctrl[19]), idx(ctrl[23]))
            go = angle[nearest_index(angle, x)] if x is not None else rt
            for c, v in zip(("Co", "Ar", "Rt", "Go", "Mt"), (co, ar, rt, go, mt)):
                found[c].append(v)
        return {c: np.mean(v, axis=0) for c, v in found.items()}


def _segments_cross(p, q, curve):
    for i in range(len(curve) - 1):
        a, b = curve[i], curve[i + 1]
        d1, d2 = q - p, b - a
        den = d1[0] * d2[1] - d1[1] * d2[0]
        if abs(den) < 1e-12:
            continue
        w = a - p
        s = (w[0] * d2[1] - w[1] * d2[0]) / den
        t = (w[0] * d1[1] - w[1] * d1[0]) / den
        if 0 <= s <= 1 and 0 <= t <= 1:
            return p + s * d1
    return None


def _line_cross(a, b, c, d):
    d1, d2 = b - a, d - c
    den = d1[0] * d2[1] - d1[1] * d2[0]
    if abs(den) < 1e-9:
        return None
    w = c - a
    s = (w[0] * d2[1] - w[1] * d2[0]) / den
    return a + s * d1


def _touch(curve, p):
    """The point of `curve` where a line from `p` touches it (the curve bulges away from the line)."""
    ang = np.unwrap(np.arctan2(curve[:, 1] - p[1], curve[:, 0] - p[0]))
    i, j = int(np.argmax(ang)), int(np.argmin(ang))
    inner = [x for x in (i, j) if 0 < x < len(curve) - 1]
    return curve[inner[0]] if inner else curve[i]


# -- pictures ---------------------------------------------------------------------------------------------

def fill(poly, shape):
    """Even-odd fill of a polygon given in pixel coordinates (column, row; centres at integers)."""
    h, w = shape
    q = np.roll(poly, -1, axis=0)
    rows = np.arange(h)[:, None]
    y0, y1 = poly[None, :, 1], q[None, :, 1]
    x0, x1 = poly[None, :, 0], q[None, :, 0]
    spans = (y0 <= rows) != (y1 <= rows)
    with np.errstate(divide="ignore", invalid="ignore"):
        x = x0 + (rows - y0) * (x1 - x0) / (y1 - y0)
    r, e = np.nonzero(spans)
    col = np.clip(np.ceil(x[r, e]), 0, w).astype(int)
    toggles = np.zeros((h, w + 1), np.int32)
    np.add.at(toggles, (r, col), 1)
    return (np.cumsum(toggles, axis=1)[:, :w] % 2).astype(bool)


def slab_path(d, w, r):
    u = np.clip(d / r, 0, 1)
    return 2 * w * np.sqrt(u * (2 - u))


def render(head, to_pixels, shape, pixel_mm):
    """Ray sums (relative attenuation x mm) of every slab on a picture of `shape`."""
    value = np.zeros(shape, np.float64)
    for slab in head.slabs:
        poly = to_pixels(slab.outline)
        lo = np.floor(poly.min(0)).astype(int) - 2
        hi = np.ceil(poly.max(0)).astype(int) + 3
        lo = np.maximum(lo, 0)
        hi = np.minimum(hi, [shape[1], shape[0]])
        if np.any(hi - lo < 2):
            continue
        mask = fill(poly - lo, (hi[1] - lo[1], hi[0] - lo[0]))
        if not mask.any():
            continue
        d = ndimage.distance_transform_edt(mask) * pixel_mm
        path = slab_path(d, slab.w, slab.r)
        if slab.shell:
            path = path - slab_path(np.maximum(d - slab.shell, 0), slab.w, slab.r)
        if slab.cortex:  # a denser rim on a solid
            path = path + 0.6 * (path - slab_path(np.maximum(d - slab.cortex, 0), slab.w, slab.r))
        value[lo[1]:hi[1], lo[0]:hi[0]] += slab.mu * path
    return np.maximum(value, 0)


def picture(seed, kind, pixel_mm=None):
    """One picture of `kind` ("film" or "projection"): the image (8-bit grey for a film, 16-bit ray sums for a
    projection) and its truth; `pixel_mm` fixes the pixel size (drawn otherwise)."""
    rng = np.random.default_rng(seed)
    head = Head(rng)
    film = kind == "film"
    yaw, roll = np.clip(rng.normal(0, 2.5), -6, 6), np.clip(rng.normal(0, 1.5), -4, 4)
    po = head.truth_parts["Po"][0][1].outline.mean(0)
    centre = np.array([po[0], po[1]])
    dist_src, dist_det = 1524.0, rng.uniform(110, 170)

    def P3(p):
        p = np.asarray(p, float)
        x, y, z = p[:, 0] - centre[0], p[:, 1] - centre[1], p[:, 2]
        cy, sy = math.cos(math.radians(yaw)), math.sin(math.radians(yaw))
        cr, sr = math.cos(math.radians(roll)), math.sin(math.radians(roll))
        x, z = x * cy - z * sy, x * sy + z * cy
        y, z = y * cr - z * sr, y * sr + z * cr
        m = (dist_src + dist_det) / (dist_src + z) if film else 1.0
        return np.column_stack([centre[0] + m * x, centre[1] + m * y])

    mag = (dist_src + dist_det) / dist_src if film else 1.0
    marks = head.landmarks(P3)
    tilt = rng.normal(0, 4 if film else 3)
    pix = rng.uniform(0.3, 0.42) if film else rng.uniform(0.28, 0.45)
    pix = pixel_mm or pix
    x0, x1, yt, yb = head.crop_box
    if film:
        box = (x0 * mag - rng.uniform(0, 10), x1 * mag + rng.uniform(5, 25), yt * mag + rng.uniform(-25, 10),
               yb * mag - rng.uniform(0, 20))
    else:
        # a CBCT field: centred near the jaws, wide or narrow, cutting the vault, the nose or the skull base
        cx = marks["PNS"][0] + rng.uniform(-25, 15)
        cyv = (marks["ANS"][1] + marks["Me"][1]) / 2 + rng.uniform(-5, 35)
        wd, ht = rng.uniform(150, 215), rng.uniform(130, 200)
        box = (cx - wd / 2, cx + wd / 2, cyv + ht / 2, cyv - ht / 2)
    width, height = int((box[1] - box[0]) / pix), int((box[2] - box[3]) / pix)
    face_left = (not film) or rng.random() < 0.5
    mid = np.array([(box[0] + box[1]) / 2, (box[2] + box[3]) / 2])

    def to_pixels(p):
        q = P3(p) if p.shape[1] == 3 else p
        q = turn(q, tilt, mid)
        col = (box[1] - q[:, 0]) / pix - 0.5 if face_left else (q[:, 0] - box[0]) / pix - 0.5
        return np.column_stack([col, (box[2] - q[:, 1]) / pix - 0.5])

    value = render(head, to_pixels, (height, width), pix / mag)
    truth = {}
    for code in CODES:
        c, r = to_pixels(marks[code][None, :])[0]
        if 0 <= c <= width - 1 and 0 <= r <= height - 1:
            truth[code] = [round(float(c), 2), round(float(r), 2)]
    meta = {"seed": int(seed), "kind": kind, "class": head.cls, "pixel_mm": round(pix, 4),
            "magnification": round(mag, 4), "facing": "left" if face_left else "right", "points": truth}
    if film:
        return film_look(value, head, marks, to_pixels, rng, pix), meta
    value = ndimage.gaussian_filter(value, rng.uniform(0.3, 0.9)) + rng.normal(0, rng.uniform(0.3, 1.5), value.shape)
    return np.round(np.clip(value, 0, 65535)).astype(np.uint16), meta


def film_look(value, head, marks, to_pixels, rng, pix):
    h, w = value.shape
    rows, cols = np.mgrid[0:h, 0:w]
    # cephalostat: ear rods (a ring and a plastic holder up to the top) and sometimes a nasion rod with a scale
    extra = np.zeros_like(value)
    for side, (slab, _) in zip((-1, 1), [(p[1], 0) for p in head.truth_parts["Po"]]):
        c, r = to_pixels(slab.outline).mean(0) + rng.normal(0, 1.5 / pix, 2)
        rad = rng.uniform(3.5, 5.5) / pix
        ring = np.abs(np.hypot(cols - c, rows - r) - rad) < 0.9 / pix
        extra += ring * 6.0
        extra += ((np.abs(cols - c) < 4 / pix) & (rows < r - rad)) * 5.0
    if rng.random() < 0.5:
        c, r = to_pixels(marks["Ns"][None, :])[0]
        c += np.sign(w / 2 - c) * -rng.uniform(1, 4) / pix
        rod = (np.abs(cols - c) < 2.5 / pix) & (rows < r)
        ticks = rod & ((rows.astype(int) // max(int(1 / pix), 1)) % 5 == 0)
        extra += rod * 4 + ticks * 20
    value = value + extra
    # soft-tissue wedge over the profile, heel effect along the tube axis
    face = to_pixels(np.array([[marks["A"][0] + 5, 0.0]]))[0][0]
    toward = -1 if face < w / 2 else 1
    wedge = 1 / (1 + np.exp(-(cols - face) * toward / (6 / pix))) * rng.uniform(20, 45)
    exposure = np.exp(-0.02 * (value + wedge))
    heel = 1 + rng.uniform(-0.2, 0.2) * (rows / h - 0.5) + rng.uniform(-0.1, 0.1) * (cols / w - 0.5)
    log_e = np.log10(exposure * heel + 1e-6)
    if rng.random() < 0.5:
        # film: a sigmoid density curve, grain, then a scan
        l0 = np.percentile(log_e, rng.uniform(40, 60))
        g = rng.uniform(2.0, 3.5)
        density = 1 / (1 + np.exp(-g * (log_e - l0) * 2.3))
        grey = 1 - density
        grey = grey + ndimage.gaussian_filter(rng.normal(0, rng.uniform(0.02, 0.05), grey.shape), 0.7)
        grey = ndimage.gaussian_filter(grey, rng.uniform(0.5, 1.4))
    else:
        # sensor: log signal, local contrast and an unsharp mask, quantum noise
        grey = -log_e
        grey = grey + rng.normal(0, rng.uniform(0.005, 0.02), grey.shape) * np.sqrt(1 + 20 * (1 - exposure))
        blur = ndimage.gaussian_filter(grey, 20 / pix)
        grey = grey + rng.uniform(0.3, 1.2) * (grey - blur) - rng.uniform(0.0, 0.5) * blur
        grey = grey + rng.uniform(0.5, 1.5) * (grey - ndimage.gaussian_filter(grey, 1.5 / pix))
    lo, hi = np.percentile(grey, [rng.uniform(0.2, 3), rng.uniform(97, 99.8)])
    grey = np.clip((grey - lo) / max(hi - lo, 1e-6), 0, 1) ** rng.uniform(0.7, 1.4)
    if rng.random() < 0.4:  # collimation: unexposed film outside a rounded field
        m = rng.uniform(0.02, 0.07)
        inside = (np.abs(cols / w - 0.5) < 0.5 - m) & (np.abs(rows / h - 0.5) < 0.5 - m * rng.uniform(0.3, 1))
        grey = np.where(inside, grey, 0.93)
    if rng.random() < 0.3:  # a label
        r0, c0 = int(rng.uniform(0.02, 0.1) * h), int(0.03 * w)
        grey[r0:r0 + h // 14, c0:c0 + w // 5] = 0.95
        for i in range(5):
            rr = r0 + 3 + i * max(h // 80, 3)
            grey[rr:rr + 2, c0 + 4:c0 + int(w // 5 * rng.uniform(0.4, 0.95))] = 0.1
    return (grey * 255).astype(np.uint8)


def write_png(path, image):
    """8- or 16-bit grey PNG (zlib, no filter)."""
    h, w = image.shape
    depth = 16 if image.dtype == np.uint16 else 8
    data = image.astype(">u2" if depth == 16 else np.uint8).tobytes()
    stride = w * depth // 8
    raw = b"".join(b"\0" + data[i * stride:(i + 1) * stride] for i in range(h))

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_set(folder, first_seed, count, kinds=("film", "projection"), pixel_mm=None):
    """`count` pictures of each kind from seeds first_seed...; PNG plus a JSON of the truth each."""
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        for j, kind in enumerate(kinds):
            seed = first_seed + i * len(kinds) + j
            image, meta = picture(seed, kind, pixel_mm)
            stem = os.path.join(folder, f"{kind}_{seed}")
            write_png(stem + ".png", image)
            with open(stem + ".json", "w") as f:
                json.dump(meta, f)


if __name__ == "__main__":
    # ceph_heldout.py FOLDER FIRST_SEED COUNT [--pixel MM] [kinds...]
    args = sys.argv[4:]
    pixel = None
    if args[:1] == ["--pixel"]:
        pixel, args = float(args[1]), args[2:]
    write_set(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), tuple(args) or ("film", "projection"), pixel)
