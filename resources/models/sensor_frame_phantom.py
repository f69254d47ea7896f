# SPDX-License-Identifier: LicenseRef-Quor
# A second, independent model of the intra-oral sensor for judging CAI.mdl: frames the
# network never saw in training, with their own anatomy, sensor physics and damage.
# Each frame is written as the sensor would deliver it (raw 16-bit counts) together
# with the factory calibration that goes with it (gains, listed defects) and the
# undamaged raw frame, so the program's own processing can be run on it and compared
# with the truth (the undamaged frame times the gains).
#
#   /usr/bin/python3 resources/models/sensor_frame_phantom.py --seeds 3000-3099 --out /tmp/cai-report
#
# One file per seed, "frame-<seed>.qcf": zlib over the little-endian layout that
# tools/caieval/CaiFrameFile.cpp reads (see write_frame below).
import argparse
import os
import struct
import zlib

import numpy as np
from scipy import ndimage

H, W = 423, 288
BAND = range(204, 211)
MAGIC = b"QCAIFRM1"


def spectral_noise(rng, slope, lo=0.0):
    """Noise with a power-law spectrum |f|^-slope (bone trabeculae, soft tissue),
    normalised to unit deviation."""
    fy = np.fft.fftfreq(H)[:, None]
    fx = np.fft.rfftfreq(W)[None, :]
    f = np.sqrt(fx * fx + fy * fy)
    f[0, 0] = 1.0
    amp = f ** (-slope) * (f > lo)
    amp[0, 0] = 0.0
    spec = amp * (rng.standard_normal(amp.shape) + 1j * rng.standard_normal(amp.shape))
    n = np.fft.irfft2(spec, s=(H, W))
    return (n / (n.std() + 1e-12)).astype(np.float64)


def polygon_inside(yy, xx, pts):
    """Even-odd fill of a closed polygon over the pixel grid."""
    inside = np.zeros(yy.shape, bool)
    n = len(pts)
    for i in range(n):
        y0, x0 = pts[i]
        y1, x1 = pts[(i + 1) % n]
        cond = (y0 > yy) != (y1 > yy)
        xint = x0 + (yy - y0) * (x1 - x0) / (y1 - y0 + 1e-9)
        inside ^= cond & (xx < xint)
    return inside


def tooth_outline(rng, cx, cej, crown_h, width, root_len, roots, up):
    """Outline points (row, column) of a tooth: a rounded crown above the cemento-enamel
    junction and one or two tapering roots below it (`up` flips it for the upper jaw)."""
    s = -1.0 if up else 1.0
    pts = []
    # crown: a superellipse arc from the mesial to the distal junction
    for t in np.linspace(np.pi, 2 * np.pi, 24):
        cx_ = cx + 0.5 * width * np.sign(np.cos(t)) * abs(np.cos(t)) ** 0.7
        cy_ = cej + s * crown_h * np.sign(np.sin(t)) * abs(np.sin(t)) ** 0.8
        pts.append((cy_, cx_))
    # roots back along the distal side to the mesial one, away from the crown
    def along(frac):
        return cej + s * root_len * frac

    if roots == 1:
        pts += [(along(0.6), cx + width * 0.32), (along(1.0), cx + width * 0.06),
                (along(1.0), cx - width * 0.06), (along(0.6), cx - width * 0.32)]
    else:
        spread = width * rng.uniform(0.05, 0.2)
        pts += [(along(1.0), cx + width * 0.3 + spread), (along(0.97), cx + width * 0.18 + spread),
                (along(0.35), cx), (along(0.97), cx - width * 0.18 - spread),
                (along(1.0), cx - width * 0.3 - spread)]
    pts.append((cej, cx - 0.5 * width))
    return pts


