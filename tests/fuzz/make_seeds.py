#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz targets into corpus/<target>/.

Each seed is the byte string that the target's decoder turns into one call
that matters: the limits at 2^31, every class and flag, special values, each
kernel's shapes, every error in turn and calls that keep every guarantee.
The byte meanings follow the decoders in vexlen_fuzz.cpp, tornquil_fuzz.cpp
and kernels_fuzz.cpp. Inputs that the fuzzers found live beside these, named
by their hash.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as out:
        out.write(bytes(data))


# Value selectors (fuzz_support.h): 0-143 give (s % 17) - 8, 144-223 the
# special values in table order, 224-255 the raw bits of the next 8 bytes.
def small(v):
    return [v + 8]


SPECIAL = {"+0": 0, "-0": 1, "+inf": 2, "-inf": 3, "qnan": 4, "-qnan": 5, "snan": 6, "-snan": 7,
           "nan_payload": 8, "-nan_payload": 9, "max": 10, "-max": 11, "2^511": 12, "2^512": 13,
           "2^-511": 14, "2^-512": 15, "min_normal": 16, "min_subnormal": 17, "-max_subnormal": 18,
           "1.5": 19, "-2.5": 20, "1e16": 21, "-1e16": 22, "2^31-1": 23, "-2^31": 24, "2^31": 25,
           "-2^31-1": 26, "3e9": 27, "1.9999": 28, "0.5": 29, "1e300": 30, "1e-12": 31}


def special(name):
    return [144 + SPECIAL[name]]


def raw(value):
    return [224] + list(struct.pack("<d", value))


# --- Vexlen ------------------------------------------------------------------
# Byte 0: inputs [1,2,1,2,1,2,0,3][b & 7], outputs [1,0,1,1,0,1,2,1][(b >> 3) & 7],
# precision [64,53,24][(b >> 6) % 3]. Then per input: class byte (low 4 bits:
# 0-2 double, 3 single, 4 int8, 5 uint8, 6 int16, 7 uint16, 8 int32, 9 uint32,
# 10 int64, 11 uint64, 12 logical, 13 char, 14 cell, 15 struct; high 4 bits:
# 1 complex, 2 sparse), dimension count, extents (below 0xF0: e % 10; 0xF0 + i:
# made-up extent i), then the values.
MADE_UP = {"2^31-1": 0xF0, "2^31": 0xF1, "2^31+5": 0xF2, "2^32": 0xF3, "2^32+1": 0xF4, "3*2^31": 0xF5,
           "2^40": 0xF6, "65536": 0xF7, "32768": 0xF8, "10000": 0xF9, "9999": 0xFA, "75000": 0xFB,
           "13": 0xFC, "14": 0xFD, "100": 0xFE, "1": 0xFF}


def vexlen_call(inputs, outputs=1, precision=64):
    nrhs_index = {1: 0, 2: 1, 0: 6, 3: 7}[inputs]
    nlhs_index = {1: 0, 0: 1, 2: 6}[outputs]
    precision_index = {64: 0, 53: 1, 24: 2}[precision]
    return [nrhs_index | (nlhs_index << 3) | (precision_index << 6)]


def array(extents, values=(), kind=0, complex_=False, sparse=False):
    flags = (1 if complex_ else 0) | (2 if sparse else 0)
    data = [kind | (flags << 4), len(extents)]
    for e in extents:
        data.append(MADE_UP[e] if isinstance(e, str) else e)
    for v in values:
        data += v
    return data


def scalar(v, kind=0):
    return array([1, 1], [v], kind)


