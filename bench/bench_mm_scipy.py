"""SciPy's Matrix Market reader and writer as a benchmark peer, timed here so that the
interpreter's start-up and the messages are not part of the work.

Prints "ready" once scipy.io is imported ("skip" and the reason when it cannot be), then
answers one line per command line on standard input:
    read PATH    scipy.io.mmread(PATH); answers the seconds it took
    load PATH    scipy.io.mmread(PATH) kept as the matrix to write, untimed; answers 0
    write PATH   scipy.io.mmwrite(PATH, matrix, symmetry="general"); answers the seconds
    quit
"""
import sys
import time

try:
    import scipy.io
except ImportError as e:
    print("skip", e, flush=True)
    sys.exit(0)

print("ready", flush=True)
matrix = None
for line in sys.stdin:
    what, _, path = line.strip().partition(" ")
    if what == "quit":
        break
    t0 = time.perf_counter()
    if what == "read":
        scipy.io.mmread(path)
    elif what == "load":
        matrix = scipy.io.mmread(path)
    elif what == "write":
        scipy.io.mmwrite(path, matrix, symmetry="general")
    seconds = time.perf_counter() - t0
    print(0 if what == "load" else seconds, flush=True)
