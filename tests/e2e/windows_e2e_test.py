#!/usr/bin/python3
"""End-to-end runs of the Windows program under wine against the demo
publisher on loopback, input redirected: download today's DEMO edition (the
merged PDF, the download log and the launch shortcut are then checked from
Linux), and install a configuration from the update endpoint over HTTPS
(Schannel, with the publisher's own authority as the extra CA file).

QV_EXE names quirvane.exe, QV_SOURCE_DIR the source tree; WINEPREFIX the
wine prefix to run in (scripts/test-windows makes a fresh one).
"""
import getpass
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import (BANNER, CODE_PROMPT, PASSWORD, Publisher, compact,  # noqa: E402
                      decrypt, pdf_pages, pdf_text, today)

EXE = os.environ.get("QV_EXE", "")
SOURCE_DIR = os.environ.get("QV_SOURCE_DIR", "")
WINE_RUN = os.path.join(SOURCE_DIR, "scripts", "wine-run")


class WindowsE2E(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(EXE):
            self.skipTest("QV_EXE does not name the program")
        if not os.environ.get("WINEPREFIX"):
            self.skipTest("WINEPREFIX is not set")
        self.root = tempfile.mkdtemp(prefix="qv-e2e-win-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.publisher = Publisher(self.root)
        self.addCleanup(self.publisher.stop)
        # A folder name beyond ASCII, as a Chinese user's would be.
        self.program = os.path.join(self.root, "\u7a0b\u5e8f program")
        os.makedirs(os.path.join(self.program, "Config"))
        shutil.copy2(EXE, os.path.join(self.program, "quirvane.exe"))
        with open(os.path.join(self.program, "Config", "Settings.txt"), "w") as f:
            f.write("autoCreateShortcut = off\n")  # no viewer to open the PDF here
        # Wine gives the program the prefix's own temporary folder.
        self.working = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users",
                                    getpass.getuser(), "Temp", "Quirvane")
        shutil.rmtree(self.working, True)

    def run_program(self, answers, **extra_env):
        env = dict(os.environ, QV_CONFIG_PASSWORD=PASSWORD, LANG="C.UTF-8", **extra_env)
        run = subprocess.run([WINE_RUN, "quirvane.exe"], cwd=self.program, env=env,
                             input=answers.encode(), capture_output=True, timeout=240)
        shown = run.stdout.decode("utf-8", "replace")
        self.assertEqual(run.returncode, 0, shown + run.stderr.decode("utf-8", "replace"))
        return shown

    def test_partial_edition(self):
        shutil.copy(self.publisher.config, os.path.join(self.program, "Config", "config.json"))
        shown = self.run_program("Yes\ndemo\nq\n")
        for text in (BANNER, "Agreement accepted.", CODE_PROMPT, "[ DEMO ] Download Status",
                     "Missing pages: 3, 4",
                     "File for %s successfully downloaded." % today().isoformat()):
            self.assertIn(text, shown)

        pdf = os.path.join(self.program, "QVDownloads", "DEMO_%s.pdf" % compact(today()))
        self.assertEqual(pdf_pages(pdf), 4)  # pages 1, 2, 5 and 6
        text = pdf_text(pdf)
        for page in (1, 2, 5, 6):
            self.assertIn("Page %d" % page, text)
        for page in (3, 4):
            self.assertNotIn("Page %d" % page, text)

        # One log line, ended by CR LF; no page files left behind.
        with open(os.path.join(self.working, "Cache", "download.log"), "rb") as f:
            log = f.read()
        self.assertTrue(log.endswith(b"\r\n"), log)
        self.assertEqual(log.count(b"\n"), 1, log)
        fields = log.decode("utf-8").rstrip("\r\n").split("\t")
        self.assertEqual(fields[1:], ["SUCCESS", "DEMO", today().isoformat()])
        self.assertEqual(os.listdir(os.path.join(self.working, "DEMO")), [])

        # The launcher for DEMO beside the program.
        lnk = os.path.join(self.program, "DEMO.lnk")
        self.assertTrue(os.path.isfile(lnk))
        if shutil.which("lnkinfo"):
            info = subprocess.run(["lnkinfo", lnk], capture_output=True, text=True).stdout
            self.assertIn("--code DEMO", info)
            self.assertIn("quirvane.exe", info)

    def test_missing_config_update_installs(self):
        # Z: is wine's drive for the Linux root.
        shown = self.run_program("Yes\nq\n", QV_UPDATE_HOST=self.publisher.https,
                                 QV_CA_FILE="Z:" + self.publisher.ca)
        for text in ('[FAIL] [CONFIG] Config file "config.enc" is Missing!',
                     "[INFO] [CONFIG] Trying to auto-update configuration...",
                     "[DONE] [UPDATE] The configuration was updated successfully to version 1.1.",
                     "Agreement accepted.", CODE_PROMPT):
            self.assertIn(text, shown)
        self.assertEqual(shown.count(BANNER), 3)
        with open(os.path.join(self.program, "Config", "config.enc"), "rb") as f:
            document = decrypt(f.read(), PASSWORD).decode("utf-8")
        # The publisher's document as published (comments and all).
        self.assertIn('"configVersion": "1.1"', document)


if __name__ == "__main__":
    unittest.main(verbosity=2)
