# SPDX-License-Identifier: LicenseRef-Quor
# Trains the cephalometric landmark network on script-made lateral projections
# (ceph_phantom.py) and exports it to ONNX as "CephPointsNet.onnx" with the metadata
# the landmark detector reads (input "image" [1, 1, 256, 256], output "heat"
# [1, 33, 128, 128] logits). Run with Debian's interpreter, cores 2-7:
#   taskset -c 2-7 /usr/bin/python3 resources/models/train_ceph.py --minutes 45 --batch 12 --out resources/models/CephPointsNet.onnx
# --wide-heads, --warp and --marks add heads of widened anatomy, smooth shape warps and film marks
# (ceph_augment.py); --init-onnx starts from an exported model, --resume from a checkpoint of this script.
# Training is not part of the build; MODEL_CEPH.md tells how the committed model was made.
import argparse
import json
import math
import multiprocessing
import os
import sys
import time

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ceph_augment as ca  # noqa: E402
import ceph_phantom as cp  # noqa: E402

S = 256            # model frame side; 1 mm per frame pixel at the nominal scale
M = S // 2         # heat-map side
K = len(cp.CODES)
SIGMA = 1.0        # cells of the 64 x 64 training grid (4 mm)
FRAME_MM = 1.0
MIN_PAIR_MM = 30.0


# ---------------------------------------------------------------------------------------------
# Data: heads rendered once on a 1 mm canvas, then turned, cropped, scaled, mirrored and
# windowed per sample the way the program's projection and the detector prepare a picture.

def _one_head(job):
    seed, wide = job
    rng = np.random.default_rng(seed)
    head = cp.Head(rng, wide)
    value = cp.canvas(head, 1.0)
    pts = head.landmarks()
    cols = pts[:, 0] - cp.CANVAS_X[0]
    rows = cp.CANVAS_Y[0] - pts[:, 1]
    return value.astype(np.float16), np.stack([cols, rows], 1).astype(np.float32), pts.astype(np.float32)


def make_heads(count, first_seed, workers=3, wide=1.0):
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        out = pool.map(_one_head, [(s, wide) for s in range(first_seed, first_seed + count)], chunksize=8)
    canvases = np.stack([o[0] for o in out])
    points = np.stack([o[1] for o in out])
    head_mm = np.stack([o[2] for o in out])
    return canvases, points, head_mm


def sample_views(points, rng, cbct_share=0.6, second_zoom=(0.88, 1.12)):
    """Per-sample geometry: the field box, turn, zoom, mirror and frame centre (canvas px), and whether the
    picture is one of the film passes; `second_zoom`: the range of the second pass's scale error."""
    n = len(points)
    views = []
    for i in range(n):
        front = rng.uniform(82, 128)
        back = rng.uniform(-135, -40)
        top = rng.uniform(15, 116)
        bottom = rng.uniform(-166, -112)
        box_c = np.array([(front + back) / 2 - cp.CANVAS_X[0], cp.CANVAS_Y[0] - (top + bottom) / 2])
        size = np.array([front - back, top - bottom])
        turn = float(np.clip(rng.normal(0, 6), -15, 15))
        mirror = -1.0 if rng.random() < 0.65 else 1.0   # -1: the face to the left, as the program projects
        mode = rng.random()
        centre = box_c.copy()
        if mode < cbct_share:
            zoom = min(1.0, S / size[0], S / size[1])
        elif mode < cbct_share + 0.2:
            zoom = 0.78 * S / size.max()
        else:  # the second pass: about the true scale, centred on the landmarks
            zoom = rng.uniform(*second_zoom)
            pts = points[i]
            c = (pts.min(0) + pts.max(0)) / 2
            a = math.radians(turn)
            d = c - box_c
            centre = box_c + np.array([math.cos(a) * d[0] - math.sin(a) * d[1],
                                       math.sin(a) * d[0] + math.cos(a) * d[1]]) + rng.normal(0, 4, 2)
        views.append((box_c, size, turn, mirror, zoom, centre, mode >= cbct_share))
    return views


