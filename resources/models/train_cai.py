# SPDX-License-Identifier: LicenseRef-Quor
# Trains the intra-oral sensor's correction network on synthetic frames and exports
# it to ONNX as "CAI.mdl" (input "input" [1, 3, 424, 288], output "output"
# [1, 1, 424, 288], values in log10(counts + 1)). Run with Debian's interpreter:
#   /usr/bin/python3 resources/models/train_cai.py --minutes 18 --out resources/models/CAI.mdl
# Training is not part of the build; see MODEL_CAI.md for how the committed model was made.
import argparse
import hashlib
import json
import os
import time

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F
from scipy.ndimage import gaussian_filter

ROWS, COLS, TENSOR_ROWS = 423, 288, 424
BAND = (204, 210)  # read-out band rows, always rebuilt by the network


def picture(rng):
    """A clean frame in counts: exposed background, soft tissue, bone texture and
    teeth (crown with enamel, root, pulp), sometimes a metal filling."""
    y, x = np.mgrid[0:ROWS, 0:COLS].astype(np.float32)
    att = np.zeros((ROWS, COLS), np.float32)
    # soft tissue and bone: a smooth ramp plus low-frequency texture
    ramp = rng.uniform(0.0, 1.2) * np.clip((y - rng.uniform(-100, 300)) / rng.uniform(150, 400), 0, 1)
    if rng.random() < 0.5:
        ramp = ramp[::-1]
    att += ramp.astype(np.float32)
    tex = gaussian_filter(rng.standard_normal((ROWS, COLS)).astype(np.float32), rng.uniform(2, 6))
    att += rng.uniform(0.0, 2.0) * tex * (ramp > 0.1)
    crown_top = rng.uniform(-60, 200)
    flip = rng.random() < 0.5
    for _ in range(rng.integers(1, 5)):
        cx = rng.uniform(0, COLS)
        w = rng.uniform(30, 75)
        ch = rng.uniform(60, 140)
        root = rng.uniform(120, 260)
        top = crown_top + rng.uniform(-30, 30)
        yy = (ROWS - 1 - y) if flip else y
        crown = ((x - cx) / (w / 2)) ** 2 + ((yy - top - ch / 2) / (ch / 2)) ** 2
        depth = np.clip(1 - crown, 0, 1) ** 0.5
        taper = np.clip((yy - top - ch / 2) / root, 0, 1)
        rw = w / 2 * (1 - 0.7 * taper)
        rootmask = (yy > top + ch / 2) & (yy < top + ch / 2 + root) & (np.abs(x - cx) < rw)
        rdepth = np.where(rootmask, np.clip(1 - ((x - cx) / np.maximum(rw, 1)) ** 2, 0, 1) ** 0.5, 0)
        tooth = np.maximum(depth, rdepth)
        enamel = depth * (crown > 0.55)
        pulp = np.clip(1 - ((x - cx) / (w * 0.12)) ** 2, 0, 1) * (yy > top + ch * 0.4) * (yy < top + ch / 2 + root * 0.8)
        att += rng.uniform(0.8, 1.8) * tooth + rng.uniform(0.3, 0.9) * enamel - rng.uniform(0.2, 0.6) * pulp * tooth
        if rng.random() < 0.25:  # metal filling with a hard edge
            fx, fy = cx + rng.uniform(-w / 4, w / 4), top + ch * rng.uniform(0.2, 0.5)
            fr = rng.uniform(6, 20)
            att += rng.uniform(2.5, 5.0) * (((x - fx) ** 2 + (yy - fy) ** 2) < fr * fr)
    att = gaussian_filter(att, rng.uniform(0.5, 1.5))
    level = rng.uniform(4000, 55000)
    vignette = 1 - rng.uniform(0, 0.3) * (((x - COLS / 2) / COLS) ** 2 + ((y - ROWS / 2) / ROWS) ** 2) * 4
    counts = level * vignette * np.exp(-att)
    counts = counts + rng.normal(0, 1, counts.shape) * np.sqrt(np.maximum(counts, 1)) * rng.uniform(0.3, 2.0)
    return np.clip(counts, 15, 59000).astype(np.float32)


