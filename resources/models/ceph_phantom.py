# SPDX-License-Identifier: LicenseRef-Quor
# Script-made lateral cephalograms for the landmark network (train_ceph.py).
#
# A head is a list of primitives in head millimetres (X towards the face, Y up, the
# sella centre at the origin), each adding to a lateral ray sum the way
# Volume::cephProjection's X-ray mode does: the value of a pixel is the sum over the
# ray of min(max(mu, 0), 4) times the path length in mm, with mu = (HU + 1000) / 1000
# (soft tissue 1, bone 2...2.6, dentin 2.8, enamel 3.6, air 0). A primitive's path
# length across the head comes from its outline: ellipsoids and shells analytically,
# tubes as cylinders, regions by their depth inside the outline with a brighter
# cortical rim. Structures on both sides of the head (ramus, molars, orbits, ear
# canals, ...) are drawn twice, shifted by the head's yaw and roll times their distance
# from the mid-plane, so a turned head shows double contours; their landmark is the
# mean of the two sides, as a tracer puts it.
#
# The landmarks are points of the drawn outlines (the control points the curves pass
# through, the lowest point of the orbit rim, the top of the ear canal, the crossing
# of the ramus with the skull base), so every label sits on what the picture shows.
import math

import numpy as np
from scipy import ndimage

# The landmarks the network places, in the program's catalogue order.
CODES = ["S", "N", "Or", "Po", "Ar", "Rt", "Go", "Mt", "Me", "Gn", "Pog", "B", "A", "ANS", "PNS", "Co",
         "U1E", "U1V", "U1A", "L1E", "L1V", "L1A", "U4", "L4", "U6", "L6",
         "Ns", "Prn", "Cm", "Sn", "Ls", "Li", "PogS"]
# Landmarks whose mutual distances estimate the scale of a picture without a pixel size.
SIZE_POINTS = ["S", "N", "Or", "Po", "ANS", "PNS", "Go", "Me", "Pog", "Ar", "U1E", "B"]


def catmull(points, closed=False, per=8):
    """A Catmull-Rom curve through `points` (n x 2), `per` samples per span."""
    p = np.asarray(points, float)
    if closed:
        ext = np.vstack([p[-1], p, p[0], p[1]])
        spans = len(p)
    else:
        ext = np.vstack([2 * p[0] - p[1], p, 2 * p[-1] - p[-2]])
        spans = len(p) - 1
    t = np.linspace(0, 1, per, endpoint=False)[:, None]
    out = []
    for i in range(spans):
        p0, p1, p2, p3 = ext[i], ext[i + 1], ext[i + 2], ext[i + 3]
        out.append(0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t ** 2 +
                          (-p0 + 3 * p1 - 3 * p2 + p3) * t ** 3))
    if not closed:
        out.append(p[-1:])
    return np.vstack(out)


def rot(points, centre, deg):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    d = np.asarray(points, float) - centre
    return np.stack([centre[0] + c * d[..., 0] - s * d[..., 1], centre[1] + s * d[..., 0] + c * d[..., 1]], -1)


# ---------------------------------------------------------------------------------------------
# Rendering of primitives on a grid of pixel centres (xs: columns in mm, ys: rows in mm)


class Grid:
    def __init__(self, xs, ys):
        self.xs = np.asarray(xs, np.float32)
        self.ys = np.asarray(ys, np.float32)
        self.value = np.zeros((len(self.ys), len(self.xs)), np.float32)

    def window(self, lo, hi, margin=2.0):
        """Row and column slices covering the box lo...hi (mm) and the coordinates there."""
        x0, x1 = min(lo[0], hi[0]) - margin, max(lo[0], hi[0]) + margin
        y0, y1 = min(lo[1], hi[1]) - margin, max(lo[1], hi[1]) + margin
        step_x = float(self.xs[1] - self.xs[0])
        step_y = float(self.ys[1] - self.ys[0])
        cx = sorted(((x0 - self.xs[0]) / step_x, (x1 - self.xs[0]) / step_x))
        ry = sorted(((y0 - self.ys[0]) / step_y, (y1 - self.ys[0]) / step_y))
        c0, c1 = max(0, math.floor(cx[0])), min(len(self.xs), math.ceil(cx[1]) + 1)
        r0, r1 = max(0, math.floor(ry[0])), min(len(self.ys), math.ceil(ry[1]) + 1)
        if c1 <= c0 or r1 <= r0:
            return None
        X, Y = np.meshgrid(self.xs[c0:c1], self.ys[r0:r1])
        return (slice(r0, r1), slice(c0, c1)), X, Y


