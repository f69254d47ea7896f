# SPDX-License-Identifier: LicenseRef-Quor
# Measures an anatomy network and the tooth numbering on held-out heads of heldout_phantom.py
# through the program's own run (tools/segeval: `cmake --build build --target quor_segeval`).
#   /usr/bin/python3 resources/models/eval_seg.py --role report --max-dim 200 --data /tmp/h200 \
#       --cache /tmp/w200 --jobs 3 --tool build/tools/segeval/quor_segeval
# Three seed ranges (ROLES): numbering rules are fitted on `fit`, kept or dropped on `choose`,
# and figures are reported on `report` only. Two voxel protocols: `--max-dim 200` (at most
# 200 voxels a side, whole heads at 0.7...0.8 mm) and `--max-dim 420` (the generator's own
# voxel sizes, 0.1...0.4 mm). Heads are written to --data once and reused; with --cache DIR the
# network's winners of each head are kept there on the first run and read back on later ones,
# so changes after the network (tooth numbers, teeth map) are measured without running it.
# Odd heads are stored with their slices from the top of the head down.
# A tooth counts as found when a tooth label of the program's teeth map lies within 2 mm of
# its centre; its number is the most common label there. A far label is a tooth of the map
# whose centre lies farther than 3 mm from every tooth cell of the truth (and 8 mm from every
# implant); a number no tooth has is a tooth of the map near a tooth whose number no true tooth
# received (a crown split off its root, a piece in a healed gap); an absent jaw's number is a tooth of the map numbered in the jaw that a field of
# one jaw, cut at the bite, does not hold. The report has one row per field (one jaw upper,
# one jaw lower, both jaws, whole head) and counts crowded front teeth, the displaced one and
# the teeth behind a healed gap on their own.
# `--fixture tests/data/anatomy/heldout-head` writes the small head of the anatomy tests,
# `--sample tests/data/anatomy/heldout-sample` their held-out sample (SAMPLE_SEEDS).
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
# `report`, which nothing else looks at, and each report range is run once: seeds 500...549,
# 600...649, 700...749, 1000...1049, 1200...1249, 1500...1549, 1800...1849, 2050...2099 and 2500...2549 are spent (MODEL.md), so `report`
# names the next unspent range.
# Seeds 0...249 were looked at by earlier work and are used for nothing; 800...899 are a
# second fit range and 904...949 a second choose range (looked at many times: the fresh
# choose ranges were 1100...1149 for the numbering and 1150...1199 for the network, run
# with `--first`, and later 1250...1449, 1550...1799, 1850...2049 and 2100...2499, all spent, the one-jaw fields of 2550...2749, and 2750...2999; 3050...3149 written for a next choice and
# judged one rule once, MODEL.md "out of the arch line"); tests/data/anatomy/heldout-sample
# holds seeds 900 and up.
ROLES = dict(fit=(300, 50), choose=(400, 50), report=(3000, 50))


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
    implants = h["desc"].get("implant_centres", [])
    if down:
        hu, cls = hu[::-1], cls[::-1]
        teeth = {f: (c[0], c[1], ext_z - c[2]) for f, c in teeth.items()}
        implants = [(c[0], c[1], ext_z - c[2]) for c in implants]
    for suffix, data in ((".i16.gz", np.ascontiguousarray(hu).astype("<i2")), (".cls.gz", np.ascontiguousarray(cls))):
        path = os.path.join(folder, f"head{seed:03d}{suffix}")
        with gzip.open(path + f".{os.getpid()}", "wb", compresslevel=3) as f:
            f.write(data.tobytes())
        os.replace(path + f".{os.getpid()}", path)
    meta = dict(h["desc"], spacing=h["spacing"], down=down, teeth={str(k): v for k, v in teeth.items()},
                implant_centres=implants)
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


SAMPLE_SEEDS = (900, 902, 903, 957)


