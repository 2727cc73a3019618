#!/usr/bin/env python3
"""Writes a small SOFA file (SimpleFreeFieldHRIR) of a spherical-head model, for the tests.

    makeSOFA.py OUT [--rate HZ] [--taps N] [--az-step DEG] [--el-step DEG]
                    [--variant NAME | --damage NAME | --every-variant | --every-damage]

The head: a sphere of radius 8.75 cm, each ear's response its arrival delay (Woodworth's path
round the sphere) through Brown and Duda's one-pole, one-zero head shadow, 1 ms after the start.
Directions on rings every --el-step degrees from -45 up, every --az-step degrees in azimuth,
and the zenith.

--variant writes the same measurements another way: "cartesian" positions, "swapped"
receivers (right ear first), "delays" (the responses advanced by a whole number of samples that
Data.Delay gives back), "distances" (each direction measured a second time, nearer, with other
responses).
--damage writes a file that must be refused: see DAMAGES.
--every-variant and --every-damage make OUT a folder and write NAME.sofa there for each one
("plain" for the set itself), in one run.
"""
import argparse
import math
import os

import h5py
import numpy as np

RADIUS_M = 0.0875
SOUND_MPS = 343.0
START_S = 0.001

VARIANTS = ["plain", "cartesian", "swapped", "delays", "distances"]
DAMAGES = ["convention", "datatype", "one-receiver", "three-receivers", "nan", "inf",
           "silent", "no-direction", "more-directions-than-data", "absurd-taps",
           "absurd-directions", "rate", "position-nan", "origin", "negative-delay",
           "float32", "no-ir"]


def ear_response(direction, ear, rate, taps):
    """One ear's response: direction a unit vector (x ahead, y left, z up), ear +1 left, -1 right."""
    cos_incidence = float(np.clip(direction[1] * ear, -1.0, 1.0))
    incidence = math.acos(cos_incidence)  # 0: the source faces this ear
    if incidence <= math.pi / 2:
        path = -RADIUS_M * cos_incidence
    else:
        path = RADIUS_M * (incidence - math.pi / 2)
    delay_s = START_S + (RADIUS_M + path) / SOUND_MPS
    omega = 2 * math.pi * np.fft.rfftfreq(taps, 1.0 / rate)
    omega0 = SOUND_MPS / RADIUS_M
    alpha = 1.05 + 0.95 * math.cos(math.radians(math.degrees(incidence) * 180 / 150))
    shadow = (1 + 1j * alpha * omega / (2 * omega0)) / (1 + 1j * omega / (2 * omega0))
    return np.fft.irfft(shadow * np.exp(-1j * omega * delay_s), taps)


def directions(az_step, el_step):
    """(azimuth, elevation) in SOFA's convention: azimuth counter-clockwise, degrees."""
    out = []
    el = -45.0
    while el < 90:
        az = 0.0
        while az < 360:
            out.append((az, el))
            az += az_step
        el += el_step
    out.append((0.0, 90.0))
    return out


def unit(az, el):
    a, e = math.radians(az), math.radians(el)
    return np.array([math.cos(e) * math.cos(a), math.cos(e) * math.sin(a), math.sin(e)])


def write(path, rate, ir, positions, position_type="spherical", receivers=None, delay=None,
          attrs=None, dims=None, ir_dtype="f8"):
    m, r, n = ir.shape
    sizes = {"M": m, "R": r, "N": n, "E": 1, "I": 1, "C": 3}
    sizes.update(dims or {})
    # libmysofa reads what the netCDF library writes: new-style groups with their links in
    # creation order, datasets of 64-bit floats stored contiguously.
    with h5py.File(path, "w", libver=("v108", "v108"), track_order=True) as f:
        def text(obj, key, value):
            obj.attrs.create(key, np.bytes_(value))

        header = {"Conventions": "SOFA", "Version": "2.1",
                  "SOFAConventions": "SimpleFreeFieldHRIR", "SOFAConventionsVersion": "1.0",
                  "DataType": "FIR", "RoomType": "free field",
                  "ListenerShortName": "sphere"}
        header.update(attrs or {})
        for key, value in header.items():
            text(f, key, value)
        scales = {}
        for name in "MRNEIC":
            # The length is in the name, which is all libmysofa reads: a claimed size need not be
            # written out.
            d = f.create_dataset(name, data=np.zeros(min(max(sizes[name], 1), 1 << 10), dtype="f4"))
            text(d, "CLASS", "DIMENSION_SCALE")
            text(d, "NAME", "This is a netCDF dimension but not a netCDF variable.%10d" % sizes[name])
            scales[name] = d

        def variable(name, data, dimensions, dtype="f8"):
            ds = f.create_dataset(name, data=np.asarray(data, dtype=dtype))
            for i, dim in enumerate(dimensions):
                ds.dims[i].attach_scale(scales[dim])
            return ds

        text(variable("ListenerPosition", [[0, 0, 0]], "IC"), "Type", "cartesian")
        if receivers is None:
            receivers = [[[0], [RADIUS_M], [0]], [[0], [-RADIUS_M], [0]]][:r] + \
                        [[[0], [0], [0]]] * max(0, r - 2)
        text(variable("ReceiverPosition", receivers, "RCI"), "Type", "cartesian")
        source = variable("SourcePosition", positions, "MC")
        text(source, "Type", position_type)
        text(source, "Units", "degree, degree, metre" if position_type == "spherical" else "metre")
        text(variable("EmitterPosition", [[[0], [0], [0]]], "ECI"), "Type", "cartesian")
        if ir is not None:
            variable("Data.IR", ir, "MRN", ir_dtype)
        variable("Data.SamplingRate", [rate], "I")
        if delay is None:
            variable("Data.Delay", [[0, 0]], "IR")
        else:
            variable("Data.Delay", delay, "MR")


