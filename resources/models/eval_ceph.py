# SPDX-License-Identifier: LicenseRef-Quor
# Judges the landmark network on pictures of ceph_heldout.py (a generator written apart from
# the training one) through the program's own path (tools/cepheval), and chooses how far each
# landmark is trusted on sets the report never sees:
#   fit     seeds FIT...    each landmark's least confidence (the lowest that keeps its points close)
#   choose  seeds CHOOSE... which landmarks keep being placed at all (those that stay close here too)
#   report  seeds REPORT... the figures of MODEL_CEPH.md, nothing chosen on them
# The trust goes into the model's metadata ("min_confidence", "user_points", "max_spread_mm": how far a
# point may move when the picture is mirrored).
#   /usr/bin/python3 resources/models/eval_ceph.py --tool build/tools/cepheval/quor_cepheval \
#       --count 40 --write resources/models/CephPointsNet.onnx
# Every set is SEED:COUNT (COUNT pictures of each kind, films on even seeds); a set used once is
# spent, so each judgement names fresh ones (--fit, --choose, --report, --ct-seed).
# --report-only measures the model as it is on the report seeds; --measure SEED:COUNT measures it
# on any set per kind, with its trust or (--untrusted) every point of confidence 0.5 or more;
# --no-report writes the trust without looking at the report set.
import argparse
import json
import multiprocessing
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ceph_heldout as ch  # noqa: E402

SETS = {"fit": "910000", "choose": "920000", "report": "930000"}
CT_SEED = 950100
BOUNDS = (2.0, 2.5, 3.0, 4.0)
THRESHOLDS = [0.5, 0.6, 0.7, 0.8, 0.85, 0.9, 0.93, 0.95, 0.97]
# The furthest a point may move between the picture and its mirror image (mm of the model
# frame); None: not checked.
SPREADS = [None, 4.0, 3.0, 2.5, 2.0, 1.5, 1.0, 0.7]


def _one(args):
    folder, seed, kind = args
    stem = os.path.join(folder, f"{kind}_{seed}")
    if os.path.exists(stem + ".json"):  # drawn already: a seed always draws the same picture
        return stem
    image, meta = ch.picture(seed, kind)
    ch.write_png(stem + ".png", image)
    with open(stem + ".json", "w") as f:
        json.dump(meta, f)
    return stem


def make_set(folder, first_seed, count, workers):
    os.makedirs(folder, exist_ok=True)
    jobs = [(folder, first_seed + 2 * i + j, kind) for i in range(count) for j, kind in enumerate(("film", "projection"))]
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        return pool.map(_one, jobs)


def place(tool, model, stems, untrusted, ending=".png"):
    cmd = [tool, "--model", model] + (["--untrusted"] if untrusted else []) + [s + ending for s in stems]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        path, code, *rest = line.split()
        stem = path[:-len(ending)]
        if code == "#projection":  # a CT's projection frame: width, height, pixel mm
            found.setdefault(stem, {})[code] = (int(rest[0]), int(rest[1]), float(rest[2]))
        else:  # column, row, confidence and, when checked on the mirror image, the spread
            values = [float(v) for v in rest]
            found.setdefault(stem, {})[code] = tuple(values[:3]) + (values[3] if len(values) > 3 else None,)
    return found


def _ct(args):
    import ceph_ct_heldout as cc
    folder, seed = args
    stem = os.path.join(folder, f"ct_{seed}")
    if os.path.exists(stem + ".json"):  # drawn already in this run
        return stem
    if os.path.exists(stem + ".none"):
        return None
    out = cc.write(folder, seed)
    if out is None:
        open(stem + ".none", "w").close()
    return out


def ct_errors(folder, first_seed, count, tool, model, workers, untrusted):
    """The CT kind: heads of heldout_phantom.py projected by the program; truth only for the incisors."""
    os.makedirs(folder, exist_ok=True)
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        stems = [s for s in pool.map(_ct, [(folder, first_seed + i) for i in range(count)]) if s]
    found = place(tool, model, stems, untrusted, ending=".hu.gz")
    per = {c: [] for c in ch.CODES}
    for stem in stems:
        with open(stem + ".json") as f:
            meta = json.load(f)
        got = found.get(stem, {})
        w, h, k = got["#projection"]
        s = meta["spacing_mm"]
        centre = np.array(meta["dims"]) * s / 2
        for code, q in meta["points_mm"].items():
            # Volume::cephProjection samples voxel index p / s at p mm from the corner: half a voxel early
            p = np.array(q) - 0.5 * s
            c, r = (p[1] - centre[1]) / k + w / 2 - 0.5, (centre[2] - p[2]) / k + h / 2 - 0.5
            if code in got:
                per[code].append((float(np.hypot(got[code][0] - c, got[code][1] - r)) * k, got[code][2], "ct",
                                  got[code][3]))
            else:
                per[code].append((None, 0.0, "ct", None))
    return per