def write_sample(folder, seeds=SAMPLE_SEEDS):
    """The held-out sample of the anatomy tests, small coarse heads without noise: per
    head NNN.i16.gz (int16 HU in steps of 8, x fastest, slices upwards), NNN.teeth.gz
    (uint8 per voxel: 1 a tooth's cell, whole in the field or cut, 2 an implant's) and
    NNN.txt (columns rows slices voxel field, then per tooth lying whole in the field
    its FDI, centre in mm and what it is: crowded, displaced, behind_gap)."""
    os.makedirs(folder, exist_ok=True)
    for seed in seeds:
        h = hp.head(seed, sample=True)
        d = h["desc"]
        stem = os.path.join(folder, f"{seed}")
        hu = (np.floor(h["hu"].astype(np.int32) / 8) * 8).astype("<i2")
        teeth = np.where(h["cls"] >= 11, 1, np.where(h["implant"], 2, 0)).astype(np.uint8)
        for suffix, data in ((".i16.gz", hu), (".teeth.gz", teeth)):
            with gzip.GzipFile(stem + suffix, "wb", compresslevel=9, mtime=0) as f:
                f.write(np.ascontiguousarray(data).tobytes())
        nz, ny, nx = hu.shape
        with open(stem + ".txt", "w") as f:
            f.write(f"{nx} {ny} {nz} {h['spacing']} {d['kind']}\n")
            for fdi, c in sorted(h["teeth"].items()):
                tags = [name for name, hit in (("crowded", fdi in d["crowded"] and fdi != d["displaced"]),
                                               ("displaced", fdi == d["displaced"]),
                                               ("behind_gap", fdi in d["behind_gap"])) if hit]
                f.write(f"{fdi} {c[0]:.2f} {c[1]:.2f} {c[2]:.2f}{''.join(' ' + t for t in tags)}\n")
        print(seed, d["kind"], len(h["teeth"]), "teeth", "crowded", d["crowded"], "displaced", d["displaced"],
              "healed", d["healed"])


def drawn_field(seed):
    """The field `heldout_phantom.head` draws for a seed (upper, lower, both or head), without painting it."""
    g = hp.make_params(np.random.default_rng([4242, seed]))
    hp.make_cases(np.random.default_rng([4243, seed]), g)
    return g["field"]


def fdi_jaw_side(fdi):
    q = fdi // 10
    return (q in (1, 2)), (q in (2, 3))


def ball(v, radius):
    r = int(np.ceil(radius / v))
    offs = np.arange(-r, r + 1)
    dz, dy, dx = np.meshgrid(offs, offs, offs, indexing="ij")
    return r, (dz ** 2 + dy ** 2 + dx ** 2) * v * v <= radius * radius


def around(volume, centre, v, radius):
    """The cells of `volume` within `radius` mm of `centre` (x, y, z mm)."""
    r, b = ball(v, radius)
    ix, iy, iz = (int(centre[a] / v) for a in range(3))
    lo = [max(0, i - r) for i in (iz, iy, ix)]
    win = volume[lo[0]:iz + r + 1, lo[1]:iy + r + 1, lo[2]:ix + r + 1]
    b = b[lo[0] - (iz - r):lo[0] - (iz - r) + win.shape[0], lo[1] - (iy - r):lo[1] - (iy - r) + win.shape[1],
          lo[2] - (ix - r):lo[2] - (ix - r) + win.shape[2]]
    return win[b]