def make(out, rate, taps, az_step, el_step, variant="", damage=""):
    grid = directions(az_step, el_step)
    ir = np.array([[ear_response(unit(az, el), ear, rate, taps) for ear in (1, -1)]
                   for az, el in grid])
    positions = np.array([[az, el, 1.2] for az, el in grid])
    kw = {}
    if variant == "cartesian":
        positions = np.array([1.2 * unit(az, el) for az, el in grid])
        kw["position_type"] = "cartesian"
    elif variant == "swapped":
        ir = ir[:, ::-1, :]
        kw["receivers"] = [[[0], [-RADIUS_M], [0]], [[0], [RADIUS_M], [0]]]
    elif variant == "delays":
        shift = 7
        ir = np.concatenate([ir[:, :, shift:], np.zeros(ir.shape[:2] + (shift,))], axis=2)
        kw["delay"] = np.full((len(grid), 2), float(shift))
    elif variant == "distances":
        near = positions.copy()
        near[:, 2] = 0.3
        positions = np.concatenate([near, positions])
        ir = np.concatenate([ir[:, ::-1, :] * 0.5, ir])
    elif variant not in ("", "plain"):
        raise SystemExit("unknown variant " + variant)

    d = damage
    if d == "convention":
        kw["attrs"] = {"SOFAConventions": "GeneralFIR"}
    elif d == "datatype":
        kw["attrs"] = {"DataType": "TF"}
    elif d == "one-receiver":
        ir = ir[:, :1, :]
    elif d == "three-receivers":
        ir = np.concatenate([ir, ir[:, :1, :]], axis=1)
    elif d == "nan":
        ir[3, 1, 10] = np.nan
    elif d == "inf":
        ir[0, 0, 0] = np.inf
    elif d == "silent":
        ir[:] = 0
    elif d == "no-direction":
        ir, positions = ir[:0], positions[:0]
    elif d == "more-directions-than-data":
        kw["dims"] = {"M": len(grid) + 5}
    elif d == "absurd-taps":
        kw["dims"] = {"N": 1 << 30}
    elif d == "absurd-directions":
        kw["dims"] = {"M": 1 << 30}
    elif d == "rate":
        rate = 1000
    elif d == "position-nan":
        positions[2, 1] = np.nan
    elif d == "origin":
        positions = np.array([1.2 * unit(az, el) for az, el in grid])
        positions[5] = 0
        kw["position_type"] = "cartesian"
    elif d == "negative-delay":
        kw["delay"] = np.full((len(grid), 2), -3.0)
    elif d == "float32":
        kw["ir_dtype"] = "f4"
    write(out, rate, ir, positions, **kw)
    if d == "no-ir":
        with h5py.File(out, "a") as f:
            del f["Data.IR"]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--rate", type=float, default=48000)
    p.add_argument("--taps", type=int, default=256)
    p.add_argument("--az-step", type=float, default=15)
    p.add_argument("--el-step", type=float, default=15)
    p.add_argument("--variant", default="", choices=[""] + VARIANTS)
    p.add_argument("--damage", default="", choices=[""] + DAMAGES)
    p.add_argument("--every-variant", action="store_true")
    p.add_argument("--every-damage", action="store_true")
    a = p.parse_args()
    shape = (a.rate, a.taps, a.az_step, a.el_step)
    if a.every_variant or a.every_damage:
        os.makedirs(a.out, exist_ok=True)
        for name in VARIANTS if a.every_variant else DAMAGES:
            kind = {"variant": name} if a.every_variant else {"damage": name}
            make(os.path.join(a.out, name + ".sofa"), *shape, **kind)
    else:
        make(a.out, *shape, variant=a.variant, damage=a.damage)


if __name__ == "__main__":
    main()