def errors(stems, found):
    """Per landmark: list of (error mm or None when not placed, confidence, kind, spread mm or None) over the
    pictures showing it."""
    per = {c: [] for c in ch.CODES}
    for stem in stems:
        with open(stem + ".json") as f:
            meta = json.load(f)
        got = found.get(stem, {})
        for code, (c, r) in meta["points"].items():
            if code in got:
                pc, pr, conf, spread = got[code]
                per[code].append((float(np.hypot(pc - c, pr - r)) * meta["pixel_mm"], conf, meta["kind"], spread))
            else:
                per[code].append((None, 0.0, meta["kind"], None))
    return per


# What the program placed through the model's own trust: every point it printed.
AS_PLACED = {c: (0.0, None) for c in ch.CODES}

# Pictures with a pixel size (projections of a volume) and without one (imported films) are
# trusted apart: the detector knows which it has, and a guessed scale misplaces more.
PATHS = {"projection": "", "film": "_unscaled"}


def good(errs, worst=3.0):
    """Margins under the goal (mean 1.5 mm, 80 % within 2 mm, none beyond 4 mm) for a set that was fitted."""
    e = np.array(errs)
    return len(e) > 0 and e.max() <= worst and e.mean() <= 1.3 and (e <= 2.0).mean() >= 0.85


def placed(rows, trust):
    """The errors of the points of `rows` that `trust` (least confidence, furthest spread or None) places."""
    if trust is None:
        return []
    least, spread = trust
    return [e for e, conf, _, s in rows
            if e is not None and conf >= least and (spread is None or (s is not None and s <= spread))]


def fit_trust(per, kind, worst=3.0):
    """Per landmark the least confidence and the furthest spread on the mirror image that place the most
    points of `kind` on the fit set while they stay close, of equal counts the tightest; None: left to
    the user (also when it would be placed on under a fifth of the pictures showing it)."""
    trust = {}
    for code, rows in per.items():
        trust[code] = None
        rows = [r for r in rows if r[2] == kind]
        best = None
        for t in THRESHOLDS:
            for d in SPREADS:
                kept = placed(rows, (t, d))
                if len(kept) >= max(5, len(rows) / 5) and good(kept, worst):
                    # the most points; of rules that place as many, the strictest: what it costs
                    # nothing here to leave out is the margin on pictures it has not seen
                    key = (len(kept), -(d if d is not None else np.inf), t)
                    if best is None or key > best[0]:
                        best = (key, (t, d))
        trust[code] = best and best[1]
    return trust


def choose(per, trust, kind, worst=3.5):
    """Keeps a landmark only when its trusted points of `kind` on the choose set stay within the goal."""
    out = {}
    for code, t in trust.items():
        kept = np.array(placed([r for r in per[code] if r[2] == kind], t))
        ok = len(kept) > 0 and kept.max() <= worst and kept.mean() <= 1.5 and (kept <= 2.0).mean() >= 0.8
        out[code] = t if ok else None
    return out


def table(per, trust=None):
    """`trust`: None places every point of confidence 0.5 or more, else landmark -> (least, spread) or None."""
    lines = ["| landmark | shown | placed | mean radial error mm | within 2 mm | 2.5 mm | 3 mm | 4 mm | worst mm |",
             "|---|---|---|---|---|---|---|---|---|"]
    every = []
    for code in ch.CODES:
        if code not in per:
            continue
        rows = per[code]
        e = np.array(placed(rows, (0.5, None) if trust is None else trust.get(code)))
        every.extend(e.tolist())
        if len(e):
            share = " | ".join(f"{(e <= b).mean() * 100:.0f} %" for b in BOUNDS)
            lines.append(f"| {code} | {len(rows)} | {len(e)} | {e.mean():.2f} | {share} | {e.max():.1f} |")
        else:
            lines.append(f"| {code} | {len(rows)} | 0 | - | - | - | - | - | - |")
    e = np.array(every)
    shown = sum(len(r) for r in per.values())
    if len(e):
        share = " | ".join(f"{(e <= b).mean() * 100:.1f} %" for b in BOUNDS)
        lines.append(f"| all placed | {shown} | {len(e)} | {e.mean():.2f} | {share} | {e.max():.1f} |")
    return "\n".join(lines), e