def anatomy(rng):
    """Attenuation map (line integrals) of one periapical or bite-wing view."""
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float64)
    att = np.zeros((H, W))
    up = rng.random() < 0.5
    # the alveolar crest runs roughly across the frame; bone lies on the root side
    crest = rng.uniform(110, 250) + rng.uniform(-25, 25) * np.sin(xx / rng.uniform(60, 160) + rng.uniform(0, 6))
    bone_side = (yy < crest) if up else (yy > crest)
    bone_edge = ndimage.gaussian_filter(bone_side.astype(float), rng.uniform(3, 9))
    trabecular = spectral_noise(rng, rng.uniform(0.9, 1.5), lo=0.01)
    marrow = np.clip(trabecular * rng.uniform(0.15, 0.35) + rng.uniform(0.5, 0.9), 0, None)
    att += bone_edge * marrow
    # cortical plate near the lower border, sometimes
    if rng.random() < 0.4:
        border = rng.uniform(360, 460)
        att += rng.uniform(0.3, 0.7) * np.exp(-((yy - border) / rng.uniform(8, 20)) ** 2)
    # cheek and tongue: broad soft shadows
    for _ in range(rng.integers(1, 4)):
        cy, cx, r = rng.uniform(0, H), rng.uniform(0, W), rng.uniform(80, 260)
        att += rng.uniform(0.05, 0.35) * np.exp(-((yy - cy) ** 2 + (xx - cx) ** 2) / (2 * r * r))
    # teeth side by side along the arch, from crowded to spaced
    n = rng.integers(2, 5)
    pitch = W / n * rng.uniform(0.75, 1.1)
    start = rng.uniform(-pitch * 0.4, pitch * 0.3)
    for k in range(n):
        cx = start + (k + 0.5) * pitch + rng.uniform(-8, 8)
        width = pitch * rng.uniform(0.75, 1.05)
        cej = float(crest[0, int(np.clip(cx, 0, W - 1))]) + rng.uniform(15, 45) * (1 if up else -1)
        crown_h = rng.uniform(55, 110)
        root_len = rng.uniform(140, 230)
        outline = tooth_outline(rng, cx, cej, crown_h, width, root_len, 1 if rng.random() < 0.55 else 2, up)
        body = polygon_inside(yy, xx, outline)
        if not body.any():
            continue
        dist = ndimage.distance_transform_edt(body)
        thickness = np.sqrt(np.clip(dist / (0.25 * width), 0, 1))
        dentin = rng.uniform(0.9, 1.6)
        att += dentin * thickness
        # periodontal space: a thin dark gap just outside the root inside the bone
        ring = ndimage.binary_dilation(body, iterations=2) & ~body & bone_side
        att -= 0.15 * ring * bone_edge
        # enamel cap on the crown
        crown = body & ((yy > cej) if up else (yy < cej))
        cap = crown & (dist < rng.uniform(6, 14))
        att += rng.uniform(0.4, 1.0) * cap
        # pulp chamber and canal
        canal = body & (np.abs(xx - cx) < width * rng.uniform(0.05, 0.09)) & (dist > 5)
        filled = rng.random() < 0.2
        att += (rng.uniform(1.5, 3.0) if filled else -rng.uniform(0.3, 0.6)) * canal
        if rng.random() < 0.3:  # metal crown or amalgam: hard-edged, very dense
            if rng.random() < 0.5:
                metal = crown & (dist > rng.uniform(0, 4))
            else:
                fy = cej + (1 if up else -1) * crown_h * rng.uniform(0.3, 0.7)
                metal = ((np.abs(yy - fy) / rng.uniform(6, 18)) ** 4 + (np.abs(xx - cx) / rng.uniform(8, 25)) ** 4) < 1
            att += rng.uniform(3.0, 6.0) * metal
    if rng.random() < 0.15:  # an implant: a threaded post in the bone
        cx = rng.uniform(40, W - 40)
        thread = 1 + 0.12 * np.sign(np.sin(yy / 3.0))
        post = (np.abs(xx - cx) < rng.uniform(12, 20) * thread) & bone_side
        att += rng.uniform(4.0, 7.0) * post
    return att


