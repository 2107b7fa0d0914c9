"""Runs check-lines on small trees: a good one passes, each kind of fault is named."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

script = pathlib.Path(sys.argv[1])


def run(files, order):
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / 'scripts' / 'lines').mkdir(parents=True)
        shutil.copy(script, root / 'scripts' / 'check-lines')
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        (root / 'scripts' / 'lines' / 'c.order').write_text(order)
        done = subprocess.run([sys.executable, str(root / 'scripts' / 'check-lines')], capture_output=True, text=True)
        return done.returncode, done.stdout


good = {'a.cpp': 'QLT_TRAP(10, "A", "One", x);\nQLT(15, y);\n// QLT(5, comment)\n',
        'b.cpp': 'QLT_NOTRAP(25, "B", "Two");\nQLT_SKIP(30, z);\nQLT(QLT_L(5), w);\n'
                 'r.Run(QLT_STEPS(QLT_L(10), QLT_L(15)), f, g);\n',
        'c.cpp': 'QLT_TRAP(50, "C", "Set", x);\nr.Run(QLT_STEPS(55, 60,\n    65), f, g, h);\nQLT(70, y);\n'}
order = 'a.cpp\nb.cpp base=30\nc.cpp\nat A.One 10\nat B.Two 25\n'
code, out = run(good, order)
assert code == 0, out
code, out = run({'a.cpp': 'QLT(10, x);\n'}, 'a.cpp\nlater.cpp\nat L.P 20\n')
assert code == 0 and 'not written yet: later.cpp' in out, out

cases = [
    ({'a.cpp': 'QLT(12, x);\n', 'b.cpp': ''}, 'a.cpp\nb.cpp\n', 'not a multiple of 5'),
    ({'a.cpp': 'QLT(20, x);\n', 'b.cpp': 'QLT(20, y);\n'}, 'a.cpp\nb.cpp\n', 'does not rise'),
    ({'a.cpp': 'QLT(20, x);\nQLT(15, y);\n', 'b.cpp': ''}, 'a.cpp\nb.cpp\n', 'does not rise'),
    ({'a.cpp': 'QLT_TRAP(15, "A", "One", x);\n', 'b.cpp': ''}, 'a.cpp\nb.cpp\nat A.One 10\n', 'must begin at 10'),
    ({'a.cpp': 'QLT_TRAP(15, "A", "One", x);\n'}, 'a.cpp\nat A.Two 20\n', 'A.Two is pinned but not found'),
    # every number of a run of steps counts, on the line where the run begins
    ({'a.cpp': 'QLT(10, x);\nRun(QLT_STEPS(15, 15), f, g);\n'}, 'a.cpp\n', 'a.cpp:2: 15 does not rise after 15'),
    ({'a.cpp': 'QLT(10, x);\nRun(QLT_STEPS(15, 22), f, g);\n'}, 'a.cpp\n', '22 is not a multiple of 5'),
    ({'a.cpp': 'Run(QLT_STEPS(15, 20), f, g);\nQLT(20, x);\n'}, 'a.cpp\n', 'a.cpp:2: 20 does not rise'),
]
for files, order, message in cases:
    code, out = run(files, order)
    assert code == 1 and message in out, (message, out)
print('check-lines self-test: all cases behave')
