#!/usr/bin/python3
"""End-to-end runs of the Windows program under wine against the demo
publisher on loopback, input redirected: download today's DEMO edition (the
merged PDF, the download log and the launch shortcut are then checked from
Linux), and install a configuration from the update endpoint over HTTPS
(Schannel, with the publisher's own authority as the extra CA file).

Then what differs on Windows: a page file that hangs the PDF repair (its
child, a new start of the program in a job with a time limit), the hostile
and the costly publishers and a long edition of large page PDFs with the
peak memory of the program as wine runs it, and the page files kept when no
page can be merged.

    windows_e2e_test.py CASE      runs test_CASE

QV_EXE names quirvane.exe, QV_SOURCE_DIR the source tree, QV_TESTDATA_DIR
the third-party test material; WINEPREFIX the wine prefix to run in
(scripts/test-windows makes a fresh one).
"""
import getpass
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import (BANNER, CODE_PROMPT, MIB, PASSWORD, PEAK_BOUND,  # noqa: E402
                      CostlyPublisher, EditionPublisher, HostilePublisher, LongEditionPublisher,
                      MemoryGuard, Publisher, SloppyPublisher,
                      assert_costly_refusals, assert_edition, children_peak, compact,
                      decrypt, newspaper_entry, page_totals, pdf_pages, pdf_text, run_case, today)

EXE = os.environ.get("QV_EXE", "")
SOURCE_DIR = os.environ.get("QV_SOURCE_DIR", "")
WINE_RUN = os.path.join(SOURCE_DIR, "scripts", "wine-run")
TESTDATA_DIR = os.environ.get("QV_TESTDATA_DIR", "")
# qpdf's recovering reader never returns on this file.
HANGS_REPAIR = os.path.join(TESTDATA_DIR, "pdf", "qpdf-corpus", "fuzz", "qpdf_extra",
                            "69977d.fuzz")


