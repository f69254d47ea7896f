# SPDX-License-Identifier: LicenseRef-Quor
# Writes one head of heldout_phantom.py as a CT series of DICOM files (explicit VR little
# endian, one file a slice), to open in the program as a person would:
#   /usr/bin/python3 resources/models/dicom_head.py --seed 2032 --max-dim 512 --out /tmp/head2032
# The phantom's frame (x to the patient's left, y posterior, z superior) is the patient
# frame of DICOM, so the slices carry the identity orientation and rise in z.
import argparse
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import heldout_phantom as hp  # noqa: E402

CT_IMAGE_STORAGE = "1.2.840.10008.5.1.4.1.1.2"
EXPLICIT_LE = "1.2.840.10008.1.2.1"
LONG_VRS = {"OB", "OW", "OF", "SQ", "UT", "UN"}


def element(group, elem, vr, value):
    if isinstance(value, str):
        data = value.encode("ascii")
        if len(data) % 2:
            data += b"\0" if vr == "UI" else b" "
    else:
        data = value
    head = struct.pack("<HH", group, elem) + vr.encode("ascii")
    if vr in LONG_VRS:
        return head + b"\0\0" + struct.pack("<I", len(data)) + data
    return head + struct.pack("<H", len(data)) + data


def us(value):
    return struct.pack("<H", value)


def ds(*values):
    return "\\".join(f"{v:.6f}".rstrip("0").rstrip(".") for v in values)


def slice_file(seed, k, pixels, spacing, count):
    series = f"2.25.{4242000000 + seed}.1"
    study = f"2.25.{4242000000 + seed}.2"
    sop = f"2.25.{4242000000 + seed}.3.{k + 1}"
    meta = b"".join([
        element(0x0002, 0x0001, "OB", b"\0\1"),
        element(0x0002, 0x0002, "UI", CT_IMAGE_STORAGE),
        element(0x0002, 0x0003, "UI", sop),
        element(0x0002, 0x0010, "UI", EXPLICIT_LE),
        element(0x0002, 0x0012, "UI", "2.25.4242"),
    ])
    meta = element(0x0002, 0x0000, "UL", struct.pack("<I", len(meta))) + meta
    rows, cols = pixels.shape
    data = b"".join([
        element(0x0008, 0x0016, "UI", CT_IMAGE_STORAGE),
        element(0x0008, 0x0018, "UI", sop),
        element(0x0008, 0x0020, "DA", "20260101"),
        element(0x0008, 0x0060, "CS", "CT"),
        element(0x0008, 0x103E, "LO", f"heldout head {seed}"),
        element(0x0010, 0x0010, "PN", f"HELDOUT^HEAD{seed}"),
        element(0x0010, 0x0020, "LO", f"H{seed}"),
        element(0x0018, 0x0050, "DS", ds(spacing)),
        element(0x0020, 0x000D, "UI", study),
        element(0x0020, 0x000E, "UI", series),
        element(0x0020, 0x0011, "IS", "1"),
        element(0x0020, 0x0013, "IS", str(k + 1)),
        element(0x0020, 0x0032, "DS", ds(0.0, 0.0, k * spacing)),
        element(0x0020, 0x0037, "DS", ds(1, 0, 0, 0, 1, 0)),
        element(0x0028, 0x0002, "US", us(1)),
        element(0x0028, 0x0004, "CS", "MONOCHROME2"),
        element(0x0028, 0x0010, "US", us(rows)),
        element(0x0028, 0x0011, "US", us(cols)),
        element(0x0028, 0x0030, "DS", ds(spacing, spacing)),
        element(0x0028, 0x0100, "US", us(16)),
        element(0x0028, 0x0101, "US", us(16)),
        element(0x0028, 0x0102, "US", us(15)),
        element(0x0028, 0x0103, "US", us(1)),
        element(0x0028, 0x1052, "DS", "0"),
        element(0x0028, 0x1053, "DS", "1"),
        element(0x7FE0, 0x0010, "OW", np.ascontiguousarray(pixels).astype("<i2").tobytes()),
    ])
    return b"\0" * 128 + b"DICM" + meta + data


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=2032, help="2032 is a whole head of 512 x 512 x 393 voxels")
    ap.add_argument("--max-dim", type=int, default=512)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    h = hp.head(args.seed, max_dim=args.max_dim)
    os.makedirs(args.out, exist_ok=True)
    hu = h["hu"]
    for k in range(hu.shape[0]):
        with open(os.path.join(args.out, f"slice{k:04d}.dcm"), "wb") as f:
            f.write(slice_file(args.seed, k, hu[k], h["spacing"], hu.shape[0]))
    print(h["desc"])


if __name__ == "__main__":
    main()