def corrupt(rng, clean_log):
    """The network's input [3, 424, 288] and the target [424, 288] for one frame: bad
    pixels, clusters, rows and columns masked, the read-out band damaged."""
    valid = np.ones((ROWS, COLS), np.float32)
    valid[rng.random((ROWS, COLS)) < rng.uniform(0.002, 0.03)] = 0
    for _ in range(rng.integers(0, 12)):  # clusters
        r, c = rng.integers(0, ROWS), rng.integers(0, COLS)
        valid[max(0, r - rng.integers(0, 3)):r + rng.integers(1, 4), max(0, c - rng.integers(0, 3)):c + rng.integers(1, 4)] = 0
    for _ in range(rng.integers(0, 4)):  # rows
        r = rng.integers(0, ROWS)
        valid[r:r + rng.integers(1, 4), :] = 0
    for _ in range(rng.integers(0, 4)):  # columns, sometimes partial
        c = rng.integers(0, COLS)
        a = 0 if rng.random() < 0.6 else rng.integers(0, ROWS)
        valid[a:, c:c + rng.integers(1, 4)] = 0
    values = clean_log.copy()
    b0, b1 = BAND
    if rng.random() < 0.3:
        valid[b0:b1 + 1] = 0
    else:  # the band's read-out is offset and scaled
        values[b0:b1 + 1] = values[b0:b1 + 1] * rng.uniform(0.7, 1.2) + rng.uniform(-0.6, 0.6)
    values = np.where(valid > 0, values, 0).astype(np.float32)
    band = np.ones((ROWS, COLS), np.float32)
    band[b0:b1 + 1] = 0

    def pad(a):  # the extra tensor row repeats row 421
        return np.concatenate([a, a[ROWS - 2:ROWS - 1]], 0)

    x = np.stack([pad(values), pad(valid), pad(band)])
    return x, pad(clean_log)


def sample(rng):
    clean = picture(rng)
    return corrupt(rng, np.log10(clean + 1).astype(np.float32))


def block(cin, cout):
    return nn.Sequential(nn.Conv2d(cin, cout, 3, padding=1), nn.ReLU(inplace=True),
                         nn.Conv2d(cout, cout, 3, padding=1), nn.ReLU(inplace=True))


