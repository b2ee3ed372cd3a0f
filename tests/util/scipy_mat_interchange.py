"""The coordinate matrix files against SciPy's Matrix Market reader and writer.

    python3 scipy_mat_interchange.py MM_MAT_INTERCHANGE WORK_DIR

- Files the four writers (s, d, ls, ld) write, values of both signs, zeros and decimal exponents
  within -99..99: scipy.io.mmread reads the entries the library held, bit for bit (the 4-byte
  members' values as float32).
- Files scipy.io.mmwrite writes (general, symmetric by its own choice, pattern): each reader
  reads what mmread reads (the 4-byte members: rounded once, as float32).
- mmwrite's integer and skew-symmetric files: status 904 in every reader.
- A value of 1e-300 (printed with a three-digit exponent and no letter) reads back exactly, and
  mmread refuses the file (ValueError): pinned, so a change on either side shows.

Exit status 77 (skipped) when scipy.io cannot be imported.
"""
import os
import shutil
import subprocess
import sys

try:
    import numpy as np
    import scipy.io
    import scipy.sparse
except ImportError as e:
    print(f"skipped: {e}")
    sys.exit(77)

helper, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
faults = []
triplet = np.dtype([("i", "<i8"), ("j", "<i8"), ("v", "<f8")])


def save_triplets(path, nr, nc, rows, cols, vals):
    head = np.array([nr, nc, len(rows)], dtype="<i8")
    body = np.zeros(len(rows), dtype=triplet)
    body["i"], body["j"], body["v"] = rows, cols, vals
    with open(path, "wb") as f:
        f.write(head.tobytes())
        f.write(body.tobytes())


def load_triplets(path):
    raw = open(path, "rb").read()
    nr, nc, nz = np.frombuffer(raw[:24], dtype="<i8")
    return int(nr), int(nc), np.frombuffer(raw[24:], dtype=triplet, count=int(nz))


def helper_run(*args):
    r = subprocess.run([helper, *args], capture_output=True, text=True)
    if r.returncode not in (0, 3):
        raise RuntimeError(f"{args}: exit {r.returncode}: {r.stderr}")
    return int(r.stdout.split()[0])


def library_read(member, path):
    out = os.path.join(work, "read.bin")
    info = helper_run("read", member, path, out)
    return (info, None) if info != 0 else (info, load_triplets(out))


def sorted_coo(m):
    """m's entries, repeated positions added, by rows and then columns."""
    c = scipy.sparse.coo_matrix(m)
    c.sum_duplicates()
    order = np.lexsort((c.col, c.row))
    return scipy.sparse.coo_matrix((c.data[order], (c.row[order], c.col[order])), shape=c.shape)


def same_bits(a, b):
    a, b = np.ascontiguousarray(a), np.ascontiguousarray(b)
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


def compare(what, coo, nr, nc, entries, single):
    """coo (scipy's reading) against the library's entries, rows and columns from 1."""
    if coo.shape != (nr, nc):
        faults.append(f"{what}: shape {coo.shape} against {(nr, nc)}")
        return
    if not (same_bits(coo.row.astype("<i8") + 1, entries["i"]) and same_bits(coo.col.astype("<i8") + 1, entries["j"])):
        faults.append(f"{what}: positions differ")
        return
    want = coo.data.astype(np.float32) if single else coo.data.astype(np.float64)
    got = entries["v"].astype(np.float32) if single else entries["v"]
    if not same_bits(want, got):
        faults.append(f"{what}: values differ")


rng = np.random.default_rng(20260611)
members = ["s", "d", "ls", "ld"]