def polyline_distance(X, Y, pts):
    """Distance to a polyline and the arc parameter (segment index + fraction) of the nearest point."""
    best = np.full(X.shape, np.inf, np.float32)
    param = np.zeros(X.shape, np.float32)
    for i in range(len(pts) - 1):
        ax, ay = pts[i]
        bx, by = pts[i + 1]
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy
        t = np.clip(((X - ax) * dx + (Y - ay) * dy) / ll, 0, 1) if ll > 0 else np.zeros_like(X)
        d = np.hypot(X - ax - t * dx, Y - ay - t * dy)
        closer = d < best
        best = np.where(closer, d, best)
        param = np.where(closer, i + t, param)
    return best, param


def fill_polygon(xs, ys, poly):
    """Even-odd fill of a closed outline on the pixel centres xs (columns) by ys (rows)."""
    a = np.asarray(poly, float)
    b = np.roll(a, -1, axis=0)
    inside = np.zeros((len(ys), len(xs)), bool)
    order = np.argsort(xs)
    xs_sorted = xs[order]
    for i, y in enumerate(ys):
        crosses = (a[:, 1] > y) != (b[:, 1] > y)
        if not crosses.any():
            continue
        a1, b1 = a[crosses], b[crosses]
        xc = np.sort(a1[:, 0] + (y - a1[:, 1]) * (b1[:, 0] - a1[:, 0]) / (b1[:, 1] - a1[:, 1]))
        count = np.searchsorted(xc, xs_sorted, side="right")
        row = np.zeros(len(xs), bool)
        row[order] = (count % 2) == 1
        inside[i] = row
    return inside


def draw(grid, prim):
    kind = prim[0]
    if kind == "ellipsoid":  # centre, semi-axes, angle, half depth, mu
        _, (cx, cy), (ax, ay), angle, half, mu = prim
        r = max(ax, ay)
        w = grid.window((cx - r, cy - r), (cx + r, cy + r))
        if w is None:
            return
        sl, X, Y = w
        a = math.radians(angle)
        u = ((X - cx) * math.cos(a) + (Y - cy) * math.sin(a)) / ax
        v = (-(X - cx) * math.sin(a) + (Y - cy) * math.cos(a)) / ay
        grid.value[sl] += mu * 2 * half * np.sqrt(np.clip(1 - u * u - v * v, 0, None))
    elif kind == "tube":  # polyline, radii per point, depth factor, mu
        _, pts, radii, factor, mu = prim
        pts = np.asarray(pts, float)
        radii = np.asarray(radii, float)
        w = grid.window(pts.min(0) - radii.max(), pts.max(0) + radii.max())
        if w is None:
            return
        sl, X, Y = w
        d, param = polyline_distance(X, Y, pts)
        i = np.clip(np.floor(param).astype(int), 0, len(pts) - 2)
        f = param - i
        r = radii[i] * (1 - f) + radii[i + 1] * f
        grid.value[sl] += mu * factor * 2 * np.sqrt(np.clip(r * r - d * d, 0, None))
    elif kind == "region":  # closed outline, depth, ramp (mm), rim, rim width, mu
        _, poly, depth, ramp, rim, rim_w, mu = prim
        poly = np.asarray(poly, float)
        w = grid.window(poly.min(0), poly.max(0), margin=3 * rim_w + 2)
        if w is None:
            return
        sl, X, Y = w
        step = abs(float(grid.xs[1] - grid.xs[0]))
        inside = fill_polygon(X[0], Y[:, 0], poly)
        din = ndimage.distance_transform_edt(inside) * step
        dout = ndimage.distance_transform_edt(~inside) * step
        sd = np.where(inside, din - 0.5 * step, 0.5 * step - dout)
        cover = np.clip(sd / max(ramp, 1e-3), 0, 1)
        body = depth * np.sqrt(cover)
        edge = rim * np.exp(-np.abs(sd) / rim_w) * np.clip(sd / step + 0.5, 0, 1)
        grid.value[sl] += mu * (body + edge)
    elif kind == "shell":  # centre, outer semi-axes, thickness, half depth, mu, cut line (x, y pairs)
        _, (cx, cy), (ax, ay), thick, half, mu, cut = prim
        w = grid.window((cx - ax, cy - ay), (cx + ax, cy + ay))
        if w is None:
            return
        sl, X, Y = w
        outer = 2 * half * np.sqrt(np.clip(1 - ((X - cx) / ax) ** 2 - ((Y - cy) / ay) ** 2, 0, None))
        hi = half - thick
        inner = 2 * hi * np.sqrt(np.clip(1 - ((X - cx) / (ax - thick)) ** 2 - ((Y - cy) / (ay - thick)) ** 2, 0, None))
        cut = np.asarray(cut, float)
        base = np.interp(X, cut[:, 0], cut[:, 1])
        keep = np.clip((Y - base) / 6.0 + 0.5, 0, 1)
        grid.value[sl] += mu * (outer - inner) * keep