def scintillator_blur(img, rng):
    """Light spread of the scintillator: a narrow core and a wide low halo."""
    core = ndimage.gaussian_filter(img, rng.uniform(0.4, 1.0))
    halo = ndimage.uniform_filter(img, int(rng.integers(9, 25)))
    a = rng.uniform(0.03, 0.12)
    return (1 - a) * core + a * halo


def sensor(rng):
    """Sensitivity map (whose inverse the factory gains are), dark level and the noise
    parameters of one sensor."""
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float64)
    shading = 1 + rng.uniform(-0.12, 0.12) * (yy / H - 0.5) + rng.uniform(-0.08, 0.08) * ((xx - W / 2) / W) ** 2 * 4
    tiles = np.ones((H, W))
    for c0 in range(0, W, 72):  # read-out tiles of 72 columns with their own gain
        tiles[:, c0:c0 + 72] *= rng.uniform(0.93, 1.07)
    prnu = 1 + rng.normal(0, rng.uniform(0.005, 0.03), (H, W))
    sensitivity = np.clip(shading * tiles * prnu, 0.5, 1.6)
    gains = np.round(16384.0 / sensitivity) / 16384.0  # the calibration's gains, 14 fraction bits
    dark = rng.uniform(20, 300) + rng.normal(0, rng.uniform(1, 6), (1, W))  # column fixed pattern
    dark = dark + rng.normal(0, 1.5, (H, W))
    return sensitivity, gains, dark, rng.uniform(0.3, 3.0), rng.uniform(2, 18)


def expose(rng, att, sensitivity, dark, electrons_per_count, read_noise):
    """The undamaged raw frame in counts."""
    yy = np.mgrid[0:H, 0:W][0].astype(np.float64)
    if rng.random() < 0.2:
        level = rng.uniform(700, 3000)  # low dose
    else:
        level = rng.uniform(3000, 52000)
    heel = 1 + rng.uniform(-0.15, 0.15) * (yy / H - 0.5)
    fluence = scintillator_blur(level * heel * np.exp(-att), rng)
    mean = fluence * sensitivity
    counts = rng.poisson(np.clip(mean * electrons_per_count, 0, None)) / electrons_per_count
    counts = counts + dark + rng.normal(0, read_noise, (H, W))
    return np.clip(np.round(counts), 0, 65535).astype(np.int64)


