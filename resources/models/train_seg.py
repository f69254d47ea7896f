# SPDX-License-Identifier: LicenseRef-Quor
# Trains the anatomy segmentation network on synthetic jaw phantoms and exports it
# to ONNX (input "slices" [1, 3, 256, 256], outputs "probs" [1, 84, 256, 256] and
# "parts" [1, 6, 256, 256]). Run with Debian's interpreter:
#   /usr/bin/python3 resources/models/train_seg.py --minutes 25 --out resources/models/quorSeg.onnx
# Training is not part of the build; see MODEL.md for how the committed model was made.
import argparse
import json
import math
import os
import sys
import time

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F
from scipy import ndimage

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import jaw_phantom as jp  # noqa: E402

SIDE = 256
CLASSES = 84
PARTS = 6
VOXEL_SHARE = 0.6  # examples drawn from a volume with its own voxel size (0.1...0.9 mm)
# How the examples are drawn; `--emphasis` changes these (see `emphasise`).
DRAW = dict(fields=(0.55, 0.25, 0.20), voxel_share=VOXEL_SHARE, coarse_share=None, tilt_share=0.0, hard_share=0.0,
            edge_share=0.0, cases_share=0.5, head_share=0.0, lower_crowd_share=0.0, branch_share=0.0,
            fine_head_share=0.0, head_tilt_share=0.0, twist=False, crowd_coarse_share=0.0)


