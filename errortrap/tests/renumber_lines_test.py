"""Runs renumber-lines on small trees: statements get their numbers, offsets stay offsets, and a result
that would break check-lines' rules is not written."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

scripts = pathlib.Path(sys.argv[1])


def run(files, order, *arguments):
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / 'scripts' / 'lines').mkdir(parents=True)
        for name in ('check-lines', 'renumber-lines'):
            shutil.copy(scripts / name, root / 'scripts' / name)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        (root / 'scripts' / 'lines' / 'c.order').write_text(order)
        done = subprocess.run([sys.executable, str(root / 'scripts' / 'renumber-lines'), *arguments],
                              capture_output=True, text=True, cwd=root)
        return done.returncode, done.stdout + done.stderr, {n: (root / n).read_text() for n in files}


source = ('QLT_TRAP(10, "A", "One", x);\nQLT(15, a);\nQLT(0, inserted);\n// QLT(3, comment)\nQLT(20, b);\n'
          'QLT_TRAP(40, "A", "Two", x);\nQLT(45, c);\n')
code, out, files = run({'a.cpp': source}, 'a.cpp\n', 'a.cpp', 'A.One')
assert code == 0, out
assert files['a.cpp'] == source.replace('QLT(0, ', 'QLT(20, ').replace('QLT(20, b', 'QLT(25, b'), files

# A new start, and the procedure named by its line.
code, out, files = run({'a.cpp': source}, 'a.cpp\n', 'a.cpp', '6', '--start', '50')
assert code == 0, out
assert 'QLT_TRAP(50, "A", "Two"' in files['a.cpp'] and 'QLT(55, c)' in files['a.cpp'], files

# Offsets in a shared file stay offsets.
shared = 'QLT_TRAP(QLT_L(5), "S", "P", x);\nQLT(QLT_L(5), y);\n'
code, out, files = run({'s.cpp': shared}, 's.cpp base=100\n', 's.cpp', 'S.P')
assert code == 0 and files['s.cpp'] == 'QLT_TRAP(QLT_L(5), "S", "P", x);\nQLT(QLT_L(10), y);\n', (out, files)

# Running into the next procedure, or moving a pinned start: nothing is written.
for arguments, order, message in [(('A.One',), 'a.cpp\n', 'does not rise'),
                                  (('A.Two', '--start', '35'), 'a.cpp\nat A.Two 40\n', 'must begin at 40')]:
    crowded = source.replace('QLT_TRAP(40', 'QLT_TRAP(25').replace('QLT(45', 'QLT(30')
    text = crowded if arguments[0] == 'A.One' else source
    code, out, files = run({'a.cpp': text}, order, 'a.cpp', *arguments)
    assert code == 1 and message in out and files['a.cpp'] == text, (message, out, files)

# Each number of a run of steps is a statement of its own, literal or offset.
steps = 'QLT_TRAP(10, "A", "Set", x);\nQLT(15, a);\nrun(QLT_STEPS(0, 0,\n 0), f, g, h);\nQLT(0, b);\n'
code, out, files = run({'a.cpp': steps}, 'a.cpp\n', 'a.cpp', 'A.Set')
assert code == 0 and files['a.cpp'] == steps.replace('QLT_STEPS(0, 0,\n 0)', 'QLT_STEPS(20, 25,\n 30)').replace(
    'QLT(0, b', 'QLT(35, b'), (out, files)
shared = 'QLT_TRAP(QLT_L(5), "S", "P", x);\nrun(QLT_STEPS(QLT_L(5), QLT_L(5)), f, g);\n'
code, out, files = run({'s.cpp': shared}, 's.cpp base=100\n', 's.cpp', 'S.P')
assert code == 0 and 'QLT_STEPS(QLT_L(10), QLT_L(15))' in files['s.cpp'], (out, files)

# A name two procedures share must be told apart by line.
twice = 'QLT_TRAP(10, "A", "Size", x);\nQLT(15, a);\nQLT_TRAP(20, "A", "Size", x);\nQLT(25, b);\n'
code, out, files = run({'a.cpp': twice}, 'a.cpp\n', 'a.cpp', 'A.Size')
assert code != 0 and 'lines: 1, 3' in out, out
print('renumber-lines self-test: all cases behave')