def measure(seed, folder, tool, model, work, cache=""):
    """Runs one head through the program and compares: per true tooth its number in the
    teeth map (0: not found), the map's teeth lying farther than 3 mm from every true
    tooth cell (and from every implant), canal and sinus cells."""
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
    with open(out + ".teeth.txt") as f:
        mapped = [(int(fdi), tuple(float(c) for c in xyz)) for fdi, *xyz in (line.split() for line in f if line.strip())]
    for suffix in (".classes.u8", ".map.u8", ".teeth.txt"):
        os.remove(out + suffix)
    with gzip.open(os.path.join(folder, f"head{seed:03d}.cls.gz")) as f:
        gt = np.frombuffer(f.read(), np.uint8).reshape(shape)
    rows = []
    for key, c in meta["teeth"].items():
        labels = around(tmap, c, v, 2.0)
        labels = labels[labels > 0]
        rows.append((int(key), int(np.bincount(labels).argmax()) if labels.size else 0))
    implants = np.array(meta.get("implant_centres", []), float).reshape(-1, 3)
    far, unowned = [], []
    # Numbers the map gives that no true tooth received: a crown split off its root and numbered in
    # the other jaw, or a piece in a healed gap. They lie near a tooth, so they are not far, but the
    # tooth list and the report name a tooth that is not there. A true tooth that was not found may
    # still carry its own number elsewhere on its piece: that one is not counted. Nor is a number of
    # a tooth that the field cuts (neither in the truth's teeth nor missing from the mouth): its
    # crown may well lie in the field and carry its own number.
    owned = {p for _, p in rows if p} | {t for t, p in rows if not p}
    judged = set(int(k) for k in meta["teeth"]) | set(meta.get("missing", []))
    for fdi, c in mapped:
        on_implant = implants.size and np.min(np.linalg.norm(implants - np.array(c), axis=1)) <= 8.0
        if on_implant:
            continue
        if not np.any(around(gt, c, v, 3.0) >= 11):  # classes 11 and up: teeth and pulps
            far.append(fdi)
        elif fdi not in owned and fdi in judged:
            unowned.append(fdi)
    absent = []
    if meta.get("absent_jaw"):
        absent = [fdi for fdi, _ in mapped if fdi_jaw_side(fdi)[0] == (meta["absent_jaw"] == "upper")]
    counts = {}
    for name, members in (("left canal", [3]), ("right canal", [4]), ("sinus", [5, 6])):
        inter = sum(int(((pred == m) & (gt == m)).sum()) for m in members)
        counts[name] = (inter, int(np.isin(pred, members).sum()), int(np.isin(gt, members).sum()))
    info = dict(kind=meta["kind"], far=far, unowned=unowned, absent=absent, crowded=meta.get("crowded", []),
                displaced=meta.get("displaced"), behind_gap=meta.get("behind_gap", []))
    return seed, rows, counts, info


FIELDS = (("upper", "one jaw, upper"), ("lower", "one jaw, lower"), ("both", "both jaws"), ("head", "whole head"))


def summarise(results):
    report = dict(all=summarise_teeth(results))
    for kind, _ in FIELDS:
        part = [r for r in results if r[3]["kind"] == kind]
        if part:
            report[kind] = summarise_teeth(part)
    for name in ("left canal", "right canal", "sinus"):
        inter = sum(c[name][0] for _, _, c, _ in results)
        total = sum(c[name][1] + c[name][2] for _, _, c, _ in results)
        report[name + " dice"] = 2 * inter / total if total else float("nan")
    return report