def render(prims, xs, ys):
    grid = Grid(xs, ys)
    for prim in prims:
        draw(grid, prim)
    return np.clip(grid.value, 0, None)


# ---------------------------------------------------------------------------------------------
# The head


def _tooth_axis(apex, tip, crown_len, r_crown, r_neck, r_root):
    """Axis points from apex to tip with their radii (a crown widest a third from the tip)."""
    apex, tip = np.asarray(apex, float), np.asarray(tip, float)
    length = np.linalg.norm(tip - apex)
    u = (tip - apex) / length
    at = lambda s: apex + u * s  # noqa: E731
    pts = [at(0), at(length * 0.45), at(length - crown_len), at(length - crown_len * 0.35), at(length - 0.6), tip]
    radii = [0.5, r_root, r_neck, r_crown, r_crown * 0.55, 0.35]
    return np.array(pts), np.array(radii), u


def _labial_point(apex, tip, crown_len, r_crown, r_neck, sign=1):
    """The most forward point of an incisor crown outline (sign +1 faces +X)."""
    pts, radii, u = _tooth_axis(apex, tip, crown_len, r_crown, r_neck, 1.0)
    outline = []
    for s in np.linspace(0, 1, 60):
        seg = pts[2] + (pts[5] - pts[2]) * s
        # radius along the crown, as the tube interpolates it
        cum = np.concatenate([[0], np.cumsum(np.linalg.norm(np.diff(pts, axis=0), axis=1))])
        pos = np.linalg.norm(seg - pts[0])
        r = np.interp(pos, cum, radii)
        n = np.array([u[1], -u[0]])
        if n[0] * sign < 0:
            n = -n
        outline.append(seg + n * r)
    outline = np.array(outline)
    return outline[np.argmax(outline[:, 0] * sign)]