def vexlen_seeds():
    s = lambda name, data: write("vexlen_fuzz", name, data)
    # The limits: no elements with an extent of 2^31 is refused; 2^31 - 1 is not.
    s("empty-extent-2^31", vexlen_call(1) + array([0, "2^31"]))
    s("empty-extent-2^31-1", vexlen_call(1) + array([0, "2^31-1"]))
    s("empty-extent-2^31-1-dim3", vexlen_call(2) + array(["2^31-1", 0]) + scalar(small(3)))
    s("elements-2^31", vexlen_call(1) + array(["65536", "32768"]))
    s("extent-2^40-third", vexlen_call(2) + array([2, 0, "2^40"]) + scalar(small(1)))
    s("elements-2^32+1", vexlen_call(1) + array(["2^32+1", 1, 1]))
    # Values: specials along each dimension, NaNs of both signs in one vector.
    specials = [special(k) for k in SPECIAL]
    s("specials-4x8", vexlen_call(1) + array([4, 8], specials))
    s("specials-4x8-dim2", vexlen_call(2) + array([4, 8], specials) + scalar(small(2)))
    s("nans-3x3-dim2", vexlen_call(2) + array([3, 3], [special("qnan"), special("-nan_payload"), small(1),
                                                        special("snan"), special("-qnan"), special("+inf"),
                                                        special("nan_payload"), small(2), special("-0")])
      + scalar(small(2)))
    s("magnitudes-7x1-dim2", vexlen_call(2) + array([7, 1], [special("-0"), special("+0"), special("-inf"),
                                                             special("+inf"), special("-2.5"),
                                                             special("nan_payload"), special("-qnan")])
      + scalar(small(2)))
    s("subnormal-squares", vexlen_call(1) + array([5, 1], [special("2^-512"), special("min_subnormal"),
                                                           special("-max_subnormal"), special("2^-511"),
                                                           special("min_normal")]))
    s("overflowing-squares", vexlen_call(1) + array([4, 1], [special("2^511"), special("2^511"),
                                                             special("2^512"), raw(1e-300)]))
    # Each kernel's shapes; the values come from the decoder's own generator.
    for name, extents, dim in [("three-columns-9x3", [9, 3], 2), ("triples-1x3", [1, 3], 2),
                               ("strided-9x7", [9, 7], 2), ("slice-sweep-9x8", [9, 8], 2),
                               ("slice-sweep-9999x8", ["9999", 8], 2), ("strided-10000x8", ["10000", 8], 2),
                               ("slice-sweep-9x14", [9, "14"], 2), ("runs-4x3", [4, 3], 1),
                               ("triples-3x4", [3, 4], 1), ("triples-3x2x2", [3, 2, 2], 1),
                               ("strided-9x3x2", [9, 3, 2], 2), ("five-dims", [2, 3, 1, 4, 5], 4),
                               ("default-1x1x5", [1, 1, 5], 0), ("scalar", [1, 1], 0)]:
        inputs = 2 if dim else 1
        data = vexlen_call(inputs) + array(extents)
        if dim:
            data += scalar(small(dim))
        s(name, data)
    s("precision-24", vexlen_call(1, precision=24) + array([5, 9]))
    s("precision-53", vexlen_call(2, precision=53) + array([5, 9]) + scalar(small(2)))
    # Every class and flag of X, and of Dim.
    for kind, name in [(3, "single"), (4, "int8"), (7, "uint16"), (11, "uint64"), (12, "logical"),
                       (13, "char"), (14, "cell"), (15, "struct")]:
        s("x-" + name, vexlen_call(1) + array([2, 2], [] if kind >= 14 else [small(1)] * 4, kind))
        s("dim-" + name, vexlen_call(2) + array([2, 3]) + array([1, 1], [] if kind >= 14 else [small(2)], kind))
    s("x-complex", vexlen_call(1) + array([2, 2], [small(1)] * 4, 0, complex_=True))
    s("x-sparse", vexlen_call(1) + array([3, 3], [small(1)] * 9, 0, sparse=True))
    s("x-complex-sparse", vexlen_call(1) + array([3, 3], [small(1)] * 9, 0, True, True))
    s("dim-empty-char", vexlen_call(2) + array([2, 3]) + array([0, 0], [], 13))
    s("dim-empty-int8", vexlen_call(2) + array([4, 3]) + array([0, 0], [], 4))
    s("dim-two-elements", vexlen_call(2) + array([2, 3]) + array([1, 2], [small(1), small(2)]))
    s("dim-huge-count", vexlen_call(2) + array([2, 3]) + array([1, "2^32"]))
    for name, v in [("0", small(0)), ("-1", small(-1)), ("0.5", special("0.5")), ("1.5", special("1.5")),
                    ("nan", special("qnan")), ("-inf", special("-inf")), ("inf", special("+inf")),
                    ("1e300", special("1e300")), ("1e10", raw(1e10)), ("1+eps", raw(1.0000000000000002))]:
        s("dim-" + name, vexlen_call(2) + array([2, 3]) + scalar(v))
    s("dim-complex", vexlen_call(2) + array([4, 3]) + array([1, 1], [small(2)], 0, complex_=True))
    s("dim-int32-2", vexlen_call(2) + array([4, 3]) + array([1, 1], [small(2)], 8))
    s("no-input", vexlen_call(0))
    s("three-inputs", vexlen_call(3) + array([2, 2]) + scalar(small(1)) + scalar(small(1)))
    s("two-outputs", vexlen_call(1, outputs=2) + array([2, 2]))
    s("no-output", vexlen_call(1, outputs=0) + array([3, 4]))
    s("single-x-bad-dim", vexlen_call(2) + array([1, 2], [small(1)] * 2, 3) + scalar(small(0)))


