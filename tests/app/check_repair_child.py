#!/usr/bin/env python3
"""The Windows program's entry hands a start of it as the PDF repair's child
to the rebuild, before anything of the console program runs: under wine, on a
page file whose cross-reference table is missing, it writes the rebuilt file,
prints nothing and ends with 0. Usage: check_repair_child.py <quirvane.exe>
(WINEPREFIX names the wine prefix; scripts/test-windows makes one).
"""
import os
import shutil
import subprocess
import sys
import tempfile

WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                        "wine-run")

# One page and no cross-reference table: the strict reader refuses it, the
# recovering one finds the objects.
DAMAGED = b"""%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >> endobj
trailer << /Root 1 0 R /Size 4 >>
%%EOF
"""


def windows_name(path):
    return "Z:" + path.replace("/", "\\")  # Z: is wine's drive for the Linux root


def main():
    exe = sys.argv[1]
    root = tempfile.mkdtemp(prefix="qv-repair-child-")
    try:
        damaged = os.path.join(root, "\u7b2c1\u7248 page.pdf")  # a name beyond ASCII
        rebuilt = os.path.join(root, "rebuilt.pdf")
        with open(damaged, "wb") as f:
            f.write(DAMAGED)
        run = subprocess.run([WINE_RUN, exe, "--qv-child-task", "pdf-rebuild",
                              windows_name(damaged), windows_name(rebuilt)],
                             capture_output=True, timeout=120)
        failures = []
        if run.returncode != 0:
            failures.append(f"exit code {run.returncode}")
        if run.stdout:
            failures.append(f"printed {run.stdout[:200]!r}")
        check = subprocess.run(["qpdf", "--check", rebuilt], capture_output=True)
        if check.returncode != 0:
            failures.append("the rebuilt file is not a sound PDF")
        pages = subprocess.run(["qpdf", "--show-npages", rebuilt], capture_output=True, text=True)
        if pages.stdout.strip() != "1":
            failures.append(f"pages: {pages.stdout.strip()!r}")
        for failure in failures:
            print(failure)
        return 1 if failures else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