def summarise_teeth(results):
    teeth = [(t, p, info) for _, rows, _, info in results for t, p in rows]
    found = [(t, p, info) for t, p, info in teeth if p]
    jaw = sum(1 for t, p, _ in found if fdi_jaw_side(t)[0] != fdi_jaw_side(p)[0])
    side = sum(1 for t, p, _ in found if fdi_jaw_side(t)[1] != fdi_jaw_side(p)[1])

    def share(members):
        got = [(t, p) for t, p, info in teeth if members(t, info)]
        return dict(teeth=len(got), found=sum(1 for _, p in got if p), exact=sum(1 for t, p in got if t == p))

    return dict(heads=len(results), teeth=len(teeth), found=len(found), found_share=len(found) / max(len(teeth), 1),
                exact=sum(1 for t, p, _ in found if t == p),
                exact_share=sum(1 for t, p, _ in found if t == p) / max(len(found), 1), jaw_swaps=jaw,
                side_swaps=side, one_place_off=sum(1 for t, p, _ in found if t // 10 == p // 10 and abs(t - p) == 1),
                far_labels=sum(len(info["far"]) for _, _, _, info in results),
                unowned_labels=sum(len(info.get("unowned", [])) for _, _, _, info in results),
                absent_jaw_numbers=sum(len(info["absent"]) for _, _, _, info in results),
                crowded=share(lambda t, info: t in info["crowded"] and t != info["displaced"]),
                displaced=share(lambda t, info: t == info["displaced"]),
                behind_gap=share(lambda t, info: t in info["behind_gap"]))


def table(report, title=""):
    """The report as a Markdown table: one row per field and one for all heads."""
    def pct(a, b):
        return f"{a} / {b} ({100.0 * a / b:.1f} %)" if b else "-"

    def few(s):
        return f"{s['found']} / {s['exact']} of {s['teeth']}" if s["teeth"] else "-"

    lines = [f"| {title or 'field'} | heads | found | exact (of found) | jaw / side swaps | far labels | "
             "numbers no tooth has | absent jaw's numbers | crowded: found / exact | displaced: found / exact | "
             "behind a healed gap: exact |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for kind, name in FIELDS + (("all", "all"),):
        if kind not in report:
            continue
        r = report[kind]
        absent = str(r["absent_jaw_numbers"]) if kind in ("upper", "lower") else "-"
        lines.append(f"| {name} | {r['heads']} | {pct(r['found'], r['teeth'])} | {pct(r['exact'], r['found'])} | "
                     f"{r['jaw_swaps']} / {r['side_swaps']} | {r['far_labels']} | {r['unowned_labels']} | {absent} | {few(r['crowded'])} | "
                     f"{few(r['displaced'])} | {pct(r['behind_gap']['exact'], r['behind_gap']['teeth'])} |")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--heads", type=int, default=50)
    ap.add_argument("--first", type=int, default=0)
    ap.add_argument("--role", choices=sorted(ROLES), help="the seed range of a role (sets --first and --heads)")
    ap.add_argument("--data", default="/tmp/quor-heldout")
    ap.add_argument("--tool", default="build/tools/segeval/quor_segeval")
    ap.add_argument("--model", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "quorSeg.onnx"))
    ap.add_argument("--jobs", type=int, default=2, help="heads written and measured at once")
    ap.add_argument("--cache", default="", help="folder keeping the network's winners of each head")
    ap.add_argument("--max-dim", type=int, default=420,
                    help="most voxels along any side of a head (coarser voxels for large fields)")
    ap.add_argument("--out", default="")
    ap.add_argument("--wait", action="store_true", help="let another run write the heads; measure each once written")
    ap.add_argument("--fixture", default="", help="write the test fixture to this path stem and stop")
    ap.add_argument("--sample", default="", help="write the held-out test sample to this folder and stop")
    ap.add_argument("--one-jaw", action="store_true", help="only the heads whose field holds one jaw")
    args = ap.parse_args()
    if args.role:
        args.first, args.heads = ROLES[args.role]
    if args.fixture:
        write_fixture(args.fixture)
        return
    if args.sample:
        write_sample(args.sample)
        return
    os.makedirs(args.data, exist_ok=True)
    seeds = list(range(args.first, args.first + args.heads))
    if args.one_jaw:
        seeds = [s for s in seeds if drawn_field(s) in ("upper", "lower")]
    if not args.wait:
        with ProcessPoolExecutor(args.jobs) as pool:
            list(pool.map(write_head, [(s, args.data, args.max_dim) for s in seeds]))
    cache = os.path.abspath(args.cache) if args.cache else ""
    if cache:
        os.makedirs(cache, exist_ok=True)
    tool, model = os.path.abspath(args.tool), os.path.abspath(args.model)
    with tempfile.TemporaryDirectory() as work:
        if args.wait:
            results = []
            for s in seeds:
                while not os.path.exists(os.path.join(args.data, f"head{s:03d}.json")):
                    time.sleep(10)
                results.append(measure(s, args.data, tool, model, work, cache))
                print_head(results[-1])
        else:
            # Heads side by side; each run of the network takes OPENCV_FOR_THREADS_NUM threads.
            with ProcessPoolExecutor(args.jobs) as pool:
                results = list(pool.map(measure, seeds, [args.data] * len(seeds), [tool] * len(seeds),
                                        [model] * len(seeds), [work] * len(seeds), [cache] * len(seeds)))
            for r in results:
                print_head(r)
    report = summarise(results)
    print(json.dumps(report, indent=1, ensure_ascii=False))
    span = f"{args.first}...{args.first + args.heads - 1}"
    print(table(report, f"{'one-jaw heads of ' if args.one_jaw else 'seeds '}{span}, cap {args.max_dim}"))
    if args.out:
        with open(args.out, "w") as f:
            json.dump(dict(report=report, per_head=[(s, rows, info) for s, rows, _, info in results]), f, indent=1)


def print_head(result):
    seed, rows, _, info = result
    wrong = " ".join(f"{t}>{p}" for t, p in rows if t != p)
    extra = "".join(f" {name} {info[name]}" for name in ("far", "unowned", "absent") if info.get(name))
    print(seed, info["kind"], wrong + extra, flush=True)


if __name__ == "__main__":
    main()