# --- Tornquil ----------------------------------------------------------------
# Byte 0: inputs [7,7,7,7,7,7,8,6,0,1,7,7,9,7,7,5][b & 15], outputs
# [5,5,1,0,2,3,4,6,5,5,5,5,5,4,5,7][b >> 4]. Then rows (b % 8), pool columns
# (b % 16), probe columns (b % 5), block size (table index b % 16), trial
# limit (table index b % 24 below 240, else a value), list length byte, one
# selector per entry, pool values, probe values, target level, seed factor
# (b % 10), the number of changes (b % 4) and each change.
BLOCK_SIZES = {1: 0, 2: 1, 3: 2, 4: 3, 2.5: 4, 1.9999: 5, 0.5: 6, 0: 7, -1: 8, "nan": 9, "inf": 10,
               1.5: 11, 5: 12, "2^31": 13, 0.999: 14, 6: 15}
TRIAL_LIMITS = {1: 0, 2: 1, 3: 2, 4: 3, 5: 4, 8: 5, 13: 6, 0: 7, -3.7: 8, 0.5: 9, 2.9: 10, 1.5: 11, 6: 12,
                7: 13, "nan": 14, "inf": 15, "-inf": 16, 3e9: 17, -3e9: 18, "2^31": 19,
                "-2^31-0.5": 20, "-2^31-1": 21, "2^31-0.5": 22, "-0": 23}


def tornquil_call(rows=2, columns=6, probes=2, block_size=2, limit=3, length_byte=0, entries=None,
                  target=None, seed=0, changes=(), inputs=7, outputs=5):
    nrhs_index = {7: 0, 8: 6, 6: 7, 0: 8, 1: 9, 9: 12, 5: 15}[inputs]
    nlhs_index = {5: 0, 1: 2, 0: 3, 2: 4, 3: 5, 4: 6, 6: 7, 7: 15}[outputs]
    data = [nrhs_index | (nlhs_index << 4), rows, columns, probes, BLOCK_SIZES[block_size], TRIAL_LIMITS[limit]]
    n = int(limit) if isinstance(limit, (int, float)) else None
    if n is not None and 1 <= n <= 64:
        wanted = n
    else:
        wanted = 0
        data.append(0)  # a list of no entries for a limit that runs no trial or is refused
    data.append(length_byte)
    count = wanted - 1 if length_byte % 8 == 0 and wanted > 0 else wanted + length_byte % 3
    data += entries if entries is not None else [i for i in range(count)]
    data += [small((i * 5) % 7 - 3)[0] for i in range(rows * columns)]
    data += [small((i * 3) % 5 - 2)[0] for i in range(rows * probes)]
    data += target if target is not None else small(5)
    data += [seed, len(changes)]
    for change in changes:
        data += change
    return data