class Head:
    """One random head: its primitives and its landmarks (head mm)."""

    def __init__(self, rng, wide=1.0):
        """`wide` > 1 widens the anatomical ranges about their middles (jaws, cranial base, incisors,
        nose and lips) and adds shape draws of its own; 1 draws exactly the heads it always drew."""
        self.rng = rng
        self.wide = wide
        self.prims = []
        self.points = {}
        self._build()

    def u(self, a, b):
        return float(self.rng.uniform(a, b))

    def w(self, a, b):
        """A draw from a...b, its half-width times `wide` about the middle."""
        if self.wide == 1.0:
            return self.u(a, b)
        c = (a + b) / 2
        return self.u(c - (c - a) * self.wide, c + (b - c) * self.wide)

    def jitter(self, mm):
        """A random offset of up to `mm` per axis, drawn only for widened heads."""
        return np.zeros(2) if self.wide == 1.0 else self.rng.uniform(-mm, mm, 2) * (self.wide - 1)

    def add(self, *prim):
        self.prims.append(prim)

    def both(self, hw, make):
        """Draws a paired structure on both sides; `make(shift)` adds the primitives for one side."""
        for side in (-1, 1):
            make(np.array([side * hw * self.yaw, side * hw * self.roll]))

    def _build(self):
        u = self.u
        w = self.w
        rng = self.rng
        self.yaw = math.sin(math.radians(u(-4, 4) if rng.random() < 0.8 else u(-8, 8)))
        self.roll = math.sin(math.radians(u(-3, 3)))
        size = w(0.88, 1.12)
        tall = w(0.93, 1.07)
        scale = np.array([size, size * tall])
        bone = u(0.8, 1.25)     # bone density
        teeth = u(0.85, 1.15)
        soft = w(0.85, 1.15)
        S = np.zeros(2)
        sc = lambda p: np.asarray(p, float) * scale  # noqa: E731

        # --- cranium and skull base
        N = sc((68, 8)) + [w(-3, 3), w(-3, 3)]
        sn_turn = w(-4, 4)
        N = rot(N, S, sn_turn)
        cran = lambda p: rot(sc(p), S, sn_turn)  # noqa: E731
        vault_c = cran((-20, 12)) + [u(-3, 3), u(-4, 4)]
        vault_ax = N[0] - vault_c[0] + 0.2
        vault_ay = 98 * scale[1] * u(0.95, 1.05)
        cut = np.array([[-200, -60], [-110, -60], [-70, -50], [-40, -44], [-22, -24], [-5, -6], [40, -2],
                        [N[0] - 4, N[1] - 6], [200, N[1] - 6]])
        self.add("shell", tuple(vault_c), (vault_ax, vault_ay), u(5, 8), 70 * size, bone * 1.05, cut)
        self.add("ellipsoid", tuple(N + [-4 + u(-1, 1), 13 + u(-2, 2)]), (8 * size, 10 * size), 0, 15, bone * 1.0)
        self.add("ellipsoid", tuple(N + [-6, 16]), (5, 7), 0, 10, -u(0.4, 0.9))  # frontal sinus
        nasal_end = N + rot(sc((15, -21)), (0, 0), w(-8, 8))
        self.add("tube", [N + [-0.5, 1], (N + nasal_end) / 2 + [1.5, 0], nasal_end], [2.0, 1.6, 0.8], 3.5, bone)
        # sella turcica: a cup around S, the dorsum behind, the clinoid above
        rs = 5.5 * size * w(0.85, 1.15)
        arc = np.array([[rs * math.cos(a), rs * math.sin(a)] for a in np.radians(np.linspace(165, 375, 22))])
        self.add("tube", arc, np.full(len(arc), 1.1), 5, bone * 1.1)
        dorsum_top = np.array([-rs + u(-1, 1), rs * u(1.1, 1.7)])
        self.add("tube", [arc[0], dorsum_top], [1.3, 1.6], 5, bone * 1.1)
        self.add("tube", [arc[-1], arc[-1] + [2, 1.5], arc[-1] + [u(-4, -2), 2.5]], [1.2, 1.2, 0.8], 5, bone)
        self.add("ellipsoid", (8 * size, -13 * size), (16 * size, 11 * size), 0, 13, bone * 0.45)  # sphenoid body
        self.add("ellipsoid", (16 * size, -10 * size), (10 * size, 7 * size), u(-10, 10), 10, -u(0.6, 1.0))
        planum = [arc[-1] + [2, 1.5], cran((25, 9)), cran((45, 12)), N + [-6, 4]]
        self.add("tube", planum, [1.8, 2.2, 2.2, 1.6], 10, bone * 0.8)
        self.add("tube", [(-4, -2), cran((-17, -22)), cran((-29, -40))], [3.5, 4.5, 3.5], 3, bone)  # clivus
        # --- orbits, cheek bones, ear canals, petrous and mastoid bone
        orbit_c = cran((54, -6)) + [w(-3, 3), w(-2, 2)]
        orbit_r = np.array([15, 16]) * size * u(0.9, 1.1)
        ring = np.array([orbit_c + orbit_r * [math.cos(a), math.sin(a)] for a in np.linspace(0, 2 * math.pi, 33)])
        self.points["Or"] = orbit_c - [0, orbit_r[1]]
        self.both(35, lambda sh: self.add("tube", ring + sh, np.full(len(ring), 1.4), 3, bone * 0.9))
        self.both(35, lambda sh: self.add("ellipsoid", tuple(orbit_c + sh), tuple(orbit_r * 0.85), 0, 12, -0.3))
        zyg = [orbit_c + [-8, -14], orbit_c + [-14, -26], orbit_c + [-8, -36]]
        self.both(45, lambda sh: self.add("tube", np.array(zyg) + sh, [2.5, 3.5, 2.5], 3, bone * 0.9))
        Po = cran((-22, -22)) + [w(-3, 3), w(-3, 3)]
        self.points["Po"] = Po
        canal_r = u(3.2, 4.5)
        self.both(58, lambda sh: self.add("ellipsoid", tuple(Po + sh - [0, canal_r]), (canal_r, canal_r), 0, 12, -1.0))
        self.both(55, lambda sh: self.add("ellipsoid", tuple(Po + sh + [-6, 3]), (20 * size, 9 * size), 15, 9,
                                          bone * 0.9))
        self.both(52, lambda sh: self.add("ellipsoid", tuple(Po + sh + [-9, -16]), (7, 12), -10, 8, bone * 0.7))

        # --- upper jaw
        m_shift = np.array([w(-4, 4), w(-3, 3)])
        m_turn = w(-3, 3)
        PNS0, ANS0 = sc((20, -40)), sc((74, -38))
        maxi = lambda p: rot(sc(p), PNS0, m_turn) + m_shift  # noqa: E731
        PNS, ANS = maxi((20, -40)), maxi((74, -38)) + [w(-2, 2), 0]
        A = maxi((67, -46.5)) + [w(-2, 1.5), w(-1.5, 1.5)]
        prosthion = maxi((71, -56.5))
        maxilla = catmull([PNS, maxi((22, -48)), maxi((28, -55)), maxi((40, -57.5)), maxi((55, -59)), prosthion,
                           maxi((69.5, -51)), A, maxi((69, -41.5)), ANS, maxi((62, -37)), maxi((40, -37)),
                           maxi((25, -37.5))], closed=True)
        self.add("region", maxilla, 30, 4, 6, 1.2, bone * 0.7)
        self.add("tube", [PNS, maxi((45, -39.5)), ANS - [3, 0], ANS], [2.0, 2.5, 1.6, 0.5], 6, bone)  # palate
        self.both(30, lambda sh: self.add("ellipsoid", tuple(maxi((42, -24)) + sh), (15 * size, 11 * size), 0, 11,
                                          -u(0.6, 1.0)))
        nasal = [maxi((25, -36)), maxi((70, -36)), maxi((66, -20)), cran((62, 0)), cran((40, -2)), maxi((28, -15))]
        self.add("region", nasal, 22, 6, 0, 1, -0.9)
        self.both(20, lambda sh: self.add("ellipsoid", tuple(maxi((21, -24)) + sh), (2.5, 10), 10, 5, -0.8))
        self.points.update(PNS=PNS, ANS=ANS, A=A)

        # --- lower jaw: turned about the condyle, longer or shorter
        j_turn = w(-6, 7)
        j_len = w(0.92, 1.08)
        # widened heads also vary the ramus height and lower face height (the jaw's vertical scale)
        j_tall = 1.0 if self.wide == 1.0 else u(1 - 0.07 * self.wide, 1 + 0.07 * self.wide)
        cond = sc((-10, -25))
        mand = lambda p: rot(cond + (sc(p) - cond) * [j_len, j_tall], cond, j_turn)  # noqa: E731
        ctrl = {
            "Co": (-11, -21.5), "c1": (-14.5, -24.5), "c2": (-15.2, -31), "c3": (-15, -45), "c4": (-14, -60),
            "Rt": (-12.5, -72), "Go": (-7.5, -86), "g1": (-2, -92), "Mt": (8, -96.5), "m1": (25, -101),
            "m2": (45, -108.5), "Me": (60, -117), "Gn": (66.5, -114), "g2": (69.5, -109.5), "Pog": (71, -103),
            "p1": (69.5, -96), "B": (65.5, -88), "b1": (66.5, -80), "Id": (68, -72.5), "a1": (63, -71.5),
            "a2": (50, -70), "a3": (30, -67), "a4": (15, -65), "r1": (9, -56), "r2": (6, -45), "cor": (4.5, -36),
            "r3": (1, -38), "notch": (-2, -44), "n1": (-5, -38), "n2": (-7, -30), "n3": (-6, -25)}
        chin = np.array([w(-2, 2), w(-2, 2)])
        # widened heads: the gonial angle opens or closes (the ramus turns about the jaw's angle) and
        # every outline point moves a little, so the jaw's outline is not one template scaled
        ramus_keys = ("Co", "c1", "c2", "c3", "c4", "Rt", "cor", "r1", "r2", "r3", "notch", "n1", "n2", "n3")
        gonial = 0.0 if self.wide == 1.0 else u(-5 * (self.wide - 1), 5 * (self.wide - 1))
        P = {}
        for k, p in ctrl.items():
            q = mand(p)
            if k in ("Gn", "g2", "Pog", "p1", "Me"):
                q = q + chin
            if k in ramus_keys and gonial:
                q = rot(q, mand(ctrl["Go"]), gonial)
            P[k] = q + self.jitter(1.5)
        P["B"] = P["B"] + [w(-1.5, 1.0), 0]
        outline = catmull(list(P.values()), closed=True)
        hw_of = lambda x: 48 * np.clip((62 - x) / 70, 0, 1) ** 0.8  # noqa: E731
        tmpl = np.array([mand(p) for p in ctrl.values()])
        dense_t = catmull(tmpl, closed=True)
        for side in (-1, 1):
            sh = side * np.outer(hw_of(dense_t[:, 0]), [self.yaw, self.roll])
            self.add("region", outline + sh, 9, 3, 7, 1.3, bone * 1.0)
        for k in ("Rt", "Go", "Mt", "Me", "Gn", "Pog", "B", "Co"):
            self.points[k] = P[k]
        # articulare: where the back of the ramus crosses the lower edge of the skull base
        base_line = [cran((2, -12)), cran((-16, -31)), cran((-34, -44))]
        self.add("tube", base_line, [3, 3.5, 3], 4, bone * 0.9)
        self.points["Ar"] = _crossing(catmull([P["c1"], P["c2"], P["c3"], P["c4"]], per=40), base_line, 3.5, P["c3"])
        self.both(50, lambda sh: self.add("tube", [cran((-18, -18)) + sh, cran((-10, -16.5)) + sh,
                                                   cran((-3, -21)) + sh, cran((3, -27)) + sh], [1.5, 1.8, 1.8, 1.4], 5,
                                          bone * 0.8))

        # --- teeth
        occl = np.array([w(-1.5, 1.5), w(-2, 2)])  # the bite's place against the jaws
        U1E = maxi((74.5, -63.5)) + occl * [1, 0.5] + [w(-2, 2), 0]
        U1A = maxi((63, -37)) + [w(-2, 2), w(-2, 2)]
        U1A = rot(U1A, U1E, w(-8, 8))
        L1E = mand((71, -61)) + [w(-1.5, 1.5), w(-1.5, 1.5)]
        L1A = rot(mand((58, -84.5)), L1E, w(-8, 8))
        dent, enamel = 1.8 * teeth, 0.9 * teeth

        def incisor(apex, tip, crown, rc, rn, rr, hw, sign):
            pts, radii, uu = _tooth_axis(apex, tip, crown, rc, rn, rr)

            def one(sh):
                self.add("tube", pts + sh, radii, 1.0, dent)
                self.add("tube", pts[2:] + sh, radii[2:] * 0.92, 1.0, enamel)
                self.add("tube", pts[1:4] + sh, [0.5, 0.6, 0.3], 1.0, -dent * 0.8)
            self.both(hw, one)
            return _labial_point(apex, tip, crown, rc, rn, sign)

        self.points["U1V"] = incisor(U1A, U1E, 10.5, 3.6, 3.2, 2.4, 4, 1)
        self.points["L1V"] = incisor(L1A, L1E, 9.5, 3.0, 2.7, 2.0, 3, 1)
        self.points.update(U1E=U1E, U1A=U1A, L1E=L1E, L1A=L1A)
        back = lambda p, d: p + [-d, 0]  # noqa: E731
        incisor(back(U1A, 3), back(U1E, 2.5) + [0, 1.5], 9.5, 3.1, 2.8, 2.0, 11, 1)
        incisor(back(L1A, 2), back(L1E, 1.8) + [0, -0.5], 9.0, 2.8, 2.6, 1.9, 8, 1)
        u3 = maxi((66, -63)) + occl * [1, 0.5]
        incisor(maxi((56, -30)), u3, 10, 3.8, 3.4, 2.6, 17, 1)
        l3 = mand((64.5, -61))
        incisor(mand((54, -89)), l3, 10, 3.4, 3.1, 2.4, 15, 1)
        U4 = maxi((50, -63)) + occl * [1, 0.5]
        L4 = mand((53.5, -63.4))
        U6 = maxi((33, -59.5)) + occl * [1, 0.5] + [w(-2, 2), w(-1, 1)]
        L6 = mand((35.5, -60.2)) + [w(-2, 2), w(-1, 1)]
        self.points.update(U4=U4, L4=L4, U6=U6, L6=L6)
        for cusp, hw in ((U4, 21), (U4 + [-6.8, -0.5], 23)):
            incisor(cusp + [-2, 21], cusp, 8, 3.6, 3.2, 2.4, hw, 1)
        for cusp, hw in ((L4, 20), (L4 + [-7, 0.5], 22)):
            incisor(cusp + [-1.5, -21], cusp, 8, 3.5, 3.1, 2.4, hw, 1)
        metal = [rng.random() < 0.15 for _ in range(4)]
        self._molar(U6, +1, 24, dent, enamel, metal[0], 10.0)
        self._molar(U6 + [-10.5, 1.0], +1, 26, dent, enamel, metal[1], 9.0)
        self._molar(L6, -1, 24, dent, enamel, metal[2], 11.0)
        self._molar(L6 + [-11.2, -1.0], -1, 26, dent, enamel, metal[3], 10.0)

        # --- spine, airway, hyoid
        sp = np.array([u(-5, 5), u(-4, 4)])
        spine_turn = u(-8, 8)
        for k in range(5):
            c = rot(sc((-28 - 1.5 * k, -64 - 17 * k)), sc((-28, -64)), spine_turn) + sp
            body = catmull([c + [-7, 6], c + [7, 6.5], c + [7.5, -6], c + [-7, -6.5]], closed=True)
            self.add("region", body, 16, 3, 4, 1.0, bone * 0.5)
            self.add("ellipsoid", tuple(c + [-22, 1]), (8, 4.5), 0, 10, bone * 0.6)
        self.add("ellipsoid", tuple(rot(sc((-27, -47)), sc((-28, -64)), spine_turn) + sp), (4, 8), 0, 6, bone * 0.6)
        airway = [PNS + [-12, 3], PNS + [-17, -14], sc((-8, -80)) + sp, sc((-7, -110)) + sp, sc((-9, -160)) + sp]
        self.add("tube", airway, [5, u(3, 6), u(4, 7), u(4, 7), 6], 2.5, -1.0)
        if rng.random() < 0.6:
            self.add("tube", [PNS + [3, -4], ANS + [-12, -7]], [1.2, 1.6], 15, -0.8)
        self.add("ellipsoid", tuple(mand((22, -120)) + [0, u(-6, 4)]), (7, 3), 20, 10, bone * 0.8)

        # --- the skin; the lower face follows the jaw
        t_soft = lambda d: d * soft * u(0.9, 1.1)  # noqa: E731
        face_up = np.array([w(-3, 3), 0])
        low = lambda p: mand(p) + [t_soft(0) + w(-2.5, 2.5), 0]  # noqa: E731
        nose = w(0.85, 1.2)
        Ns = N + [t_soft(9), -2 + w(-1.5, 1.5)]
        # widened heads: the nose tip also turns up or down and the lips pout or fall back
        Prn = ANS + np.array([29, 10]) * nose + face_up + self.jitter(4)
        Sn = ANS + [14 * soft + w(-2, 2), -5 + w(-1.5, 1.5)]
        Cm = (Prn + Sn) / 2 + [1.5, -2.5 * nose]
        Ls = A + [23 * soft + w(-2, 2), -8.5 + w(-1.5, 1.5)] + self.jitter(2)
        stomion = (U1E + L1E) / 2 + [12 * soft, 0]
        Li = low((89, -70)) + [0, w(-1.5, 1.5)] + self.jitter(2)
        PogS = P["Pog"] + [12 * soft + w(-2, 2), w(-1.5, 1.5)]
        fold = P["B"] + [14 * soft, 2]
        softMe = P["Me"] + [4, -8 * soft]
        skin = [cran((30, 108)), cran((58, 88)), cran((73, 60)), N + [13 * soft, 24], N + [13 * soft, 10], Ns,
                N + [14, -10], Prn + [-9, 9], Prn, Prn + [-2, -5] * np.array([1, nose]), Cm, Sn,
                (Sn + Ls) / 2 + [0.5, 0], Ls, stomion + [1, 2], stomion, stomion + [2, -2.5], Li, Li + [-3, -7], fold,
                (fold + PogS) / 2 + [1.5, 0], PogS, PogS + [-3, -11], softMe + [9, -1], softMe, softMe + [-19, -2],
                sc((28, -131)), sc((14, -140)), sc((8, -160)), sc((6, -190)), sc((-70, -190)), sc((-78, -150)),
                sc((-88, -115)), sc((-106, -75)), sc((-116, -30)), vault_c + [-vault_ax - 5, 0],
                sc((-100, 60)), sc((-72, 95)), sc((-30, 116)), sc((10, 117))]
        skin_curve = catmull(skin, closed=True)
        self.prims.insert(0, ("region", skin_curve, 135 * u(0.9, 1.1), 42, 0, 1, 1.0))
        self.points.update(Ns=Ns, Prn=Prn, Cm=Cm, Sn=Sn, Ls=Ls, Li=Li, PogS=PogS)
        self.points["S"] = S
        self.points["N"] = N
        self.skin = skin_curve

    def _molar(self, cusp, up, hw, dent, enamel, metal, width):
        """A molar seen from the side: the mesio-buccal cusp at `cusp`, crown towards -X, roots away from
        the bite (up = +1 for the upper jaw)."""
        c = np.asarray(cusp, float)
        s = up
        w = width
        crown = [c + [1.6, s * 2.2], c, c + [-w * 0.27, s * 1.4], c + [-w * 0.5, s * 0.2], c + [-w * 0.8, s * 1.6],
                 c + [-w - 0.4, s * 3.5], c + [-w - 0.3, s * 7.5], c + [-w * 0.85, s * 19], c + [-w * 0.6, s * 9.5],
                 c + [-w * 0.35, s * 9.5], c + [-w * 0.05, s * 20], c + [1.8, s * 7.5]]
        outline = catmull(crown, closed=True, per=6)
        cap = catmull(crown[:6] + [c + [-w - 0.2, s * 6], c + [1.7, s * 6]], closed=True, per=6)

        def one(sh):
            self.add("region", outline + sh, 9, 2.5, 1.5, 0.8, dent)
            self.add("region", cap + sh, 5, 1.5, 2.0, 0.8, enamel)
            if metal:
                self.add("region", catmull([c + [-1, s * 1.0], c + [-w * 0.7, s * 1.0], c + [-w * 0.6, s * 4.5],
                                            c + [-1.5, s * 4]], closed=True, per=4) + sh, 6, 0.8, 2, 0.6, 3.0)
        self.both(hw, one)

    def landmarks(self):
        return np.array([self.points[c] for c in CODES], float)