def _frame_points(p, box_c, size, turn, mirror, zoom, centre):
    """Canvas points -> frame pixels, and whether each lies inside the cut field."""
    a = math.radians(turn)
    cos_a, sa = math.cos(a), math.sin(a)
    qx = box_c[0] + cos_a * (p[:, 0] - box_c[0]) - sa * (p[:, 1] - box_c[1])
    qy = box_c[1] + sa * (p[:, 0] - box_c[0]) + cos_a * (p[:, 1] - box_c[1])
    in_box = (np.abs(qx - box_c[0]) <= size[0] / 2 - 1) & (np.abs(qy - box_c[1]) <= size[1] / 2 - 1)
    fu = (S - 1) / 2 + mirror * (qx - centre[0]) * zoom
    fv = (S - 1) / 2 + (qy - centre[1]) * zoom
    return np.stack([fu, fv], 1), in_box


def render_batch(canvases, points, views, rng, styled=True, warp=0.0, marks=False):
    """Frames [B, 1, S, S] in -1...1 and targets [B, K, M, M]; landmarks in frame pixels and their validity.
    `warp`: the share of pictures whose shape is warped (ceph_augment.Warp); `marks`: film marks on the
    pictures of the film passes."""
    b = len(views)
    grid = np.zeros((b, S, S, 2), np.float32)
    inside = np.zeros((b, S, S), bool)
    frame_pts = np.zeros((b, K, 2), np.float32)
    valid = np.zeros((b, K), bool)
    u = np.arange(S, dtype=np.float32) - (S - 1) / 2
    film = [bool(v[6]) if len(v) > 6 else False for v in views]
    for i, view in enumerate(views):
        box_c, size, turn, mirror, zoom, centre = view[:6]
        fp, in_box = _frame_points(points[i], box_c, size, turn, mirror, zoom, centre)
        du, dv = np.meshgrid(u, u)
        if warp and rng.random() < warp:
            seen = in_box & (fp[:, 0] > 1) & (fp[:, 0] < S - 2) & (fp[:, 1] > 1) & (fp[:, 1] < S - 2)
            warper = ca.Warp(rng, fp, seen, zoom, rng.uniform(0.5, 1.5))
            wx, wy = warper.at(du + (S - 1) / 2, dv + (S - 1) / 2)
            du, dv = du + wx, dv + wy
            fp = warper.move(fp)
        dx, dy = du / zoom, dv / zoom
        # frame pixel -> turned head (canvas px, y down) -> canvas
        xr = centre[0] + mirror * dx
        yr = centre[1] + dy
        inside[i] = (np.abs(xr - box_c[0]) <= size[0] / 2) & (np.abs(yr - box_c[1]) <= size[1] / 2)
        a = math.radians(turn)
        cos_a, sin_a = math.cos(a), math.sin(a)
        px = box_c[0] + cos_a * (xr - box_c[0]) + sin_a * (yr - box_c[1])
        py = box_c[1] - sin_a * (xr - box_c[0]) + cos_a * (yr - box_c[1])
        w, h = canvases.shape[2], canvases.shape[1]
        grid[i, ..., 0] = (px + 0.5) / w * 2 - 1
        grid[i, ..., 1] = (py + 0.5) / h * 2 - 1
        frame_pts[i] = fp
        fu, fv = fp[:, 0], fp[:, 1]
        valid[i] = in_box & (fu > 1) & (fu < S - 2) & (fv > 1) & (fv < S - 2)
    src = torch.from_numpy(canvases.astype(np.float32))[:, None]
    value = F.grid_sample(src, torch.from_numpy(grid), mode="bilinear", padding_mode="zeros", align_corners=False)
    value = value[:, 0].numpy()
    frames = np.full((b, S, S), -1.0, np.float32)
    for i in range(b):
        m = inside[i]
        if m.sum() < 100:
            continue
        v = value[i]
        if marks and film[i]:
            v, m = ca.film_marks(v, m, frame_pts[i], valid[i], views[i][4], rng)
        if styled:
            v = v + rng.normal(0, rng.uniform(0, 1.5), v.shape).astype(np.float32)
            if rng.random() < 0.3:
                v = _blur(v, rng.uniform(0.4, 1.2))
        vals = v[m]
        lo, hi = np.quantile(vals, 0.01), np.quantile(vals, 0.995)
        t = np.clip((v - lo) / max(hi - lo, 1.0), 0, 1)
        if styled and rng.random() < 0.4:
            t = t ** rng.uniform(0.6, 1.6)
        if styled and rng.random() < 0.2:  # an unsharp-masked film or sensor picture
            t = np.clip(t + rng.uniform(0.3, 1.2) * (t - _blur(t, rng.uniform(3, 8))), 0, 1)
        grey = np.floor(t * 255)
        g = grey[m]
        glo, ghi = np.quantile(g, 0.005), np.quantile(g, 0.995)
        ghi = max(ghi, glo + 1)
        tt = (grey - glo) / (ghi - glo)
        f = np.where(tt < 0, -1.0, np.minimum(tt, 1) * 2 - 1)
        frames[i] = np.where(m, f, -1.0)
    cells = np.arange(M // 2, dtype=np.float32)
    cc = (frame_pts + 0.5) / 4 - 0.5  # cell c of the 64 grid covers frame pixels 4c...4c + 3
    gx = np.exp(-(cells[None, None, :] - cc[..., 0:1]) ** 2 / (2 * SIGMA ** 2))
    gy = np.exp(-(cells[None, None, :] - cc[..., 1:2]) ** 2 / (2 * SIGMA ** 2))
    targets = gy[..., :, None] * gx[..., None, :] * valid[..., None, None]
    return torch.from_numpy(frames[:, None]), torch.from_numpy(targets.astype(np.float32)), frame_pts, valid


def _blur(img, sigma):
    from scipy.ndimage import gaussian_filter
    return gaussian_filter(img, sigma)


# ---------------------------------------------------------------------------------------------
# The network: a small U-Net from the 256 frame (stride-2 stem) down to 4 x 4 and back to 128.

def block(cin, cout):
    return nn.Sequential(nn.Conv2d(cin, cout, 3, padding=1, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True),
                         nn.Conv2d(cout, cout, 3, padding=1, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True))


def conv(cin, cout, k=3, stride=1):
    return nn.Sequential(nn.Conv2d(cin, cout, k, stride=stride, padding=k // 2, bias=False), nn.BatchNorm2d(cout),
                         nn.ReLU(inplace=True))


class CephNet(nn.Module):
    """Frame 256 -> features at 64 (two stride-2 convolutions) -> a U-Net down to 4 x 4 and back ->
    logits at 64, doubled to the 128 heat map by a fixed bilinear step (nearest doubling and a
    1-2-1 blur), so every layer that learns runs at 64 x 64 or coarser."""

    def __init__(self, k=K):
        super().__init__()
        self.stem = nn.Sequential(conv(1, 12, 5, 2), conv(12, 24, 3, 2), conv(24, 24))
        widths = [24, 32, 48, 64, 96]
        self.down = nn.ModuleList([block(widths[i], widths[i + 1]) for i in range(4)])
        self.up = nn.ModuleList([conv(widths[i + 1] + widths[i], widths[i]) for i in range(3, -1, -1)])
        self.head = nn.Conv2d(24, k, 1)
        nn.init.constant_(self.head.bias, -4.0)
        nn.init.normal_(self.head.weight, 0, 0.01)
        self.smooth = nn.Conv2d(k, k, 3, padding=1, groups=k, bias=False)
        w = torch.tensor([1.0, 2.0, 1.0])
        self.smooth.weight.data[:] = (w[:, None] * w[None, :] / 16.0)[None, None]
        self.smooth.weight.requires_grad_(False)

    def forward(self, x, full=True):
        h = self.stem(x)                            # 64
        skips = [h]
        for i, d in enumerate(self.down):
            h = d(F.max_pool2d(h, 2))               # 32, 16, 8, 4
            if i < 3:
                skips.append(h)
        for i, up in enumerate(self.up):            # 8, 16, 32, 64
            h = F.interpolate(h, scale_factor=2, mode="nearest")
            h = up(torch.cat([h, skips[3 - i]], 1))
        logits = self.head(h)
        if not full:  # training compares the 64 x 64 logits with targets of that grid
            return logits
        return self.smooth(F.interpolate(logits, scale_factor=2, mode="nearest"))


def decode(heat):
    """The detector's decoding: peak, log-sigmoid parabola refinement, frame pixels and confidence."""
    k, m, _ = heat.shape
    out = np.zeros((k, 2))
    conf = np.zeros(k)
    ls = lambda z: -np.log1p(np.exp(-z)) if z >= 0 else z - np.log1p(np.exp(z))  # noqa: E731
    for c in range(k):
        h = heat[c]
        r, col = np.unravel_index(np.argmax(h), h.shape)
        def ref(a, p, b):
            d = 2 * ls(p) - ls(a) - ls(b)
            return 0.0 if not d > 1e-6 else float(np.clip((ls(b) - ls(a)) * 0.5 / d, -0.5, 0.5))
        dx = ref(h[r, max(col - 1, 0)], h[r, col], h[r, min(col + 1, m - 1)])
        dy = ref(h[max(r - 1, 0), col], h[r, col], h[min(r + 1, m - 1), col])
        out[c] = [2 * (col + dx + 0.5) - 0.5, 2 * (r + dy + 0.5) - 0.5]
        conf[c] = 1 / (1 + math.exp(-float(h[r, col])))
    return out, conf


def evaluate(net, canvases, points, seed, cbct_only=True):
    """Mean radial error (mm, frame pixels are 1 mm in the program's CBCT path) over landmarks inside the picture."""
    rng = np.random.default_rng(seed)
    views = sample_views(points, rng, cbct_share=1.0 if cbct_only else 0.6)
    net.eval()
    errs, found, total = [], 0, 0
    per = np.zeros(K)
    per_n = np.zeros(K)
    with torch.no_grad():
        for s in range(0, len(views), 8):
            frames, _, fpts, valid = render_batch(canvases[s:s + 8], points[s:s + 8], views[s:s + 8], rng, styled=False)
            heat = net(frames).numpy()
            for i in range(len(heat)):
                pred, conf = decode(heat[i])
                zoom = views[s + i][4]
                for c in range(K):
                    if not valid[i, c]:
                        continue
                    total += 1
                    if conf[c] >= 0.5:
                        found += 1
                    e = float(np.hypot(*(pred[c] - fpts[i, c]))) / zoom
                    errs.append(e)
                    per[c] += e
                    per_n[c] += 1
    net.train()
    return float(np.mean(errs)), found / max(total, 1), per / np.maximum(per_n, 1)


# ---------------------------------------------------------------------------------------------
# Export

def metadata(head_mm):
    pair = np.zeros((K, K))
    for i in range(K):
        for j in range(K):
            pair[i, j] = float(np.mean(np.hypot(*(head_mm[:, i] - head_mm[:, j]).T)))
    return {
        "landmarks": ",".join(cp.CODES),
        "quor": json.dumps({c: c for c in cp.CODES}, separators=(",", ":")),
        "frame_size": str(S),
        "frame_mm": repr(FRAME_MM),
        "magnification": "1.0",
        "min_pair_mm": repr(MIN_PAIR_MM),
        "size_points": ",".join(cp.SIZE_POINTS),
        "pair_mm": json.dumps([[round(v, 2) for v in row] for row in pair], separators=(",", ":")),
    }


def _varint(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        out.append(b | (0x80 if v else 0))
        if not v:
            return bytes(out)


def _field(number, payload):
    return _varint(number << 3 | 2) + _varint(len(payload)) + payload


def export(net, out, meta):
    net = net.eval()
    dummy = torch.zeros(1, 1, S, S)
    torch.onnx.export(net, dummy, out, input_names=["image"], output_names=["heat"], opset_version=11,
                      do_constant_folding=True)
    try:
        import onnx
        from onnx import numpy_helper
        model = onnx.load(out)  # OpenCV's importer rejects Identity over initializers
        inits = {i.name: i for i in model.graph.initializer}
        keep = []
        for node in model.graph.node:
            if node.op_type == "Identity" and node.input[0] in inits:
                model.graph.initializer.append(
                    numpy_helper.from_array(numpy_helper.to_array(inits[node.input[0]]), node.output[0]))
            else:
                keep.append(node)
        del model.graph.node[:]
        model.graph.node.extend(keep)
        del model.metadata_props[:]
        for key, value in meta.items():
            entry = model.metadata_props.add()
            entry.key, entry.value = key, value
        onnx.checker.check_model(model)
        onnx.save(model, out)
    except ImportError:
        # ModelProto field 14 holds the metadata entries; appended fields merge into the message.
        with open(out, "ab") as f:
            for key, value in meta.items():
                f.write(_field(14, _field(1, key.encode()) + _field(2, value.encode())))


def load_onnx(net, path, frames):
    """Starts `net` from the weights of an exported model (batch norm folded into the convolutions):
    each convolution takes the folded kernel, and its batch norm is set so that it gives back the
    folded bias in both modes, its scale and shift matched to the statistics of `frames`."""
    import onnx
    from onnx import numpy_helper
    model = onnx.load(path)
    inits = {i.name: numpy_helper.to_array(i) for i in model.graph.initializer}
    folded = [(inits[n.input[1]], inits[n.input[2]] if len(n.input) > 2 else None)
              for n in model.graph.node if n.op_type == "Conv"]
    convs = [m for m in net.modules() if isinstance(m, nn.Conv2d)]
    if len(folded) != len(convs):
        raise ValueError(f"{path}: {len(folded)} convolutions, the network has {len(convs)}")
    norms = {}
    for seq in net.modules():
        if isinstance(seq, nn.Sequential):
            mods = list(seq)
            for a, b in zip(mods, mods[1:]):
                if isinstance(a, nn.Conv2d) and isinstance(b, nn.BatchNorm2d):
                    norms[a] = b
    with torch.no_grad():
        for conv_, (w, b) in zip(convs, folded):
            conv_.weight.copy_(torch.from_numpy(w))
            if conv_ in norms:
                bn = norms[conv_]
                bn.weight.fill_(1.0)
                bn.bias.copy_(torch.from_numpy(b))
                bn.running_mean.zero_()
                bn.running_var.fill_(1.0 - bn.eps)
            elif conv_.bias is not None:
                conv_.bias.copy_(torch.from_numpy(b))
        stats = {}
        hooks = [bn.register_forward_hook(lambda m, x, y: stats.__setitem__(m, (x[0].mean((0, 2, 3)),
                                                                                  x[0].var((0, 2, 3)))))
                 for bn in norms.values()]
        net.eval()
        net(frames)
        for h in hooks:
            h.remove()
        for bn, (mean, var) in stats.items():
            sd = torch.sqrt(var + bn.eps)
            bn.bias.add_(mean)
            bn.weight.copy_(sd)
            bn.running_mean.copy_(mean)
            bn.running_var.copy_(var)
    net.train()


def export_checkpoint(checkpoint, model, out):
    """A checkpoint's network as an ONNX file that takes over `model`'s metadata (the pair distances
    come from the same ordinary heads; a trust is chosen anew for the new weights)."""
    import onnx
    keys = {"min_confidence", "user_points", "max_spread_mm"}
    meta = {p.key: p.value for p in onnx.load(model).metadata_props
            if p.key.removesuffix("_unscaled") not in keys}
    net = CephNet()
    state = torch.load(checkpoint)
    net.load_state_dict(state["net"] if "net" in state else state)
    export(net, out, meta)
    print("wrote", out, "from", checkpoint, "step", state.get("step"))


_DATA = {}


def _batch(job):
    """One training batch in a worker (the heads are shared with the parent by fork)."""
    seed, size, warp, marks, second_zoom = job
    torch.set_num_threads(1)
    rng = np.random.default_rng(seed)
    canvases, points = _DATA["canvases"], _DATA["points"]
    idx = rng.integers(0, len(canvases), size)
    views = sample_views(points[idx], rng, second_zoom=second_zoom)
    frames, targets, _, _ = render_batch(canvases[idx], points[idx], views, rng, warp=warp, marks=marks)
    return frames, targets


def load_heads(cache, count, first_seed, wide, workers):
    if cache and os.path.exists(cache):
        data = np.load(cache)
        return data["canvases"], data["points"], data["head_mm"]
    out = make_heads(count, first_seed, workers, wide)
    if cache:
        np.savez(cache, canvases=out[0], points=out[1], head_mm=out[2])
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--minutes", type=float, default=30, help="the whole run's budget, resumed runs included")
    ap.add_argument("--heads", type=int, default=1200)
    ap.add_argument("--wide-heads", type=int, default=0, help="heads drawn with widened anatomy (seeds 20000...)")
    ap.add_argument("--wide", type=float, default=1.8, help="how far those heads widen the ranges")
    ap.add_argument("--warp", type=float, default=0.0, help="share of pictures warped in shape")
    ap.add_argument("--marks", action="store_true", help="ear rods, labels and the like on film pictures")
    ap.add_argument("--second-zoom", default="0.88,1.12", help="scale error range of the second film pass")
    ap.add_argument("--batch", type=int, default=16)
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--seed", type=int, default=1)
    # One thread: on a machine shared with builds, three threads waited on each other ten times longer.
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--data-workers", type=int, default=0, help="processes that render batches")
    ap.add_argument("--cache", default="/tmp/ceph_heads.npz")
    ap.add_argument("--wide-cache", default="")
    ap.add_argument("--init-onnx", default="", help="start from the weights of an exported model")
    ap.add_argument("--resume", default="", help="a checkpoint of this script (weights, optimiser, step, time)")
    ap.add_argument("--checkpoint", default="/tmp/ceph_net.pt")
    ap.add_argument("--save-every", type=float, default=300, help="seconds between checkpoints")
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "CephPointsNet.onnx"))
    ap.add_argument("--export-only", default="", metavar="MODEL",
                    help="write the --resume checkpoint's network to --out with the metadata of MODEL, no training")
    args = ap.parse_args()
    if args.export_only:
        export_checkpoint(args.resume, args.export_only, args.out)
        return
    second_zoom = tuple(float(v) for v in args.second_zoom.split(","))
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)
    t0 = time.time()
    workers = max(args.data_workers, 3)
    # the exported pair distances stay those of the ordinary heads, so a film's scale is judged as before
    canvases, points, head_mm = load_heads(args.cache, args.heads, 1000 * args.seed, 1.0, workers)
    if args.wide_heads:
        wc, wp, _ = load_heads(args.wide_cache, args.wide_heads, 20000, args.wide, workers)
        canvases, points = np.concatenate([canvases, wc]), np.concatenate([points, wp])
    print(f"{len(canvases)} heads in {time.time() - t0:.0f} s", flush=True)
    hc, hp, _ = make_heads(48, 12345, workers=2)  # held out: seeds the training heads never use

    net = CephNet()
    opt = torch.optim.AdamW([p for p in net.parameters() if p.requires_grad], lr=args.lr, weight_decay=1e-4)
    step, spent = 0, 0.0
    if args.resume:
        state = torch.load(args.resume)
        if "net" in state:
            net.load_state_dict(state["net"])
            opt.load_state_dict(state["opt"])
            step, spent = state["step"], state["seconds"]
            rng.bit_generator.state = state["rng"]
        else:  # weights alone, from an older run
            net.load_state_dict(state)
    elif args.init_onnx:
        idx = rng.integers(0, len(canvases), 32)
        frames, _, _, _ = render_batch(canvases[idx], points[idx], sample_views(points[idx], rng), rng)
        load_onnx(net, args.init_onnx, frames)
        mre, share, _ = evaluate(net, hc[:16], hp[:16], 7)
        print(f"from {args.init_onnx}: held-out MRE {mre:.2f} mm, confident {share:.2f}", flush=True)
    print(sum(p.numel() for p in net.parameters()), "parameters", flush=True)

    def save():
        torch.save({"net": net.state_dict(), "opt": opt.state_dict(), "step": step,
                    "seconds": spent + time.time() - start, "rng": rng.bit_generator.state}, args.checkpoint)

    budget = args.minutes * 60
    start = time.time()
    last_save = start
    pool = None
    if args.data_workers:
        _DATA.update(canvases=canvases, points=points)
        pool = multiprocessing.get_context("fork").Pool(args.data_workers)
        job = lambda: (int(rng.integers(1 << 62)), args.batch, args.warp, args.marks, second_zoom)  # noqa: E731
        queue = [pool.apply_async(_batch, (job(),)) for _ in range(2 * args.data_workers)]
    while spent + time.time() - start < budget:
        frac = (spent + time.time() - start) / budget
        for g in opt.param_groups:
            g["lr"] = args.lr * (0.02 + 0.98 * 0.5 * (1 + math.cos(math.pi * min(frac, 1))))
        if pool:  # a few batches ahead, never more
            frames, targets = queue.pop(0).get()
            queue.append(pool.apply_async(_batch, (job(),)))
        else:
            idx = rng.integers(0, len(canvases), args.batch)
            views = sample_views(points[idx], rng, second_zoom=second_zoom)
            frames, targets, _, _ = render_batch(canvases[idx], points[idx], views, rng, warp=args.warp,
                                                 marks=args.marks)
        logits = net(frames, full=False)
        weight = 1 + 20 * targets
        loss = (F.binary_cross_entropy_with_logits(logits, targets, reduction="none") * weight).mean() * 100
        opt.zero_grad()
        loss.backward()
        opt.step()
        step += 1
        if step % 25 == 0:
            print(f"step {step} {spent + time.time() - start:.0f}s loss {loss.item():.4f}", flush=True)
        if time.time() - last_save > args.save_every:
            save()
            last_save = time.time()
        if step % 300 == 0:
            mre, share, _ = evaluate(net, hc[:16], hp[:16], 7)
            print(f"  held-out MRE {mre:.2f} mm, confident {share:.2f}", flush=True)
    if pool:
        pool.terminate()
    save()
    mre, share, per = evaluate(net, hc, hp, 7)
    print(f"steps {step}; held-out CBCT-like MRE {mre:.2f} mm, confident {share:.3f}")
    print(" ".join(f"{c}:{e:.1f}" for c, e in zip(cp.CODES, per)))
    mre2, share2, _ = evaluate(net, hc, hp, 8, cbct_only=False)
    print(f"held-out mixed views MRE {mre2:.2f} mm, confident {share2:.3f}")
    export(net, args.out, metadata(head_mm))
    print("wrote", args.out, os.path.getsize(args.out), "bytes")


if __name__ == "__main__":
    main()
