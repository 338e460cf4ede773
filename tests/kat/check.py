#!/usr/bin/env python3
"""Runs a known-answer script and checks that the C++ tests use exactly what it computes.

Two ways a script's answers reach the C++ tests, two checks:

  check.py file SCRIPT EXPECTED [ARG...]
      The script writes its answers (to standard output, or to the path given where an ARG
      is the word OUT); they must equal the committed file EXPECTED that the C++ test reads.

  check.py pasted SCRIPT SOURCE... [--except NUMBER...]
      The answers were pasted into C++ sources: every number the script prints with four or
      more significant digits must appear in one of the SOURCE files, letter for letter (or,
      for a whole number, as the same value in another spelling). --except names printed
      arguments that the C++ tests write as an expression.

Exit status 0 when the answers agree, 1 with the first differences when they do not, and 77
(CTest's skip code) when the script needs a module this machine lacks.
"""
import os
import re
import subprocess
import sys
import tempfile

SKIP = 77


def run(script, args):
    proc = subprocess.run([sys.executable, script] + args, capture_output=True, text=True)
    if proc.returncode != 0:
        missing = re.search(r"No module named '([^']+)'", proc.stderr)
        if missing:
            print("skipped: %s needs the Python module %s" % (script, missing.group(1)))
            sys.exit(SKIP)
        sys.stderr.write(proc.stderr)
        print("%s failed with status %d" % (script, proc.returncode))
        sys.exit(1)
    return proc.stdout


def check_file(script, expected, args):
    with tempfile.TemporaryDirectory(prefix="drux-kat-%d-" % os.getpid()) as tmp:
        out = os.path.join(tmp, "answers.txt")
        uses_out = "OUT" in args
        stdout = run(script, [out if a == "OUT" else a for a in args])
        if uses_out:
            with open(out) as f:
                stdout = f.read()
    with open(expected) as f:
        committed = f.read()
    if stdout == committed:
        print("%s: %d lines agree with %s" % (script, committed.count("\n"), expected))
        return 0
    got, want = stdout.splitlines(), committed.splitlines()
    shown = 0
    for i in range(max(len(got), len(want))):
        g = got[i] if i < len(got) else "<none>"
        w = want[i] if i < len(want) else "<none>"
        if g != w:
            print("line %d\n  script:    %s\n  committed: %s" % (i + 1, g[:200], w[:200]))
            shown += 1
            if shown == 5:
                break
    print("%s disagrees with %s: regenerate the file and review the change" % (script, expected))
    return 1


NUMBER = re.compile(r"-?\d+\.\d+(?:e-?\d+)?|-?\d{4,}")
# C++ literals: hexadecimal, decimal and floating point (suffixes dropped), and powers of two
# written as shifts (int64_t{1} << 40).
CPP_HEX = re.compile(r"0[xX]([0-9a-fA-F]+)")
CPP_NUMBER = re.compile(r"(?<![\w.])(\d+\.?\d*(?:[eE][-+]?\d+)?)")
CPP_SHIFT = re.compile(r"\b1\}?\s*<<\s*(\d+)")


def significant(token):
    return len(re.sub(r"[^0-9]", "", token.split("e")[0]).lstrip("0")) >= 4


def cpp_values(text):
    values = set()
    for m in CPP_HEX.finditer(text):
        values.add(float(int(m.group(1), 16)))
    text = CPP_HEX.sub(" ", text)
    for m in CPP_NUMBER.finditer(text):
        values.add(float(m.group(1)))
    for m in CPP_SHIFT.finditer(text):
        values.add(float(2 ** int(m.group(1))))
    return values


def check_pasted(script, sources, exceptions):
    text = ""
    for path in sources:
        with open(path) as f:
            text += f.read()
    values = cpp_values(text)
    missing = []
    answers = [t for t in NUMBER.findall(run(script, [])) if significant(t)]
    for token in answers:
        if token in exceptions:
            continue
        # Letter for letter (a float's shortest decimal, as pasted), or as the same value in
        # another spelling of a C++ literal (120 for 120.0, 0xFFFFFFFF for 4294967295).
        if re.search(r"(?<![0-9.])" + re.escape(token) + r"(?![0-9])", text):
            continue
        if abs(float(token)) in values and (float(token).is_integer() or "e" in token):
            continue
        missing.append(token)
    if missing:
        print("%d of %d answers of %s are not in the C++ tests, for example: %s"
              % (len(missing), len(answers), script, " ".join(missing[:8])))
        return 1
    print("%s: all %d answers appear in the C++ tests" % (script, len(answers)))
    return 0


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("file", "pasted"):
        print(__doc__)
        return 2
    mode, script = sys.argv[1], sys.argv[2]
    if mode == "file":
        return check_file(script, sys.argv[3], sys.argv[4:])
    args = sys.argv[3:]
    exceptions = set()
    if "--except" in args:
        at = args.index("--except")
        exceptions = set(args[at + 1:])
        args = args[:at]
    return check_pasted(script, args, exceptions)


if __name__ == "__main__":
    sys.exit(main())
