"""The vector files against SciPy's Matrix Market reader and writer.

    python3 scipy_interchange.py MM_INTERCHANGE WORK_DIR

scipy.io.mmread must read each of the test program's eight vector files into a 100000 x 1
array equal, bit for bit, to what mm_dvet_read reads; a file scipy.io.mmwrite writes must read
back (mm_dvet_read) to the values written. Exit status 77 (skipped) when scipy.io cannot be
imported.
"""
import os
import shutil
import subprocess
import sys

try:
    import numpy as np
    import scipy.io
except ImportError as e:
    print(f"skipped: {e}")
    sys.exit(77)

helper, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
subprocess.run([helper, "generate"], cwd=work, check=True)

faults = []


def library_read(path):
    out = os.path.join(work, "values.bin")
    subprocess.run([helper, "read", path, out], check=True)
    return np.fromfile(out, dtype=np.float64)


def same_bits(a, b):
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


for name in ["x1", "x2", "x3", "x4", "y1", "y2", "y3", "y4"]:
    path = os.path.join(work, "vectors", name + ".mtx")
    a = scipy.io.mmread(path)
    if not isinstance(a, np.ndarray) or a.shape != (100000, 1) or a.dtype != np.float64:
        faults.append(f"{name}: scipy reads {type(a).__name__} {getattr(a, 'shape', None)}")
        continue
    if not same_bits(np.ascontiguousarray(a[:, 0]), library_read(path)):
        faults.append(f"{name}: scipy and mm_dvet_read read different values")

# Values of every sign and decade, three-digit exponents and zero among them.
rng = np.random.default_rng(2026)
values = rng.standard_normal(100000) * 10.0 ** rng.integers(-300, 300, 100000)
values[:4] = [0.0, 1.0, -1.0e-300, 1.0e300]
path = os.path.join(work, "scipy_written.mtx")
scipy.io.mmwrite(path, values.reshape(-1, 1), comment="written by scipy")
back = library_read(path)
if not same_bits(back, values):
    faults.append("mm_dvet_read of scipy's file differs from the values written")
if not same_bits(back, np.ascontiguousarray(scipy.io.mmread(path)[:, 0])):
    faults.append("mm_dvet_read and scipy read scipy's file differently")

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
