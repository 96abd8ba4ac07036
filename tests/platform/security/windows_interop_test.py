#!/usr/bin/python3
"""Encrypted files between the Windows build (under wine) and the independent
implementation of the format (aesgcm_file.py, which the Linux build is
checked against), both ways.

    windows_interop_test.py <qv_platform_security_tests.exe>
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "aesgcm_file.py")
WINE_RUN = os.path.join(HERE, "..", "..", "..", "scripts", "wine-run")
PASSWORD = "Zeitungs-Schl\u00fcssel \u2713"


def main():
    exe = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="qv-interop-")
    try:
        plain = "".join('{"code":"\u65e5\u5831","n":%d}' % i for i in range(300))
        with open(os.path.join(folder, "plain.json"), "w", encoding="utf-8") as f:
            f.write(plain)
        env = dict(os.environ, QV_TEST_PASSWORD=PASSWORD, LANG="C.UTF-8")
        subprocess.run(["/usr/bin/python3", SCRIPT, "encrypt", os.path.join(folder, "plain.json"),
                        os.path.join(folder, "theirs.enc")], env=env, check=True)
        # Z: is wine's drive for the Linux root.
        env["QV_INTEROP_DIR"] = "Z:" + folder
        run = subprocess.run([WINE_RUN, exe, "--gtest_filter=AesGcmFileInteropStep.*"], env=env,
                             capture_output=True, text=True, timeout=240)
        print(run.stdout, run.stderr)
        if run.returncode != 0 or "[  PASSED  ] 1 test" not in run.stdout:
            print("FAIL: the Windows build did not decrypt and encrypt")
            return 1
        back = os.path.join(folder, "back.json")
        subprocess.run(["/usr/bin/python3", SCRIPT, "decrypt", os.path.join(folder, "ours.enc"),
                        back], env=env, check=True)
        with open(back, encoding="utf-8") as f:
            if f.read() != plain:
                print("FAIL: the Windows build's file decrypts to other text")
                return 1
        print("interop both ways")
        return 0
    finally:
        shutil.rmtree(folder, True)


if __name__ == "__main__":
    sys.exit(main())