def tornquil_seeds():
    s = lambda name, data: write("tornquil_fuzz", name, data)
    s("kept", tornquil_call(length_byte=1))
    s("kept-no-output", tornquil_call(length_byte=1, outputs=0))
    s("kept-fractional-block", tornquil_call(block_size=2.5, length_byte=1, columns=9))
    s("kept-block-below-one", tornquil_call(block_size=0.5, length_byte=1, entries=[230] + raw(float("nan")) +
                                            [230] + raw(-7.0) + [230] + raw(40.0) + [0]))
    s("kept-no-trial", tornquil_call(limit=0, length_byte=0))
    s("kept-negative-limit", tornquil_call(limit=-3.7, length_byte=0))
    s("kept-limit-near--2^31", tornquil_call(limit="-2^31-0.5", length_byte=0))
    s("kept-block-size-0", tornquil_call(block_size=0, length_byte=1))
    s("kept-no-rows", tornquil_call(rows=0, length_byte=1))
    s("kept-target-nan", tornquil_call(limit=8, length_byte=1, target=special("qnan")))
    s("kept-target--inf", tornquil_call(limit=8, length_byte=1, target=special("-inf")))
    s("kept-special-pool", tornquil_call(rows=7, columns=8, probes=3, block_size=4, limit=5, length_byte=1,
                                         target=special("+inf")))
    s("kept-seed-nan", tornquil_call(length_byte=1, seed=2))
    s("kept-extra-input", tornquil_call(length_byte=1, inputs=8))
    s("kept-3d-pool", tornquil_call(length_byte=1, changes=[[8, 0]]))
    # Sizes past the scan's constants: the row byte's higher bits (b // 8 % 8)
    # pick the mode, whose counts follow the block size (two bytes, low
    # first, for a count above 255); the rest comes from the decoder's own
    # generator past the input's end.
    for name, mode, extra in [("kept-rows-129", 1, [129, 0]), ("kept-members-33", 2, [32, 0]),
                              ("kept-probes-65", 3, [65]), ("kept-probe-past-the-block", 4, [1, 0, 20])]:
        s(name, [0, 8 * mode + 2, 3, 2, 0] + extra + [0, 1])
    s("kept-longer-scalars", tornquil_call(length_byte=1, changes=[[7, 0, 0, 3, 4]]))
    # Hole 1: counts of 2^31 and more.
    s("probe-0x2^31", tornquil_call(rows=0, columns=3, block_size=1, limit=1, length_byte=1,
                                    changes=[[5, 0, 6, 0, 1, 1]]))
    s("pool-2^31+5-rows", tornquil_call(length_byte=1, changes=[[4, 0, 1, 7, 1, 1]]))
    s("pool-2^31-columns", tornquil_call(rows=0, length_byte=1, changes=[[4, 0, 6, 0, 1, 1]]))
    s("pool-2^31-1-columns", tornquil_call(rows=0, limit=0, changes=[[4, 0, 6, 4, 1, 1]]))
    s("probe-2^32-rows", tornquil_call(length_byte=1, changes=[[5, 0, 2, 7, 1, 1]]))
    s("probe-3d-columns", tornquil_call(rows=0, length_byte=1, changes=[[5, 0, 6, 7, 1, 0, 0]]))
    # Hole 2: trial limits that 32 bits cannot hold.
    for limit in ["nan", "inf", "-inf", 3e9, -3e9, "2^31", "-2^31-1", "2^31-0.5"]:
        s("limit-" + str(limit), tornquil_call(limit=limit, length_byte=1))
    # Each guarantee broken in turn.
    for k in range(7):
        s("class-input%d" % (k + 1), tornquil_call(length_byte=1, changes=[[0, k, k]]))
    s("complex-probe", tornquil_call(length_byte=1, changes=[[1, 3]]))
    s("sparse-pool", tornquil_call(length_byte=1, changes=[[2, 2]]))
    for i, k in enumerate([0, 4, 5, 6]):
        s("empty-input%d" % (k + 1), tornquil_call(length_byte=1, changes=[[3, 0, i, 1]]))
    s("short-list", tornquil_call(length_byte=8))
    s("probe-rows-differ", tornquil_call(length_byte=1, changes=[[6, 0, 0]]))
    s("block-0", tornquil_call(length_byte=1, entries=[230] + raw(0.0) + [1, 2, 0]))
    s("block-nan", tornquil_call(length_byte=1, entries=[0, 1, 230] + raw(float("nan")) + [0]))
    s("block-past-pool", tornquil_call(length_byte=1, entries=[0, 230] + raw(4.0) + [1, 0]))
    s("block-size-wide", tornquil_call(block_size=6, columns=5, length_byte=1, entries=([230] + raw(1.0)) * 4))
    s("block-size-2^31", tornquil_call(block_size="2^31", length_byte=1, entries=([230] + raw(1.0)) * 4))
    s("six-inputs", tornquil_call(inputs=6))
    s("no-inputs", tornquil_call(inputs=0))
    s("six-outputs", tornquil_call(outputs=6))


