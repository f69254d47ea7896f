# SPDX-License-Identifier: LicenseRef-Quor
# Measures an anatomy network on held-out heads of heldout_phantom.py through the
# program's own run (tools/segeval, built with `cmake --build build --target quor_segeval`).
#   /usr/bin/python3 resources/models/eval_seg.py --heads 50 --data /tmp/heldout \
#       --tool build/tools/segeval/quor_segeval --model resources/models/quorSeg.onnx
# Heads are written to --data once and reused; with --cache DIR the network's winners of
# each head are kept there on the first run and read back on later ones, so changes
# after the network (tooth numbers, teeth map) are measured without running it. `--fixture tests/data/anatomy/heldout-head`
# writes the small head that the anatomy tests segment. Odd heads are stored with their slices
# from the top of the head down. A tooth counts as found when a tooth label of the
# program's teeth map lies within 2 mm of its centre; its number is the most common
# label there.
import argparse
import gzip
import json
import os
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import heldout_phantom as hp  # noqa: E402


# Seed ranges of heldout_phantom.head by role (first seed, heads). Rules of the numbering are
# fitted on `fit`, kept or dropped on `choose`, and the figures of MODEL.md are measured on
# `report`, which nothing else looks at. Seeds 0...249 were looked at by earlier work and
# are used for nothing; tests/data/anatomy/heldout-sample holds seeds 900 and up.
ROLES = dict(fit=(300, 50), choose=(400, 50), report=(500, 50))


def write_head(args):
    seed, folder, max_dim = args
    meta_path = os.path.join(folder, f"head{seed:03d}.json")
    if os.path.exists(meta_path):
        return
    h = hp.head(seed, max_dim=max_dim)
    hu, cls = h["hu"], h["cls"]
    down = seed % 2 == 1
    teeth = h["teeth"]
    ext_z = hu.shape[0] * h["spacing"]
    if down:
        hu, cls = hu[::-1], cls[::-1]
        teeth = {f: (c[0], c[1], ext_z - c[2]) for f, c in teeth.items()}
    for suffix, data in ((".i16.gz", np.ascontiguousarray(hu).astype("<i2")), (".cls.gz", np.ascontiguousarray(cls))):
        path = os.path.join(folder, f"head{seed:03d}{suffix}")
        with gzip.open(path + f".{os.getpid()}", "wb", compresslevel=3) as f:
            f.write(data.tobytes())
        os.replace(path + f".{os.getpid()}", path)
    meta = dict(h["desc"], spacing=h["spacing"], down=down, teeth={str(k): v for k, v in teeth.items()})
    with open(meta_path + f".{os.getpid()}", "w") as f:
        json.dump(meta, f)
    os.replace(meta_path + f".{os.getpid()}", meta_path)


def write_fixture(stem, seed=1000):
    """The small held-out head of the anatomy tests: STEM.i16.gz (int16 HU, x fastest,
    slices upwards) and STEM.txt (columns rows slices voxel, then one line per tooth
    lying whole in the field: FDI and centre in mm)."""
    h = hp.head(seed, small=True, cases=False)
    with gzip.open(stem + ".i16.gz", "wb", compresslevel=9) as f:
        f.write(np.ascontiguousarray(h["hu"]).astype("<i2").tobytes())
    nz, ny, nx = h["hu"].shape
    with open(stem + ".txt", "w") as f:
        f.write(f"{nx} {ny} {nz} {h['spacing']}\n")
        for fdi, c in sorted(h["teeth"].items()):
            f.write(f"{fdi} {c[0]:.2f} {c[1]:.2f} {c[2]:.2f}\n")
    print(h["desc"], len(h["teeth"]), "teeth")


def fdi_jaw_side(fdi):
    q = fdi // 10
    return (q in (1, 2)), (q in (2, 3))