def program_processes(prefix):
    """{pid: command line} of the processes of quirvane.exe, the program or a
    repair's child, that wine runs in the prefix."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if b"WINEPREFIX=" + prefix.encode() + b"\0" not in f.read():
                    continue
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                line = f.read().split(b"\0")
            if line[0].lower().endswith(b"quirvane.exe"):
                found[int(entry)] = b" ".join(line).decode("utf-8", "replace")
        except OSError:
            pass
    return found


def wineserver_kill():
    for server in ("/usr/lib/wine/wineserver", shutil.which("wineserver")):
        if server and os.access(server, os.X_OK):
            subprocess.run([server, "-k"], capture_output=True, timeout=60)
            return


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
        self.temp = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users",
                                 getpass.getuser(), "Temp")
        self.working = os.path.join(self.temp, "Quirvane")
        shutil.rmtree(self.working, True)
        self.downloads = os.path.join(self.program, "QVDownloads")
        self.peak = None

    def run_program(self, answers, timeout=240, **extra_env):
        """Runs the program to its end with the answers as its input; gives
        what it printed. self.peak is then the largest peak resident memory
        of a child reaped so far: wine running the program, when it is the
        test's first child to end."""
        env = dict(os.environ, QV_CONFIG_PASSWORD=PASSWORD, LANG="C.UTF-8", **extra_env)
        prefix = os.environ["WINEPREFIX"]
        run = subprocess.Popen([WINE_RUN, "quirvane.exe"], cwd=self.program, env=env,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        self.seen = set()  # the command lines of the program's processes

        def processes():
            found = program_processes(prefix)
            self.seen.update(found.values())
            return list(found)

        guard = MemoryGuard(processes, 2 * PEAK_BOUND)
        late = False
        try:
            out, err = run.communicate(answers.encode(), timeout=timeout)
        except subprocess.TimeoutExpired:
            late = True
            wineserver_kill()  # wine-run's end would leave the program running
            run.kill()
            out, err = run.communicate()
        finally:
            guard.stop()
        shown = out.decode("utf-8", "replace")
        if late:
            self.fail("the program did not end in %d s; it printed:\n%s"
                      % (timeout, shown[-4000:]))
        if guard.tripped:
            self.fail("stopped when the %s; it printed:\n%s" % (guard.tripped, shown[-4000:]))
        self.assertEqual(run.returncode, 0, shown + err.decode("utf-8", "replace"))
        self.peak = children_peak()
        return shown

    def add_newspaper(self, entry):
        shutil.copy(self.publisher.config, os.path.join(self.program, "Config", "config.json"))
        path = os.path.join(self.program, "Config", "config.json")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace('"newspapers": [', '"newspapers": [' + entry, 1))
        with open(os.path.join(self.program, "Config", "Settings.txt"), "w") as f:
            f.write("autoDownload = off\nautoCreateShortcut = off\n")

    def assert_peak_within_bound(self):
        # The Windows program is an optimised build without sanitizers; what
        # wine itself holds counts against it.
        self.assertLess(self.peak, PEAK_BOUND, "the session's peak resident memory was "
                        "%d MiB, over the bound of %d MiB" % (self.peak // MIB, PEAK_BOUND // MIB))
        print("peak resident memory %d MiB" % (self.peak // MIB))

    def assert_nothing_left(self, code):
        """No process of the program runs on in the prefix, no page file is
        left in the working folder and no file of a repair anywhere."""
        deadline = time.monotonic() + 10
        while program_processes(os.environ["WINEPREFIX"]) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(program_processes(os.environ["WINEPREFIX"]), {})
        self.assertEqual(os.listdir(os.path.join(self.working, code)), [])
        for top in (self.temp, self.program):
            for folder, _, files in os.walk(top):
                for name in files:
                    self.assertNotIn("_rebuild_", name, os.path.join(folder, name))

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


    def test_hostile_publisher_and_a_repair_that_hangs(self):
        # The hostile publisher's pages 1 to 4 and, as page 5, a page file on
        # which the PDF repair never ends: its child is ended at the time
        # limit with its job. Each misbehaviour costs only its own page, the
        # program leaves no process and no file behind and stays within its
        # memory bound.
        if not os.path.isfile(HANGS_REPAIR):
            self.skipTest("third-party test data absent: " + HANGS_REPAIR)
        hostile = HostilePublisher()
        self.addCleanup(hostile.stop)
        with open(HANGS_REPAIR, "rb") as f:
            hostile.extra["/files/hang.pdf"] = f.read()
        self.add_newspaper(hostile.newspaper(more_pages=["/files/hang.pdf"]))
        started = time.monotonic()
        shown = self.run_program("Yes\nevil\nt\nq\n")
        print("the session took %.0f s" % (time.monotonic() - started))
        self.assertEqual(page_totals(shown), {5}, shown)
        self.assertIn("Missing pages: 1, 2, 5\n", shown.replace("\r", ""))
        repairs = [line for line in self.seen if "--qv-child-task pdf-rebuild" in line]
        self.assertTrue(any("EVIL_%s005.pdf" % compact(today()) in line for line in repairs),
                        self.seen)
        self.assertIn("File for %s successfully downloaded." % today().isoformat(), shown)
        self.assert_peak_within_bound()
        self.assert_nothing_left("EVIL")
        self.assertEqual(hostile.requests["/x.pdf"], 0)
        assert_edition(self, os.path.join(self.downloads, "EVIL_%s.pdf" % compact(today())), 2,
                       ("Sound page 3", "Sound page 4"))

    def test_costly_responses_leave_the_session_going_in_bounded_memory(self):
        # As on Linux, here with the optimised program and the true bound.
        costly = CostlyPublisher()
        self.addCleanup(costly.stop)
        self.add_newspaper(costly.newspaper())
        started = time.monotonic()
        # A generous deadline: a costly response must not hold the session up.
        shown = self.run_program("Yes\ncost\nt\nq\n", timeout=300)
        print("the session took %.0f s" % (time.monotonic() - started))
        self.assert_peak_within_bound()
        self.assertIn("File for %s successfully downloaded." % today().isoformat(), shown)
        pages = CostlyPublisher.PAGES
        self.assertEqual(page_totals(shown), {pages}, shown[-4000:])
        assert_costly_refusals(self, shown)
        assert_edition(self, os.path.join(self.downloads, "COST_%s.pdf" % compact(today())),
                       pages - 1)
        self.assert_nothing_left("COST")

    def test_long_edition_of_large_pages_in_bounded_memory(self):
        # As on Linux: 640 MiB of ordinary page PDFs, the optimised program
        # held to the bound.
        long_edition = LongEditionPublisher()
        self.addCleanup(long_edition.stop)
        self.add_newspaper(long_edition.newspaper())
        started = time.monotonic()
        shown = self.run_program("Yes\nlong\nt\nq\n", timeout=500)
        print("the session took %.0f s" % (time.monotonic() - started))
        self.assert_peak_within_bound()
        self.assertIn("File for %s successfully downloaded." % today().isoformat(), shown)
        pages = LongEditionPublisher.PAGES
        self.assertEqual(page_totals(shown), {pages}, shown[-4000:])
        self.assertNotIn("Missing pages", shown)
        assert_edition(self, os.path.join(self.downloads, "LONG_%s.pdf" % compact(today())),
                       pages, ("Page 1\n", "Page %d\n" % pages))
        self.assert_nothing_left("LONG")

    def test_index_pages_a_browser_reads_are_read(self):
        # As on Linux: teasers that each leave a <div> open, and an edition
        # JSON of 230 pages with their articles' text (17.9 MB), each give
        # their whole edition.
        sloppy = SloppyPublisher()
        self.addCleanup(sloppy.stop)
        document = EditionPublisher(230)
        self.addCleanup(document.stop)
        self.add_newspaper(sloppy.newspaper("SLOPPY") + document.newspaper("LONGJSON"))
        for code, answers, pages, texts in (
                ("SLOPPY", "Yes\nsloppy\nt\nq\n", SloppyPublisher.SHAPES["SLOPPY"],
                 ("SLOPPY page 1", "SLOPPY page 49")),
                ("LONGJSON", "longjson\nt\nq\n", 230, ("Edition page 1", "Edition page 230"))):
            shown = self.run_program(answers, timeout=300)
            self.assertIn("File for %s successfully downloaded." % today().isoformat(), shown)
            self.assertNotIn("[WARN]", shown)
            self.assertEqual(page_totals(shown), {pages}, shown[-4000:])
            edition = os.path.join(self.downloads, "%s_%s.pdf" % (code, compact(today())))
            assert_edition(self, edition, pages, texts)

    def test_unmergeable_pages_are_kept(self):
        # BAD's page files are today's HTML page of DEMO: nothing can be
        # merged, so they are moved beside the editions, where the next
        # start's clean-up of the working folder does not reach them.
        host = self.publisher.http
        self.add_newspaper(newspaper_entry("BAD", [
            {"mode": "rule", "nnDefault": 2, "returnType": "fileUrls",
             "urlRule": "http://%s/daily/files/{{yyyyMMdd}}/page04.pdf" % host}], "pdf"))
        shown = self.run_program("Yes\nbad\nt\nq\n")
        kept = os.path.join(self.downloads, "BAD_%s_pages" % compact(today()))
        # Z: is wine's drive for the Linux root.
        self.assertIn("[FAIL] [DOWNLOAD] The pages could not be merged into a PDF; the page "
                      "files are kept in Z:%s." % kept.replace("/", "\\"), shown)
        self.assertEqual(os.listdir(os.path.join(self.working, "BAD")), [])
        self.run_program("bad\nq\n")
        self.assertEqual(sorted(os.listdir(kept)),
                         ["BAD_%s%03d.pdf" % (compact(today()), n) for n in (1, 2)])
        for n in (1, 2):
            with open(os.path.join(kept, "BAD_%s%03d.pdf" % (compact(today()), n)), "rb") as f:
                self.assertTrue(f.read().startswith(b"<!DOCTYPE html>"))


def main():
    run_case(WindowsE2E)


if __name__ == "__main__":
    main()