# --- Kernels and search --------------------------------------------------------
# Byte 0: even for the norm kernels, odd for the search. Norms: stride kind
# (below 0xF0: [1, 1, 1 + b % 12, 1 + b % 40][k % 4] with the next byte; else
# 1 + word % 300), length byte (below 240: 1 + b % 20), slab count (b % 6),
# then the input's offset and values.
def kernel_seeds():
    s = lambda name, data: write("kernels_fuzz", name, data)
    for name, stride_kind, stride_byte, length, slabs in [
            ("runs-len1", 0, 0, 0, 3), ("runs-len5", 0, 0, 4, 4), ("triples", 0, 0, 2, 5),
            ("three-columns-7", 2, 6, 2, 1), ("three-columns-13", 3, 12, 2, 1),
            ("strided-small", 2, 2, 6, 3), ("strided-8", 3, 7, 5, 2), ("slice-sweep-9", 3, 8, 9, 2),
            ("slice-sweep-wide", 3, 37, 13, 2), ("len-20", 2, 3, 19, 5), ("empty", 2, 4, 7, 0)]:
        data = [0, stride_kind, stride_byte, stride_byte, length, slabs]
        if slabs == 0:
            data.append(0)  # and no slab after all
        data.append(1)  # one double into its allocation
        data += [special(k)[0] for k in SPECIAL]
        s(name, data)
    s("wide-stride", [0, 0xF0] + list(struct.pack("<Q", 257)) + [2, 1, 0])
    # Search: rows (b % 14), columns (1 + b % 30), probes (b % 7), block size
    # (table index b % 16), trials (1 + b % 12), fraction (b % 3 == 0: .75),
    # list, pool and probe offsets and values, target, draw seed, draws.
    for name, rows, columns, probes, size, trials in [
            ("search-basic", 4, 11, 2, 1, 5), ("search-fractional", 3, 9, 3, 6, 7), ("search-below-one", 5, 0, 4, 8, 3),
            ("search-rows-13", 13, 29, 6, 3, 11), ("search-no-probes", 2, 5, 0, 2, 4), ("search-no-rows", 0, 7, 3, 0, 2)]:
        s(name, [1, rows, columns, probes, size, trials, 1])
    # Sizes past the scan's constants: the row byte's higher bits (b // 14 %
    # 8) pick the mode, whose counts follow the block size (two bytes, low
    # first, for a count above 255), then the trials (1 + b % 3).
    for name, mode, extra in [
            ("search-rows-129", 1, [129, 0]), ("search-rows-257", 1, [1, 1]),
            ("search-members-33", 2, [32, 1, 0]), ("search-members-65", 2, [64, 1, 0]),
            ("search-probes-33", 3, [33]), ("search-probes-65", 3, [65]),
            ("search-probe-past-the-block", 5, [65, 20])]:
        s(name, [1, 14 * mode + 3, 2, 3, 1] + extra + [0, 1])


if __name__ == "__main__":
    vexlen_seeds()
    tornquil_seeds()
    kernel_seeds()