def _crossing(curve, line, radius, fallback):
    """The first point of `curve` that lies within `radius` of the polyline `line` (the edge of a band)."""
    line = np.asarray(line, float)
    d, _ = polyline_distance(curve[:, 0:1].astype(np.float32), curve[:, 1:2].astype(np.float32), line)
    d = d[:, 0] - radius
    for i in range(1, len(curve)):
        if d[i - 1] > 0 >= d[i] or d[i - 1] <= 0 < d[i]:
            t = d[i - 1] / (d[i - 1] - d[i])
            return curve[i - 1] + (curve[i] - curve[i - 1]) * t
    return np.asarray(fallback, float)


# ---------------------------------------------------------------------------------------------
# Whole pictures

CANVAS_X = (-140.0, 148.0)   # head mm covered by the training canvas, columns
CANVAS_Y = (118.0, -170.0)   # rows, top first


def canvas(head, step=1.0):
    """The head's ray sums on the training canvas, one pixel per `step` mm; pixel (i, j) is centred at
    (CANVAS_X[0] + j * step, CANVAS_Y[0] - i * step)."""
    xs = np.arange(CANVAS_X[0], CANVAS_X[1], step)
    ys = np.arange(CANVAS_Y[0], CANVAS_Y[1], -step)
    return render(head.prims, xs, ys)