def measure(seed, folder, tool, model, work, cache=""):
    with open(os.path.join(folder, f"head{seed:03d}.json")) as f:
        meta = json.load(f)
    nx, ny, nz = meta["dims"]
    v = meta["spacing"]
    out = os.path.join(work, f"h{seed:03d}")
    env = dict(os.environ, OPENCV_FOR_THREADS_NUM=os.environ.get("OPENCV_FOR_THREADS_NUM", "3"),
               XDG_DATA_HOME=work)
    extra = [os.path.join(cache, f"head{seed:03d}.winners.gz")] if cache else []
    subprocess.run([tool, os.path.join(folder, f"head{seed:03d}.i16.gz"), str(nx), str(ny), str(nz), str(v), str(v),
                    str(v), "1" if meta["down"] else "0", out, model] + extra, check=True, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shape = (nz, ny, nx)
    pred = np.fromfile(out + ".classes.u8", np.uint8).reshape(shape)
    tmap = np.fromfile(out + ".map.u8", np.uint8).reshape(shape)
    with gzip.open(os.path.join(folder, f"head{seed:03d}.cls.gz")) as f:
        gt = np.frombuffer(f.read(), np.uint8).reshape(shape)
    r = int(np.ceil(2.0 / v))
    offs = np.arange(-r, r + 1)
    dz, dy, dx = np.meshgrid(offs, offs, offs, indexing="ij")
    ball = (dz ** 2 + dy ** 2 + dx ** 2) * v * v <= 4.0
    rows = []
    for key, c in meta["teeth"].items():
        fdi = int(key)
        ix, iy, iz = (int(c[a] / v) for a in range(3))
        lo = [max(0, i - r) for i in (iz, iy, ix)]
        win = tmap[lo[0]:iz + r + 1, lo[1]:iy + r + 1, lo[2]:ix + r + 1]
        b = ball[lo[0] - (iz - r):lo[0] - (iz - r) + win.shape[0], lo[1] - (iy - r):lo[1] - (iy - r) + win.shape[1],
                 lo[2] - (ix - r):lo[2] - (ix - r) + win.shape[2]]
        labels = win[b]
        labels = labels[labels > 0]
        got = int(np.bincount(labels).argmax()) if labels.size else 0
        rows.append((fdi, got))
    os.remove(out + ".classes.u8")
    os.remove(out + ".map.u8")
    counts = {}
    for name, members in (("left canal", [3]), ("right canal", [4]), ("sinus", [5, 6])):
        a = np.isin(pred, members)
        g = np.isin(gt, members)
        if len(members) > 1:
            inter = sum(int(((pred == m) & (gt == m)).sum()) for m in members)
        else:
            inter = int((a & g).sum())
        counts[name] = (inter, int(a.sum()), int(g.sum()))
    return seed, rows, counts, meta["kind"]


def summarise(results):
    report = summarise_teeth(results)
    for kind in sorted({r[3] for r in results}):
        part = summarise_teeth([r for r in results if r[3] == kind])
        report[kind] = {k: part[k] for k in ("heads", "teeth", "found", "found_share", "exact", "exact_share",
                                             "jaw_swaps", "side_swaps")}
    for name in ("left canal", "right canal", "sinus"):
        inter = sum(c[name][0] for _, _, c, _ in results)
        total = sum(c[name][1] + c[name][2] for _, _, c, _ in results)
        report[name + " dice"] = 2 * inter / total if total else float("nan")
    return report


def summarise_teeth(results):
    teeth = [row for _, rows, _, _ in results for row in rows]
    found = [(t, p) for t, p in teeth if p]
    exact = sum(1 for t, p in found if t == p)
    jaw = sum(1 for t, p in found if fdi_jaw_side(t)[0] != fdi_jaw_side(p)[0])
    side = sum(1 for t, p in found if fdi_jaw_side(t)[1] != fdi_jaw_side(p)[1] and t % 10 > 1)
    side_any = sum(1 for t, p in found if fdi_jaw_side(t)[1] != fdi_jaw_side(p)[1])
    off_one = sum(1 for t, p in found if t // 10 == p // 10 and abs(t % 10 - p % 10) == 1)
    report = dict(heads=len(results), teeth=len(teeth), found=len(found), found_share=len(found) / max(len(teeth), 1),
                  exact=exact, exact_share=exact / max(len(found), 1), jaw_swaps=jaw, side_swaps=side_any,
                  side_swaps_beyond_central_incisors=side, neighbour_number=off_one)
    return report


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--heads", type=int, default=50)
    ap.add_argument("--first", type=int, default=0)
    ap.add_argument("--role", choices=sorted(ROLES), help="the seed range of a role (sets --first and --heads)")
    ap.add_argument("--data", default="/tmp/quor-heldout")
    ap.add_argument("--tool", default="build/tools/segeval/quor_segeval")
    ap.add_argument("--model", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "quorSeg.onnx"))
    ap.add_argument("--jobs", type=int, default=2, help="heads written (and, with a full cache, measured) at once")
    ap.add_argument("--cache", default="", help="folder keeping the network's winners of each head")
    ap.add_argument("--max-dim", type=int, default=420,
                    help="most voxels along any side of a head (coarser voxels for large fields)")
    ap.add_argument("--out", default="")
    ap.add_argument("--wait", action="store_true", help="let another run write the heads; measure each once written")
    ap.add_argument("--fixture", default="", help="write the test fixture to this path stem and stop")
    args = ap.parse_args()
    if args.role:
        args.first, args.heads = ROLES[args.role]
    if args.fixture:
        write_fixture(args.fixture)
        return
    os.makedirs(args.data, exist_ok=True)
    seeds = list(range(args.first, args.first + args.heads))
    if not args.wait:
        with ProcessPoolExecutor(args.jobs) as pool:
            list(pool.map(write_head, [(s, args.data, args.max_dim) for s in seeds]))
    results = []
    cache = os.path.abspath(args.cache) if args.cache else ""
    if cache:
        os.makedirs(cache, exist_ok=True)
    cached = cache and all(os.path.exists(os.path.join(cache, f"head{s:03d}.winners.gz")) for s in seeds)
    with tempfile.TemporaryDirectory() as work:
        if cached:
            # No network runs: the heads are measured side by side.
            with ProcessPoolExecutor(args.jobs) as pool:
                results = list(pool.map(measure, seeds, [args.data] * len(seeds), [os.path.abspath(args.tool)] * len(seeds),
                                        [os.path.abspath(args.model)] * len(seeds), [work] * len(seeds),
                                        [cache] * len(seeds)))
            for r in results:
                print(r[0], " ".join(f"{t}>{p}" for t, p in r[1] if t != p), flush=True)
        for s in seeds if not cached else []:
            while not os.path.exists(os.path.join(args.data, f"head{s:03d}.json")):
                time.sleep(10)
            results.append(measure(s, args.data, os.path.abspath(args.tool), os.path.abspath(args.model), work, cache))
            print(s, " ".join(f"{t}>{p}" for t, p in results[-1][1] if t != p), flush=True)
    report = summarise(results)
    print(json.dumps(report, indent=2, ensure_ascii=False))
    if args.out:
        with open(args.out, "w") as f:
            json.dump(dict(report=report, per_head=[(s, rows) for s, rows, _, _ in results]), f, indent=1)


if __name__ == "__main__":
    main()