def window_mapping(rng, whole_head=False):
    """Millimetre centres of the window cells in the volume frame, as the run's field choice makes them.
    A whole head's field is large: the run probes the whole slice, then crops 0.5 mm cells around the teeth.

    Returns (x_mm per column or NaN outside, y_mm per row or NaN outside, extents)."""
    mode = rng.random()
    small, large, _ = DRAW["fields"]
    if whole_head:
        ext_x, ext_y = rng.uniform(200, 240), rng.uniform(200, 240)
        if mode < 0.6:  # the crop around the teeth
            return None, None, (ext_x, ext_y)
        return ((np.arange(SIDE) + 0.5) * ext_x / SIDE, (np.arange(SIDE) + 0.5) * ext_y / SIDE, (ext_x, ext_y))
    if mode < small:  # small field of view: fit to the window, at least 111 mm per 256 cells
        ext_x, ext_y = rng.uniform(50, 140), rng.uniform(50, 140)
        cell = max(ext_x, ext_y, 111.0) / SIDE
        axes = []
        for ext in (ext_x, ext_y):
            n = min(SIDE, max(1, int(math.floor(ext / cell + 0.5))))
            origin = -((SIDE - n) // 2)
            d = origin + np.arange(SIDE)
            mm = np.where((d >= 0) & (d < n), (d + 0.5) * ext / n, np.nan)
            axes.append(mm)
        return axes[0], axes[1], (ext_x, ext_y)
    if mode < small + large:  # large field of view: 0.5 mm cells around the teeth
        ext_x, ext_y = rng.uniform(141, 240), rng.uniform(141, 240)
        return None, None, (ext_x, ext_y)
    # probe: the whole slice squeezed into the window
    ext_x, ext_y = rng.uniform(90, 240), rng.uniform(90, 240)
    return ((np.arange(SIDE) + 0.5) * ext_x / SIDE, (np.arange(SIDE) + 0.5) * ext_y / SIDE, (ext_x, ext_y))


def sample(rng, crop=None):
    """One example: input [3, n, n] float32, class [n, n], part [n, n]; n = 256, or
    `crop` cells of the window around the dental arch when given."""
    p = jp.random_params(rng)
    whole_head = bool(DRAW["head_share"]) and rng.random() < DRAW["head_share"]
    if whole_head:
        p["skull"] = True
    if DRAW["hard_share"] and rng.random() < DRAW["hard_share"]:
        jp.harden(p, rng)
    lower_crowd = bool(DRAW["lower_crowd_share"]) and rng.random() < DRAW["lower_crowd_share"]
    if lower_crowd:
        jp.add_cases(p, rng, crowd=1.0, lower=1.0, twist=DRAW["twist"])
    elif DRAW["cases_share"] and rng.random() < DRAW["cases_share"]:
        jp.add_cases(p, rng, twist=DRAW["twist"])
    # A crowded lower front at the coarse voxels of a capped scan, where its incisors blur into one another.
    crowd_coarse = lower_crowd and bool(DRAW["crowd_coarse_share"]) and rng.random() < DRAW["crowd_coarse_share"]
    if DRAW["branch_share"] and rng.random() < DRAW["branch_share"]:
        jp.add_branch(p, rng)
    tilted = bool(DRAW["tilt_share"]) and rng.random() < DRAW["tilt_share"]
    # Whole heads at coarse voxels lose their teeth's places when tilted far about the horizontal
    # axes, and a uniform draw gives only about one whole head in four such a tilt.
    tilted = tilted or (whole_head and bool(DRAW["head_tilt_share"]) and rng.random() < DRAW["head_tilt_share"])
    if tilted:
        # A head tilted near the 15 degrees the phantoms allow, about both horizontal axes.
        for axis in ("pitch", "roll"):
            p[axis] = float(rng.choice([-1.0, 1.0]) * rng.uniform(0.13, 0.262))
    x_mm, y_mm, (ext_x, ext_y) = window_mapping(rng, whole_head)
    # Anatomy origin (incisal point) in the volume frame: the arch centre near the field's middle.
    arch_centre = np.array([0.0, p["ry"] * 0.5])
    if x_mm is None:
        cx, cy = ext_x / 2 + rng.uniform(-20, 20), ext_y / 2 + rng.uniform(-20, 20)
        origin_xy = np.array([cx, cy]) - arch_centre
        ox = int(math.floor((cx + rng.uniform(-6, 6)) / 0.5 + 0.5)) - 128
        oy = int(math.floor((cy + rng.uniform(-6, 6)) / 0.5 + 0.5)) - 128
        x_mm = (ox + np.arange(SIDE) + 0.5) * 0.5
        y_mm = (oy + np.arange(SIDE) + 0.5) * 0.5
        x_mm = np.where((x_mm > 0) & (x_mm < ext_x), x_mm, np.nan)
        y_mm = np.where((y_mm > 0) & (y_mm < ext_y), y_mm, np.nan)
    else:
        origin_xy = np.array([ext_x / 2, ext_y / 2]) - arch_centre + rng.uniform(-12, 12, 2)
    if crop is not None:
        # A crop of the window near the arch: the network is fully convolutional.
        centre_mm = origin_xy + arch_centre + rng.uniform(-25, 25, 2)
        starts = []
        for mm, c in ((x_mm, centre_mm[0]), (y_mm, centre_mm[1])):
            filled = np.where(np.isnan(mm), np.inf, np.abs(mm - c))
            starts.append(int(np.clip(np.argmin(filled) - crop // 2, 0, SIDE - crop)))
        x_mm = x_mm[starts[0]:starts[0] + crop]
        y_mm = y_mm[starts[1]:starts[1] + crop]
    dz = rng.uniform(0.1, 0.5)
    w0 = rng.uniform(-30, 28) if rng.random() < 0.7 else rng.uniform(-60, 55)
    rot = jp.rotation(p)
    inside = np.outer(~np.isnan(y_mm), ~np.isnan(x_mm))
    noise = rng.uniform(0, 120)
    blur = rng.uniform(0.0, 1.0) if rng.random() < 0.6 else 0.0  # voxels larger than the window's cells
    if whole_head or crowd_coarse or rng.random() < DRAW["voxel_share"]:
        # The volume's own voxels: the window samples them by nearest neighbour, so a voxel
        # coarser than the window's cells repeats over several cells, and the three input
        # slices are whole voxels apart.
        voxel = rng.uniform(0.1, 0.9)
        if whole_head:
            # A whole head capped at a few hundred voxels a side: 0.7...0.85 mm; or, with
            # `--fine-heads`, as the scanner wrote it, at the 0.35...0.42 mm of a whole-head field.
            voxel = rng.uniform(0.7, 0.85)
            if DRAW["fine_head_share"] and rng.random() < DRAW["fine_head_share"]:
                voxel = rng.uniform(0.35, 0.42)
        elif crowd_coarse:
            voxel = rng.uniform(0.6, 0.8)
        elif DRAW["coarse_share"] is not None:
            # Coarse voxels of capped whole-head scans, or the fine ones of real scans.
            voxel = rng.uniform(0.6, 0.9) if rng.random() < DRAW["coarse_share"] else rng.uniform(0.1, 0.45)
        cell = float(np.nanmedian(np.abs(np.diff(x_mm)))) if np.isfinite(x_mm).sum() > 1 else 0.5
        x_mm, y_mm = snap_to_voxels(x_mm, voxel), snap_to_voxels(y_mm, voxel)
        dz = voxel
        w0 = (math.floor(w0 / voxel) + 0.5) * voxel
        blur = rng.uniform(0.25, 0.5) * voxel / max(cell, 1e-3)
    xx, yy = np.meshgrid(np.nan_to_num(x_mm), np.nan_to_num(y_mm))
    rings = ring_artefact(rng, xx.shape) if rng.random() < 0.4 else 0.0
    channels = []
    centre = None
    for k in (-1, 0, 1):
        pts = np.stack([xx - origin_xy[0], yy - origin_xy[1], np.full_like(xx, w0 + k * dz)], -1) @ rot.T
        hu, cls, part, metal = jp.render(p, pts[..., 0], pts[..., 1], pts[..., 2])
        jp.add_streaks(hu, metal, rng, p)
        if blur > 0:
            hu = ndimage.gaussian_filter(hu, blur, mode="nearest")
        hu = hu + rings * (hu > -900) + rng.normal(0, noise, hu.shape).astype(np.float32)
        channels.append(np.where(inside, jp.normalise(hu), 0.0))
        if k == 0:
            centre = (np.where(inside, cls, 0), np.where(inside, part, 0))
    if DRAW["edge_share"] and rng.random() < DRAW["edge_share"]:
        # The field's first or last slice: the run repeats it in place of the missing neighbour.
        channels[0 if rng.random() < 0.5 else 2] = channels[1]
    x = np.stack(channels).astype(np.float32)
    x *= rng.uniform(0.95, 1.05)
    return x, centre[0].astype(np.int64), centre[1].astype(np.int64)


def emphasise():
    """Draws more of what the tooth numbers failed on in held-out heads: large and whole-head
    fields, coarse (0.6...0.9 mm) voxels of capped whole-head scans beside fine (0.1...0.45 mm)
    ones, and heads tilted by 7.5...15 degrees about both horizontal axes."""
    DRAW.update(fields=(0.35, 0.40, 0.25), voxel_share=0.75, coarse_share=0.5, tilt_share=0.5)


def focus(share):
    """Draws more of what the held-out heads failed on: `share` of the examples are whole heads
    (skull and ascending branches, 200...240 mm fields) at the coarse voxels a capped scan of
    a whole head has, and as many phantoms carry a crowded lower front."""
    DRAW.update(head_share=share, lower_crowd_share=share)


def snap_to_voxels(mm, voxel):
    """Cell centres moved to the centre of the voxel they fall in (NaN stays outside)."""
    return (np.floor(mm / voxel) + 0.5) * voxel


def ring_artefact(rng, shape):
    """Rings about a point near the window's middle, as a detector's bad channels make them."""
    cy, cx = shape[0] / 2 + rng.normal(0, 10), shape[1] / 2 + rng.normal(0, 10)
    yy, xx = np.indices(shape, dtype=np.float32)
    r = np.hypot(yy - cy, xx - cx)
    rings = np.zeros(shape, np.float32)
    for _ in range(int(rng.integers(1, 6))):
        rings += rng.uniform(-200, 200) * np.exp(-((r - rng.uniform(3, r.max())) / rng.uniform(0.5, 1.5)) ** 2)
    return rings


def block(cin, cout):
    return nn.Sequential(nn.Conv2d(cin, cout, 3, padding=1, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True),
                         nn.Conv2d(cout, cout, 3, padding=1, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True))


class SegNet(nn.Module):
    """A small U-Net kept cheap for CPU training: a stride-2 stem to 128 x 128, a
    U-Net from 64 x 64 down to 4 x 4 with skip concatenations, a 1 x 1 mix of its
    output with the stem's features at 128 x 128, and the class and part heads
    there. `Exported` adds the nearest-neighbour upsampling to 256 x 256."""

    def __init__(self, widths=(16, 24, 32, 48, 64)):
        super().__init__()
        self.stem = nn.Sequential(nn.Conv2d(3, 16, 3, stride=2, padding=1, bias=False),
                                  nn.BatchNorm2d(16), nn.ReLU(inplace=True))
        self.entry = block(16, widths[0])
        self.down = nn.ModuleList(block(widths[i], widths[i + 1]) for i in range(len(widths) - 1))
        self.up = nn.ModuleList(block(widths[i + 1] + widths[i], widths[i]) for i in range(len(widths) - 1))
        self.mix = nn.Sequential(nn.Conv2d(widths[0] + 16, 24, 1, bias=False), nn.BatchNorm2d(24),
                                 nn.ReLU(inplace=True))
        self.probs = nn.Conv2d(24, CLASSES, 1)
        self.parts = nn.Conv2d(24, PARTS, 1)

    def forward(self, x):
        stem = self.stem(x)
        skips = [self.entry(F.max_pool2d(stem, 2))]
        for layer in self.down:
            skips.append(layer(F.max_pool2d(skips[-1], 2)))
        y = skips.pop()
        for layer in reversed(self.up):
            skip = skips.pop()
            y = layer(torch.cat([F.interpolate(y, scale_factor=2.0, mode="nearest"), skip], 1))
        y = self.mix(torch.cat([F.interpolate(y, scale_factor=2.0, mode="nearest"), stem], 1))
        return self.probs(y), self.parts(y)


class Exported(nn.Module):
    def __init__(self, net):
        super().__init__()
        self.net = net

    def forward(self, x):
        probs, parts = self.net(x)
        return (F.interpolate(probs, scale_factor=2.0, mode="nearest"),
                F.interpolate(parts, scale_factor=2.0, mode="nearest"))


class Phantoms(torch.utils.data.IterableDataset):
    def __init__(self, seed, crop):
        self.seed = seed
        self.crop = crop

    def __iter__(self):
        info = torch.utils.data.get_worker_info()
        rng = np.random.default_rng([self.seed, info.id if info else 0])
        while True:
            x, cls, part = sample(rng, self.crop)
            yield torch.from_numpy(x), torch.from_numpy(cls[::2, ::2].copy()), torch.from_numpy(part[::2, ::2].copy())


def class_weights():
    w = torch.ones(CLASSES)
    w[1:3] = 2.0
    w[3:5] = 8.0
    w[5:8] = 2.0
    w[11:49] = 4.0
    w[52:84] = 6.0
    return w


def conv_bn_pairs(net):
    """(convolution, batch norm) of every layer in the order the export writes them."""
    pairs = [(net.stem[0], net.stem[1])]
    for b in [net.entry, *net.down, *reversed(net.up)]:
        pairs += [(b[0], b[1]), (b[3], b[4])]
    pairs.append((net.mix[0], net.mix[1]))
    return pairs


def load_exported(net, path, rng, crop):
    """Starts from an exported network, whose batch norms the export folded into the
    convolutions: the folded weights go into the convolutions and each batch norm is
    set to the mean and spread of its input on fresh phantoms, with scale and shift
    that give back the folded output, so training mode starts from the same function."""
    import onnx
    from onnx import numpy_helper
    model = onnx.load(path)
    inits = {i.name: numpy_helper.to_array(i) for i in model.graph.initializer}
    convs = [n for n in model.graph.node if n.op_type == "Conv"]
    pairs = conv_bn_pairs(net)
    heads = [c for c in convs if c.input[1].startswith("net.")]
    body = [c for c in convs if not c.input[1].startswith("net.")]
    assert len(body) == len(pairs), (len(body), len(pairs))
    with torch.no_grad():
        for (conv, bn), node in zip(pairs, body):
            conv.weight.copy_(torch.from_numpy(inits[node.input[1]]))
            bn.weight.fill_(1.0)
            bn.bias.copy_(torch.from_numpy(inits[node.input[2]]))
            bn.running_mean.zero_()
            bn.running_var.fill_(1.0 - bn.eps)
        for head in heads:
            name = head.input[1].rsplit(".", 1)[0].split(".", 1)[1]
            layer = getattr(net, name)
            layer.weight.copy_(torch.from_numpy(inits[head.input[1]]))
            layer.bias.copy_(torch.from_numpy(inits[head.input[2]]))
        stats = {}
        hooks = [conv.register_forward_hook(lambda m, i, o, k=k: stats.__setitem__(k, (o.mean((0, 2, 3)),
                                                                                      o.var((0, 2, 3)))))
                 for k, (conv, _) in enumerate(pairs)]
        net.eval()
        xs = torch.stack([torch.from_numpy(sample(rng, crop)[0]) for _ in range(24)])
        net(xs)
        for h in hooks:
            h.remove()
        for k, (conv, bn) in enumerate(pairs):
            mean, var = stats[k]
            bn.running_mean.copy_(mean)
            bn.running_var.copy_(var)
            bn.bias.add_(mean)
            bn.weight.copy_(torch.sqrt(var + bn.eps))
    net.train()


def dice_report(model, rng, count):
    groups = {"background": [0], "lower jaw": [1], "upper jaw": [2], "left canal": [3], "right canal": [4],
              "sinus": [5, 6], "pharynx": [7], "teeth (any FDI)": list(range(11, 49)),
              "pulp (any tooth)": list(range(52, 84))}
    inter = {k: 0 for k in groups}
    total = {k: 0 for k in groups}
    exact_i, exact_t = 0, 0
    model.eval()
    with torch.no_grad():
        for _ in range(count):
            x, cls, _ = sample(rng)
            probs, _ = model(torch.from_numpy(x)[None].contiguous(memory_format=torch.channels_last))
            pred = probs[0].argmax(0).numpy()
            for name, members in groups.items():
                a = np.isin(pred, members)
                b = np.isin(cls, members)
                inter[name] += int((a & b).sum())
                total[name] += int(a.sum() + b.sum())
            tooth = (cls >= 11) & (cls <= 48)
            exact_i += int(((pred == cls) & tooth).sum())
            exact_t += int(tooth.sum() + ((pred >= 11) & (pred <= 48)).sum())
    model.train()
    report = {k: (2 * inter[k] / total[k] if total[k] else float("nan")) for k in groups}
    report["teeth (exact FDI)"] = 2 * exact_i / exact_t if exact_t else float("nan")
    return report


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--minutes", type=float, default=25.0)
    ap.add_argument("--batch", type=int, default=8)
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--crop", type=int, default=0, help="train on crops of this many window cells")
    ap.add_argument("--resume", default="", help="start from these weights (.pt, or an exported .onnx)")
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--checkpoint-minutes", type=float, default=4.0)
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "quorSeg.onnx"))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--emphasis", action="store_true",
                    help="draw more large and whole-head fields, coarse and fine voxels and tilted heads")
    ap.add_argument("--hard", type=float, default=0.0,
                    help="share of phantoms made harder (jaw_phantom.harden: metal crowns, implant crowns, "
                         "streaks, faint roots, closed bites); a tenth of these runs' examples lie at the field's edge")
    ap.add_argument("--cases", type=float, default=0.5,
                    help="share of phantoms with a crowded front or healed gaps (jaw_phantom.add_cases); "
                         "0 draws as the committed network's runs drew")
    ap.add_argument("--focus", type=float, default=0.0,
                    help="share of whole heads at coarse voxels, and as large a share of crowded lower fronts")
    ap.add_argument("--branch", type=float, default=0.0,
                    help="share of phantoms whose lower jaw's ascending branch rises straight behind the last "
                         "molar's place (jaw_phantom.add_branch), bone at the crowns' level that is no tooth")
    ap.add_argument("--fine-heads", type=float, default=0.0,
                    help="share of the whole heads of --focus drawn at the 0.35...0.42 mm voxels of an uncapped "
                         "whole-head scan instead of a capped scan's 0.7...0.85 mm (0 draws as before)")
    ap.add_argument("--head-tilt", type=float, default=0.0,
                    help="share of the whole heads of --focus tilted by 7.5...15 degrees about both horizontal axes "
                         "(0 draws as before: the phantoms' own tilt, uniform to 15 degrees)")
    ap.add_argument("--lower-crowd", type=float, default=None,
                    help="share of phantoms with a crowded lower front (default: the --focus share)")
    ap.add_argument("--crowd-coarse", type=float, default=0.0,
                    help="share of the crowded lower fronts' examples drawn at 0.6...0.8 mm voxels (0 draws as before)")
    ap.add_argument("--twist", action="store_true",
                    help="teeth of crowded fronts turn about their long axes (the displaced one always)")
    ap.add_argument("--export-only", action="store_true", help="export the --resume weights (.pt) to --out and stop")
    args = ap.parse_args()
    torch.set_num_threads(args.threads)
    if args.export_only:
        net = SegNet()
        net.load_state_dict(torch.load(args.resume))
        net.eval()
        export(net, args.out)
        return
    if args.emphasis:
        emphasise()
    if args.hard:
        DRAW.update(hard_share=args.hard, edge_share=0.1)
    DRAW["cases_share"] = args.cases
    if args.focus:
        focus(args.focus)
    DRAW["branch_share"] = args.branch
    DRAW["fine_head_share"] = args.fine_heads
    DRAW["head_tilt_share"] = args.head_tilt
    if args.lower_crowd is not None:
        DRAW["lower_crowd_share"] = args.lower_crowd
    DRAW.update(crowd_coarse_share=args.crowd_coarse, twist=args.twist)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)
    net = SegNet().to(memory_format=torch.channels_last)
    print("parameters", sum(p.numel() for p in net.parameters()), flush=True)
    opt = torch.optim.AdamW(net.parameters(), lr=args.lr, weight_decay=1e-4)
    weights = class_weights()
    part_weights = torch.tensor([1.0, 3.0, 3.0, 3.0, 4.0, 4.0])
    if args.resume.endswith(".onnx"):
        load_exported(net, args.resume, np.random.default_rng(args.seed + 1000), args.crop or None)
    elif args.resume:
        net.load_state_dict(torch.load(args.resume))
        # The optimizer's moments sit beside the weights, so a resumed run keeps its step sizes.
        moments = optimizer_path(args.resume[:-len(".pt")] if args.resume.endswith(".pt") else args.resume)
        if os.path.exists(moments):
            opt.load_state_dict(torch.load(moments))
            print("optimizer state from", moments, flush=True)
    loader = torch.utils.data.DataLoader(Phantoms(args.seed, args.crop or None), batch_size=args.batch,
                                         num_workers=args.workers)
    start = time.time()
    budget = args.minutes * 60
    step = 0
    saved = 0.0
    for x, cls, part in loader:
        elapsed = time.time() - start
        if elapsed > budget:
            break
        x = x.contiguous(memory_format=torch.channels_last)
        for g in opt.param_groups:
            g["lr"] = args.lr * 0.5 * (1 + math.cos(math.pi * min(elapsed / budget, 1.0)))
        probs, parts = net(x)
        loss = F.cross_entropy(probs, cls, weight=weights) + 0.5 * F.cross_entropy(parts, part, weight=part_weights)
        opt.zero_grad()
        loss.backward()
        opt.step()
        step += 1
        if step % 25 == 0 or step < 6:
            print(f"step {step} t={elapsed:.0f}s loss={loss.item():.4f}", flush=True)
        if elapsed > saved + args.checkpoint_minutes * 60:
            save_checkpoint(net, opt, args.out)
            saved = elapsed
            print(f"checkpoint at step {step} t={elapsed:.0f}s", flush=True)
    print("trained steps", step, "samples", step * args.batch, flush=True)
    net.eval()
    save_checkpoint(net, opt, args.out)
    export(net, args.out)
    report = dice_report(Exported(net), np.random.default_rng(12345), 150)
    print(json.dumps(report, indent=2, ensure_ascii=False), flush=True)
    with open(args.out + ".dice.json", "w") as f:
        json.dump({"steps": step, "batch": args.batch, "dice": report}, f, indent=2, ensure_ascii=False)