def lateral(head, pixel_mm, box, rng=None):
    """A lateral projection of the field `box` = (x0, x1, ytop, ybottom) in head mm, facing left as the
    program's lateral projection does (columns run from the face backwards), with pixel size
    `pixel_mm`; returns the integer ray sums and the landmarks in pixel coordinates."""
    x0, x1, yt, yb = box
    width = int(round((x1 - x0) / pixel_mm))
    height = int(round((yt - yb) / pixel_mm))
    xs = x1 - (np.arange(width) + 0.5) * pixel_mm   # column 0 is the most anterior
    ys = yt - (np.arange(height) + 0.5) * pixel_mm
    value = render(head.prims, xs, ys)
    if rng is not None:
        value = value + rng.normal(0, 0.6, value.shape).astype(np.float32)
    pts = head.landmarks()
    cols = (x1 - pts[:, 0]) / pixel_mm - 0.5
    rows = (yt - pts[:, 1]) / pixel_mm - 0.5
    return np.round(np.clip(value, 0, None)).astype(np.int32), np.stack([cols, rows], 1)


def auto_window_gray(values):
    """The program's grey bytes of a projection: the automatic wide window (1st and 99.5th
    percentiles of about 20,000 samples), then (v - low) / (high - low) clamped, times 255, truncated."""
    flat = values.reshape(-1)
    stride = 1 if flat.size < 20000 else flat.size // 20000
    picked = np.sort(flat[::stride])
    m = float(len(picked))
    at = lambda f: float(picked[min(int(f * m), len(picked) - 1)])  # noqa: E731
    low, high = at(0.01), at(0.995)
    centre, width = (low + high) / 2, max(high - low, 1.0)
    lo, hi = centre - width / 2, centre + width / 2
    t = (values.astype(np.float64) - lo) / max(hi - lo, 1.0)
    t = np.where(np.isnan(t) | (t < 0), 0, np.minimum(t, 1))
    return (t * 255).astype(np.uint8)