def write_trust(model_in, model_out, trusts):
    """`trusts`: kind -> landmark -> least confidence or None, into the metadata keys of PATHS."""
    import onnx
    m = onnx.load(model_in)
    keys = {k + s for s in PATHS.values() for k in ("min_confidence", "user_points", "max_spread_mm")}
    keep = [p for p in m.metadata_props if p.key not in keys]
    del m.metadata_props[:]
    m.metadata_props.extend(keep)
    for kind, suffix in PATHS.items():
        trust = trusts[kind]
        conf = {c: t[0] for c, t in trust.items() if t is not None and t[0] > 0.5}
        spread = {c: t[1] for c, t in trust.items() if t is not None and t[1] is not None}
        users = [c for c in ch.CODES if trust[c] is None]
        m.metadata_props.add(key="min_confidence" + suffix, value=json.dumps(conf, separators=(",", ":")))
        m.metadata_props.add(key="user_points" + suffix, value=",".join(users))
        if spread:
            m.metadata_props.add(key="max_spread_mm" + suffix, value=json.dumps(spread, separators=(",", ":")))
    onnx.save(m, model_out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--model", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "CephPointsNet.onnx"))
    ap.add_argument("--count", type=int, default=40, help="pictures of each kind per set without its own :COUNT")
    for name, seeds in SETS.items():
        ap.add_argument("--" + name, default=seeds, help=f"the {name} set, SEED:COUNT (default {seeds})")
    ap.add_argument("--ct-seed", type=int, default=CT_SEED)
    ap.add_argument("--measure", default="", help="SEED:COUNT: tables of this set alone, per kind")
    ap.add_argument("--untrusted", action="store_true", help="with --measure: every point of confidence 0.5 or more")
    ap.add_argument("--no-report", action="store_true", help="write the trust without placing the report set")
    ap.add_argument("--folder", default="/tmp/ceph_heldout_sets")
    ap.add_argument("--workers", type=int, default=4)
    ap.add_argument("--write", default="", help="the model file to write with the chosen trust")
    ap.add_argument("--report-only", action="store_true")
    ap.add_argument("--ct", type=int, default=0, help="CT heads of heldout_phantom.py to report on (seeds CT...)")
    args = ap.parse_args()

    def seeds(text):
        first, _, count = text.partition(":")
        return int(first), int(count) if count else args.count

    if args.measure:
        first, count = seeds(args.measure)
        measured = make_set(os.path.join(args.folder, f"set_{first}_{count}"), first, count, args.workers)
        per = errors(measured, place(args.tool, args.model, measured, untrusted=args.untrusted))
        trust = None if args.untrusted else AS_PLACED
        print(table(per, trust)[0])
        print_kinds(per, trust)
        report_ct(args, args.model, (True,) if args.untrusted else (False,))
        return
    wanted = [n for n in SETS if not (args.report_only and n != "report") and not (args.no_report and n == "report")]
    stems = {name: make_set(os.path.join(args.folder, f"set_{seeds(getattr(args, name))[0]}_"
                                          f"{seeds(getattr(args, name))[1]}"), *seeds(getattr(args, name)),
                            args.workers) for name in wanted}
    if args.report_only:
        per = errors(stems["report"], place(args.tool, args.model, stems["report"], untrusted=False))
        text, _ = table(per, AS_PLACED)
        print(text)
        report_ct(args, args.model)
        return
    raw = {name: errors(s, place(args.tool, args.model, s, untrusted=True)) for name, s in stems.items()}
    if "report" in raw:
        print("## report set, every point of confidence 0.5 or more (no trust)\n")
        print(table(raw["report"])[0])
    fitted = {kind: fit_trust(raw["fit"], kind) for kind in PATHS}
    chosen = {kind: choose(raw["choose"], fitted[kind], kind) for kind in PATHS}
    print("\n## trust: fitted on the fit set, kept on the choose set\n")
    for kind in PATHS:
        print(kind, "fitted", {c: t for c, t in fitted[kind].items() if t is not None})
        print(kind, "chosen", {c: t for c, t in chosen[kind].items() if t is not None})
    if args.write:
        write_trust(args.model, args.write, chosen)
    if args.no_report:
        return
    if args.write:
        per = errors(stems["report"], place(args.tool, args.write, stems["report"], untrusted=False))
        text, e = table(per, AS_PLACED)
        print("\n## report set through the written model's trust\n")
        print(text)
        print_kinds(per, AS_PLACED)
    report_ct(args, args.write or args.model)


def print_kinds(per, trust):
    """The tables of `per` for each kind of picture; `trust` as in table()."""
    for kind in PATHS:
        k = {c: [r for r in rows if r[2] == kind] for c, rows in per.items()}
        print(f"\n### {kind}\n")
        print(table(k, trust)[0])


def report_ct(args, model, modes=(True, False)):
    if not args.ct:
        return
    for untrusted in modes:
        per = ct_errors(os.path.join(args.folder, f"ct_{args.ct_seed}"), args.ct_seed, args.ct, args.tool, model,
                        args.workers, untrusted)
        print(f"\n## CT heads, {'every point of confidence 0.5 or more' if untrusted else 'with the trust'}\n")
        print(table({c: r for c, r in per.items() if r}, AS_PLACED)[0])


if __name__ == "__main__":
    main()