def optimizer_path(out):
    return out + ".opt.pt"


def save_checkpoint(net, opt, out):
    """Weights in `out`.pt (what --resume and --export-only read) and the optimizer's state in
    `out`.opt.pt; each is written to a temporary file first so a run stopped mid-write keeps the last one."""
    for state, path in ((net.state_dict(), out + ".pt"), (opt.state_dict(), optimizer_path(out))):
        torch.save(state, path + ".tmp")
        os.replace(path + ".tmp", path)


def export(net, out):
    model = Exported(net).eval().to(memory_format=torch.contiguous_format)
    dummy = torch.zeros(1, 3, SIDE, SIDE)
    torch.onnx.export(model, dummy, out, input_names=["slices"], output_names=["probs", "parts"],
                      opset_version=11, do_constant_folding=True)
    inline_identities(out)


def inline_identities(path):
    """Replaces Identity nodes over initializers (made when folding finds equal
    tensors) by copies of the initializer: OpenCV's importer rejects them."""
    import onnx
    from onnx import numpy_helper
    model = onnx.load(path)
    inits = {i.name: i for i in model.graph.initializer}
    keep = []
    for node in model.graph.node:
        if node.op_type == "Identity" and node.input[0] in inits:
            copy = numpy_helper.from_array(numpy_helper.to_array(inits[node.input[0]]), node.output[0])
            model.graph.initializer.append(copy)
        else:
            keep.append(node)
    del model.graph.node[:]
    model.graph.node.extend(keep)
    onnx.checker.check_model(model)
    onnx.save(model, path)


if __name__ == "__main__":
    main()