class CaiNet(nn.Module):
    """A small U-Net over three scales on top of a normalised-convolution fill: each
    sample to rebuild starts from the mean of the good samples in the smallest of
    three windows (3, 9, 25) that holds any, and the network learns the correction.
    Samples the input marks good (and outside the band) pass through unchanged."""

    def __init__(self, widths=(16, 32, 48), head_init=0.0):
        super().__init__()
        a, b, c = widths
        for k in (3, 9, 25):
            self.register_buffer(f"box{k}", torch.ones(1, 1, k, k))
        self.enc1 = block(6, a)
        self.enc2 = block(a, b)
        self.enc3 = block(b, c)
        self.dec2 = block(c + b, b)
        self.dec1 = block(b + a, a)
        self.head = nn.Conv2d(a, 1, 1)
        nn.init.normal_(self.head.weight, std=head_init) if head_init > 0 else nn.init.zeros_(self.head.weight)
        nn.init.zeros_(self.head.bias)

    def fill(self, v, m, k):
        w = getattr(self, f"box{k}")
        num = F.conv2d(v * m, w, padding=k // 2)
        den = F.conv2d(m, w, padding=k // 2)
        return num / (den + 1e-6), den / (den + 1e-6)

    def forward(self, x):
        keep = x[:, 1:2] * x[:, 2:3]
        v = x[:, 0:1] * keep
        f3, s3 = self.fill(v, keep, 3)
        f9, s9 = self.fill(v, keep, 9)
        f25, _ = self.fill(v, keep, 25)
        base = s3 * f3 + (1 - s3) * (s9 * f9 + (1 - s9) * f25)
        e1 = self.enc1(torch.cat([v, keep, x[:, 2:3], f3, f9, f25], 1))
        e2 = self.enc2(F.max_pool2d(e1, 2))
        e3 = self.enc3(F.max_pool2d(e2, 2))
        d2 = self.dec2(torch.cat([F.interpolate(e3, scale_factor=2.0, mode="nearest"), e2], 1))
        d1 = self.dec1(torch.cat([F.interpolate(d2, scale_factor=2.0, mode="nearest"), e1], 1))
        return v + (base + self.head(d1)) * (1 - keep)


def crops(rng, batch, side):
    xs, ys = [], []
    frame = None
    for i in range(batch):
        if i % 4 == 0:
            frame = sample(rng)
        x, y = frame
        # half of the crops cover the band
        r = rng.integers(BAND[0] - side + 8, BAND[1] - 8) if rng.random() < 0.5 else rng.integers(0, TENSOR_ROWS - side + 1)
        r = int(np.clip(r, 0, TENSOR_ROWS - side))
        c = int(rng.integers(0, COLS - side + 1))
        xs.append(x[:, r:r + side, c:c + side])
        ys.append(y[None, r:r + side, c:c + side])
    return torch.from_numpy(np.stack(xs)), torch.from_numpy(np.stack(ys))


def masked_l1(out, x, y):
    holes = 1 - x[:, 1:2] * x[:, 2:3]
    return (torch.abs(out - y) * holes).sum() / holes.sum().clamp(min=1)


def evaluate(net, seed, count):
    """Held-out error on whole frames: mean absolute log10 error over the rebuilt
    samples, and the mean relative error in counts there."""
    rng = np.random.default_rng(seed)
    net.eval()
    log_err, rel_err, n, band_err, band_n = 0.0, 0.0, 0.0, 0.0, 0.0
    with torch.no_grad():
        for _ in range(count):
            x, y = sample(rng)
            out = net(torch.from_numpy(x)[None])[0, 0].numpy()
            holes = (1 - x[1] * x[2]) > 0
            holes[ROWS:] = False
            d = np.abs(out - y)[holes]
            log_err += d.sum()
            band = holes.copy()
            band[:BAND[0]] = False
            band[BAND[1] + 1:] = False
            band_err += np.abs(out - y)[band].sum()
            band_n += band.sum()
            rel_err += np.abs(10 ** (out[holes] - y[holes]) - 1).sum()
            n += holes.sum()
    net.train()
    return {"mean_abs_log10": float(log_err / n), "mean_rel_counts": float(rel_err / n),
            "band_mean_abs_log10": float(band_err / band_n), "frames": count}


def separate_box_fills(model):
    """Rewrites each k x k convolution of ones (the fixed box sums of the fill) as a
    1 x k convolution followed by a k x 1 one. With zero padding the two compute the
    same sums; OpenCV's DNN runs a 25 x 25 single-channel convolution as a dense one,
    so the split takes the fill from about a fifth of the network's time to a little."""
    import onnx
    from onnx import helper, numpy_helper
    inits = {i.name: numpy_helper.to_array(i) for i in model.graph.initializer}
    made = set()
    nodes = []
    for node in model.graph.node:
        w = inits.get(node.input[1]) if node.op_type == "Conv" and len(node.input) == 2 else None
        if w is None or w.shape[:2] != (1, 1) or w.shape[2] != w.shape[3] or w.shape[2] < 3 or not (w == 1).all():
            nodes.append(node)
            continue
        k = w.shape[2]
        row, column = f"box{k}_row", f"box{k}_column"
        if k not in made:
            model.graph.initializer.append(numpy_helper.from_array(np.ones((1, 1, 1, k), np.float32), row))
            model.graph.initializer.append(numpy_helper.from_array(np.ones((1, 1, k, 1), np.float32), column))
            made.add(k)
        middle = node.output[0] + "_rows"
        nodes.append(helper.make_node("Conv", [node.input[0], row], [middle], name=node.name + "_rows",
                                      kernel_shape=[1, k], pads=[0, k // 2, 0, k // 2]))
        nodes.append(helper.make_node("Conv", [middle, column], node.output, name=node.name + "_columns",
                                      kernel_shape=[k, 1], pads=[k // 2, 0, k // 2, 0]))
    del model.graph.node[:]
    model.graph.node.extend(nodes)
    used = {name for node in model.graph.node for name in node.input}
    kept = [i for i in model.graph.initializer if i.name in used]
    del model.graph.initializer[:]
    model.graph.initializer.extend(kept)
    return model


def export(net, out):
    net = net.eval()
    dummy = torch.zeros(1, 3, TENSOR_ROWS, COLS)
    torch.onnx.export(net, dummy, out, input_names=["input"], output_names=["output"],
                      opset_version=11, do_constant_folding=True)
    import onnx
    from onnx import numpy_helper
    model = onnx.load(out)  # OpenCV's importer rejects Identity over initializers
    inits = {i.name: i for i in model.graph.initializer}
    keep = []
    for node in model.graph.node:
        if node.op_type == "Identity" and node.input[0] in inits:
            model.graph.initializer.append(numpy_helper.from_array(numpy_helper.to_array(inits[node.input[0]]), node.output[0]))
        else:
            keep.append(node)
    del model.graph.node[:]
    model.graph.node.extend(keep)
    separate_box_fills(model)
    onnx.checker.check_model(model)
    onnx.save(model, out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--minutes", type=float, default=18)
    ap.add_argument("--batch", type=int, default=16)
    ap.add_argument("--crop", type=int, default=96)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--lr", type=float, default=2e-3)
    ap.add_argument("--head-init", type=float, default=0.0)
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "CAI.mdl"))
    ap.add_argument("--separate-fills", metavar="MODEL",
                    help="only rewrite the box fills of an exported MODEL into two passes each, in place")
    args = ap.parse_args()
    if args.separate_fills:
        import onnx
        model = separate_box_fills(onnx.load(args.separate_fills))
        onnx.checker.check_model(model)
        onnx.save(model, args.separate_fills)
        print(hashlib.sha256(open(args.separate_fills, "rb").read()).hexdigest())
        return
    torch.set_num_threads(2)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)
    net = CaiNet(head_init=args.head_init)
    opt = torch.optim.AdamW(net.parameters(), lr=args.lr, weight_decay=1e-4)
    start = time.time()
    budget = args.minutes * 60
    step = 0
    while time.time() - start < budget:
        frac = (time.time() - start) / budget
        for g in opt.param_groups:
            g["lr"] = args.lr * (0.05 + 0.95 * 0.5 * (1 + np.cos(np.pi * frac)))
        x, y = crops(rng, args.batch, args.crop)
        loss = masked_l1(net(x), x, y)
        opt.zero_grad()
        loss.backward()
        opt.step()
        step += 1
        if step % 25 == 0:
            print(f"step {step} {time.time() - start:.0f}s loss {loss.item():.4f}", flush=True)
            torch.save(net.state_dict(), args.out + ".pt")
    torch.save(net.state_dict(), args.out + ".pt")
    export(net, args.out)
    report = evaluate(net, 12345, 40)
    # The fixed fill alone (the learned correction switched off), for comparison.
    nn.init.zeros_(net.head.weight)
    nn.init.zeros_(net.head.bias)
    report["fill_only"] = evaluate(net, 12345, 40)
    report.update({"steps": step, "batch": args.batch, "crop": args.crop,
                   "sha256": hashlib.sha256(open(args.out, "rb").read()).hexdigest()})
    print(json.dumps(report, indent=2), flush=True)
    with open(args.out + ".eval.json", "w") as f:
        json.dump(report, f, indent=2)


if __name__ == "__main__":
    main()