# The library's files read by scipy.
for member in members:
    single = member in ("s", "ls")
    for trial in range(4):
        nr, nc = int(rng.integers(1, 400)), int(rng.integers(1, 400))
        nz = int(rng.integers(0, min(nr * nc, 3000) + 1))
        cells = rng.choice(nr * nc, size=nz, replace=False)
        low, high = (-44, 37) if single else (-99, 98)
        vals = rng.uniform(1, 10, nz) * 10.0 ** rng.integers(low, high + 1, nz) * rng.choice([-1.0, 1.0], nz)
        vals[rng.random(nz) < 0.1] = 0.0
        if single:
            vals = vals.astype(np.float32).astype(np.float64)
        src = os.path.join(work, "src.bin")
        path = os.path.join(work, f"lib_{member}_{trial}.mtx")
        save_triplets(src, nr, nc, cells // nc + 1, cells % nc + 1, vals)
        if helper_run("write", member, src, path) != 0:
            faults.append(f"{member} writer failed")
            continue
        info, got = library_read(member, path)
        if info != 0:
            faults.append(f"{member} reader of its own file: status {info}")
            continue
        a = scipy.io.mmread(path)
        compare(f"mmread of the {member} writer's file {trial}", sorted_coo(a), *got, single)
        # The library held what it was given.
        order = np.lexsort((cells % nc, cells // nc))
        if not same_bits(vals[order], got[2]["v"]):
            faults.append(f"{member} writer's file {trial} does not hold the values given")

# scipy's files read by the library.
n = 300
dense = rng.standard_normal((n, n)) * 10.0 ** rng.integers(-30, 30, (n, n))
dense[rng.random((n, n)) < 0.97] = 0.0
general = scipy.sparse.coo_matrix(dense)
symmetric = scipy.sparse.coo_matrix(np.tril(dense) + np.tril(dense, -1).T)
rect = scipy.sparse.coo_matrix(dense[:, : n // 2])
scipy_files = [
    ("general", general, {}),
    ("rectangular", rect, {}),
    ("symmetric by its choice", symmetric, {}),
    ("pattern", rect, {"field": "pattern"}),
    ("pattern symmetric", symmetric, {"field": "pattern"}),
]
for what, m, kw in scipy_files:
    path = os.path.join(work, "scipy_" + what.replace(" ", "_") + ".mtx")
    scipy.io.mmwrite(path, m, **kw)
    header = open(path).readline().split()
    if what.startswith("symmetric") and header[-1] != "symmetric":
        faults.append(f"mmwrite chose {header[-1]} for the symmetric matrix")
    want = sorted_coo(scipy.io.mmread(path))
    for member in members:
        info, got = library_read(member, path)
        if "pattern" in what and member in ("s", "ls"):
            if info != 904:
                faults.append(f"{member} reader of scipy's {what} file: status {info}, not 904")
            continue
        if info != 0:
            faults.append(f"{member} reader of scipy's {what} file: status {info}")
            continue
        compare(f"{member} reader of scipy's {what} file", want, *got, member in ("s", "ls"))

# Types the readers do not take.
skew = scipy.sparse.coo_matrix(np.tril(dense, -1) - np.tril(dense, -1).T)
integer = scipy.sparse.coo_matrix(np.round(dense * 1e30).clip(-1e9, 1e9).astype(np.int64))
for what, m, kw in [("integer", integer, {}), ("skew-symmetric", skew, {"symmetry": "skew-symmetric"})]:
    path = os.path.join(work, "scipy_" + what + ".mtx")
    scipy.io.mmwrite(path, m, **kw)
    if what not in open(path).readline():
        faults.append(f"mmwrite did not write an {what} file")
    for member in members:
        info, _ = library_read(member, path)
        if info != 904:
            faults.append(f"{member} reader of scipy's {what} file: status {info}, not 904")

# The kept limit: a three-digit exponent without a letter.
src = os.path.join(work, "tiny.bin")
path = os.path.join(work, "tiny.mtx")
save_triplets(src, 2, 2, [1, 2], [1, 2], [1e-300, -2.5])
helper_run("write", "d", src, path)
if "-300" not in open(path).read() or "E-300" in open(path).read():
    faults.append("1e-300 is not written with a letterless exponent")
info, got = library_read("d", path)
if info != 0 or not same_bits(got[2]["v"], np.array([1e-300, -2.5])):
    faults.append("1e-300 does not read back exactly")
try:
    scipy.io.mmread(path)
    faults.append("mmread now reads a letterless three-digit exponent: the kept limit can go")
except ValueError:
    pass

for f in faults:
    print(f)
print(f"{len(faults)} faults")
sys.exit(1 if faults else 0)