def damage(rng, raw):
    """The sensor's faults on a copy of `raw` and the factory's lists of them (not all
    faults are listed: some came after the calibration)."""
    out = raw.copy()
    listed_px, listed_rows, listed_cols = [], [], []
    kinds = []
    level = float(np.median(raw))
    # dead, hot and stuck single pixels
    count = int(rng.uniform(0.0005, 0.012) * H * W)
    idx = rng.choice(H * W, count, replace=False)
    flat = out.reshape(-1)
    for i in idx:
        u = rng.random()
        if u < 0.45:
            flat[i] = rng.integers(0, 9)
        elif u < 0.7:
            flat[i] = rng.integers(60000, 65536)
        else:  # stuck at some level, or a gain fault
            flat[i] = int(np.clip(flat[i] * rng.choice([rng.uniform(0.1, 0.5), rng.uniform(1.8, 4.0)]), 0, 65535))
        if rng.random() < 0.8:
            listed_px.append(int(i))
    # clusters: random-walk blobs
    for _ in range(rng.integers(0, 9)):
        r, c = rng.integers(0, H), rng.integers(0, W)
        value = rng.integers(0, 9) if rng.random() < 0.7 else 65535
        for _ in range(rng.integers(3, 40)):
            r = int(np.clip(r + rng.integers(-1, 2), 0, H - 1))
            c = int(np.clip(c + rng.integers(-1, 2), 0, W - 1))
            out[r, c] = value
            if rng.random() < 0.7:
                listed_px.append(r * W + c)
    # dead or weak lines
    for _ in range(rng.integers(0, 3)):
        r = int(rng.integers(1, H - 1))
        if r in BAND:
            continue
        if rng.random() < 0.6:
            out[r, :] = rng.integers(0, 9)
        else:
            out[r, :] = np.round(out[r, :] * rng.uniform(0.55, 0.85))
        kinds.append("row")
        if rng.random() < 0.85:
            listed_rows.append(r)
    for _ in range(rng.integers(0, 3)):
        c = int(rng.integers(1, W - 1))
        top = 0 if rng.random() < 0.5 else int(rng.integers(0, H - 40))
        width = 1 if rng.random() < 0.7 else 2
        if rng.random() < 0.6:
            out[top:, c:c + width] = rng.integers(0, 9)
        else:
            out[top:, c:c + width] = np.round(out[top:, c:c + width] * rng.uniform(1.2, 1.6))
        kinds.append("column")
        if top == 0 and rng.random() < 0.85:
            listed_cols += list(range(c, c + width))
    # the read-out band
    b0, b1 = BAND[0], BAND[-1] + 1
    band = out[b0:b1].astype(np.float64)
    u = rng.random()
    if u < 0.25:
        kind = "band-offset"
        band = band * rng.uniform(0.6, 1.4) + rng.uniform(-200, 600)
    elif u < 0.4:
        kind = "band-dark"
        band = rng.integers(0, 9, band.shape).astype(np.float64)
    elif u < 0.55:
        kind = "band-ripple"
        cols = np.arange(W)
        band = band * (1 + rng.uniform(0.05, 0.3) * np.sin(cols / rng.uniform(3, 20) + rng.uniform(0, 6)))[None, :]
    elif u < 0.7:
        kind = "band-noisy"
        band = band + rng.normal(0, rng.uniform(0.05, 0.2) * max(level, 50), band.shape)
    elif u < 0.85:
        kind = "band-shifted"  # the band's rows read out one place off
        band = out[b0 - 1:b1 - 1].astype(np.float64)
    else:
        kind = "band-intact"
        band = band * rng.uniform(0.98, 1.02)
    out[b0:b1] = np.clip(np.round(band), 0, 65535).astype(np.int64)
    kinds.append(kind)
    return out, sorted(set(listed_px)), sorted(set(listed_rows)), sorted(set(listed_cols)), kinds


def frame(seed):
    rng = np.random.default_rng([7919, seed])
    att = anatomy(rng)
    sensitivity, gains, dark, epc, read = sensor(rng)
    clean = expose(rng, att, sensitivity, dark, epc, read)
    damaged, px, rows, cols, kinds = damage(rng, clean)
    return damaged, gains, px, rows, cols, clean, kinds


def write_frame(path, damaged, gains, px, rows, cols, clean, kinds):
    """Layout: magic, 64-byte tag (ASCII, NUL padded), u16 raw[H*W], u16 gain codes
    [H*W] (gain = code / 16384), u32 counts and i32 entries of the listed pixels,
    rows and columns, then i32 (undamaged - raw)[H*W]."""
    tag = " ".join(kinds).encode()[:63].ljust(64, b"\0")
    codes = np.round(gains * 16384.0)
    assert codes.max() < 65536
    parts = [MAGIC, tag, damaged.astype("<u2").tobytes(), codes.astype("<u2").tobytes()]
    for lst in (px, rows, cols):
        parts.append(struct.pack("<I", len(lst)))
        parts.append(np.asarray(lst, "<i4").tobytes())
    parts.append((clean - damaged).astype("<i4").tobytes())
    with open(path + ".tmp", "wb") as f:
        f.write(zlib.compress(b"".join(parts), 9))
    os.replace(path + ".tmp", path)


def seeds_of(text):
    out = []
    for part in text.split(","):
        a, _, b = part.partition("-")
        out += list(range(int(a), int(b or a) + 1))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seeds", required=True, help="e.g. 3000-3099 or 1,2,5-9")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for seed in seeds_of(args.seeds):
        write_frame(os.path.join(args.out, f"frame-{seed}.qcf"), *frame(seed))


if __name__ == "__main__":
    main()
