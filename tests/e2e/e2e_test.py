#!/usr/bin/python3
"""End-to-end runs of the real program in a pseudo-terminal, each in a scratch
program folder (a copy of the executable) with its own temporary folder,
against the demo publisher on loopback.

    e2e_test.py CASE      runs test_CASE

QV_EXE names the executable, QV_SOURCE_DIR the source tree. Exits with 77
(skipped) when python3-pexpect is missing.
"""
import collections
import datetime
import functools
import hashlib
import http.server
import itertools
import json
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest
import zlib

try:
    import pexpect
except ImportError:
    print("python3-pexpect is not installed; skipping")
    sys.exit(77)

EXE = os.environ.get("QV_EXE", "")
SOURCE_DIR = os.environ.get("QV_SOURCE_DIR", "")
PUBLISHER = os.path.join(SOURCE_DIR, "demo", "publisher.py")
PASSWORD = "e2e-password"
TIMEOUT = 90  # the sanitizer build is slow to start and to merge

ANSI = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b[()][0-9A-Za-z]")
BANNER = "Quirvane [Version 2.1.0.2512]"
AGREEMENT_PROMPT = "\u8981\u63a5\u53d7\u5e76\u7ee7\u7eed\uff0c\u8bf7\u8f93\u5165 \"Yes\"\uff1b"
CODE_PROMPT = "Newspaper code (for example, RMRB):"
DATE_PROMPT = "Enter(t/p/n/q) or date(e.g. 2025-01-01 or 20250101):"
PRESS_TO_EXIT = "Press any key to exit..."
UPDATE_FAILED = ("[FAIL] [UPDATE] The configuration update couldn't be downloaded. "
                 "Check your network connection and try again.")


def today():
    return datetime.date.today()


def compact(day):
    return day.strftime("%Y%m%d")


def plain(text):
    return ANSI.sub("", text)


def free_port():
    """A loopback port nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def decrypt(blob, password):
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM

    salt, nonce, tag, ciphertext = blob[:16], blob[16:28], blob[28:44], blob[44:]
    key = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, 100000, 32)
    return AESGCM(key).decrypt(nonce, ciphertext + tag, None)


def page_totals(shown):
    """The page totals that the status lines on the screen show."""
    return {int(total) for total in re.findall(r"\[ *\d+/ *(\d+)\]", shown)}


def pdf_pages(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", out, re.M).group(1))


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True,
                          check=True).stdout


def assert_edition(test, pdf, pages, texts=()):
    """The edition passes qpdf --check and holds the pages and texts given."""
    check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    test.assertEqual(check.returncode, 0, check.stdout + check.stderr)
    test.assertEqual(pdf_pages(pdf), pages)
    if texts:
        text = pdf_text(pdf)
        for expected in texts:
            test.assertIn(expected, text)
    return pdf


def assert_costly_refusals(test, shown):
    """What the costly publisher's session shows: the PNG bomb (page 1) is
    the only missing page and says why; the refused index pages and JSON
    document say why in one warning line."""
    flat = shown.replace("\r", "")
    test.assertIn("Missing pages: 1\n", flat, shown[-4000:])
    test.assertRegex(flat, r"\n    Page 1 not merged: [^\n]+\.\n")
    test.assertRegex(flat, r"\[WARN\] \[DOWNLOAD\] Nothing was taken from "
                           r"http://[^ ]+/agency\.html: The HTML page [^\n]+ "
                           r"\(2 more were refused\.\)\n")


class Publisher:
    """demo/publisher.py in a folder of its own; ends with the test."""

    def __init__(self, folder):
        self.state = os.path.join(folder, "publisher")
        env = dict(os.environ, QV_CONFIG_PASSWORD=PASSWORD)
        self.process = subprocess.Popen(["/usr/bin/python3", PUBLISHER, self.state], env=env)
        ready = os.path.join(self.state, "publisher.json")
        deadline = time.monotonic() + 30
        while not os.path.exists(ready):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the demo publisher did not start")
            time.sleep(0.05)
        with open(ready, encoding="utf-8") as f:
            info = json.load(f)
        self.http, self.https, self.ca, self.config = (
            info["http"], info["https"], info["ca"], info["config"])

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


MIB = 1 << 20
# Whatever a publisher sends, the session's peak resident memory stays under
# this.
PEAK_BOUND = 512 * MIB


@functools.lru_cache(maxsize=None)
def is_sanitized(exe):
    with open(exe, "rb") as f:
        return b"__asan_init" in f.read()


def peak_bound(exe):
    """(bound, what it is) for the finished program's peak resident memory.
    An AddressSanitizer build holds more than the program itself: up to
    256 MiB of freed memory in quarantine, an eighth of all memory as shadow,
    and red zones and headers beside each block, which double many small
    ones. Its bound allows for that and still stops a session that takes
    gigabytes; the optimised Windows program is held to the bound itself
    (windows_e2e_test.py)."""
    if not is_sanitized(exe):
        return PEAK_BOUND, "%d MiB" % (PEAK_BOUND // MIB)
    bound = 2 * PEAK_BOUND + 256 * MIB
    return bound, ("%d MiB: %d MiB doubled and 256 MiB of quarantine added for "
                   "AddressSanitizer" % (bound // MIB, PEAK_BOUND // MIB))


def resident_bytes(pid):
    try:
        with open("/proc/%d/status" % pid, encoding="ascii") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


class MemoryGuard:
    """Kills the processes that pids() names once one of them holds more
    than limit bytes, so that a runaway session fails its test at once
    instead of taking the machine's memory. tripped says what it saw."""

    def __init__(self, pids, limit):
        self.pids, self.limit, self.tripped = pids, limit, None
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        while not self.done.wait(0.2):
            for pid in self.pids():
                rss = resident_bytes(pid)
                if rss > self.limit:
                    self.tripped = "process %d held %d MiB" % (pid, rss // MIB)
                    for victim in self.pids():
                        try:
                            os.kill(victim, signal.SIGKILL)
                        except OSError:
                            pass
                    return

    def stop(self):
        self.done.set()
        self.thread.join()


def descendants(root):
    """root and every process under it."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry, encoding="ascii", errors="replace") as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                pass
    found = [root]
    for pid in found:
        found.extend(child for child, parent in parents.items() if parent == pid)
    return found


def children_peak():
    """The largest peak resident memory of any child reaped so far."""
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024


class LoopbackSite:
    """A web server on loopback whose handler answers each GET with
    respond(handler, path, site); ends with the test. requests counts the
    paths asked for."""

    def __init__(self, respond):
        self.stopping = threading.Event()
        self.requests = collections.Counter()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def send_head(self, kind, extra=()):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                for name, value in extra:
                    self.send_header(name, value)
                self.end_headers()

            def send_body(self, kind, body, gzipped=False):
                extra = [("Content-Length", str(len(body)))]
                if gzipped:
                    extra.append(("Content-Encoding", "gzip"))
                self.send_head(kind, extra)
                self.wfile.write(body)

            def do_GET(self):
                site.requests[self.path] += 1
                try:
                    if not respond(self, self.path, site):
                        self.send_error(404)
                except OSError:
                    pass  # the program gave up on this response

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.host = "127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.stopping.set()
        self.server.shutdown()
        self.server.server_close()


def gzipped(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    return packer.compress(data) + packer.flush()


def newspaper_entry(code, tasks, file_type, timeout=2, retries=2):
    """A configuration entry for the newspaper code, its parse tasks as
    dictionaries."""
    return json.dumps({"code": code, "timeoutSeconds": timeout, "retries": retries,
                       "args": [{"version": "20200101", "parseTasks": tasks,
                                 "downloadTasks": {"fileType": file_type}}]}) + ","


class HostilePublisher(LoopbackSite):
    """A publisher that misbehaves, on loopback: an index page that decodes to
    far more than any real one, a page nested two and a half million deep
    (more than its tree may cost), a page file that drips a byte at a time
    and a page PDF whose page dictionary nests arrays 200,000 deep. Both
    hostile index pages link /x.pdf; a sound index page links the sound
    pages 3 and 4."""

    def __init__(self):
        sys.path.insert(0, os.path.dirname(PUBLISHER))
        import publisher

        good = {n: publisher.pdf_bytes([["Sound page %d" % n]]) for n in (3, 4)}
        good[0] = publisher.pdf_bytes([["Index address"]])
        depth = 200000
        deep_page = (b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                     b"2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                     b"3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Deep "
                     + b"[" * depth + b"]" * depth + b" >> endobj\n"
                     b"trailer << /Root 1 0 R >>\n%%EOF\n")
        deep_html = b"<div>" * 2500000 + b"<a href=/x.pdf>x</a>"
        sound_index = b"<ul><li><a href=/files/page03.pdf>3</a><li><a href=/files/page04.pdf>4</a>"

        def respond(handler, path, site):
            if path == "/bomb.html":
                # 4 GiB of blanks on the wire as a few megabytes.
                handler.send_head("text/html", [("Content-Encoding", "gzip"),
                                                ("Connection", "close")])
                packer = zlib.compressobj(9, zlib.DEFLATED, 31)
                piece = b" " * (1 << 20)
                handler.wfile.write(packer.compress(b"<a href=/x.pdf>"))
                for _ in range(4096):
                    handler.wfile.write(packer.compress(piece))
                handler.wfile.write(packer.flush())
            elif path == "/deep.html":
                handler.send_body("text/html", deep_html)
            elif path == "/index.html":
                handler.send_body("text/html", sound_index)
            elif path == "/files/page01.pdf":
                handler.send_head("application/pdf", [("Connection", "close")])
                while not site.stopping.wait(0.5):
                    handler.wfile.write(b" ")
                    handler.wfile.flush()
            elif path == "/files/page02.pdf":
                handler.send_body("application/pdf", deep_page)
            elif path in ("/files/page03.pdf", "/files/page04.pdf", "/x.pdf"):
                handler.send_body("application/pdf", good[0 if path == "/x.pdf" else
                                                          int(path[-6:-4])])
            elif path in site.extra:
                handler.send_body("application/pdf", site.extra[path])
            else:
                return False
            return True

        self.extra = {}  # more page files by path
        super().__init__(respond)

    def newspaper(self, more_pages=()):
        """The newspaper EVIL of this publisher, as a configuration entry:
        pages 1 and 2 by the rule, then every index page's links, then the
        paths of more_pages, all into fileUrls."""
        h = self.host
        tasks = [{"mode": "rule", "nnDefault": 2, "urlRule": "http://%s/files/page{{NN}}.pdf" % h,
                  "returnType": "fileUrls"}]
        for page in ("bomb", "deep", "index"):
            tasks.append({"mode": "html", "target": "http://%s/%s.html" % (h, page),
                          "returnType": "fileUrls"})
        for path in more_pages:
            tasks.append({"mode": "rule", "nnDefault": 1, "urlRule": "http://%s%s" % (h, path),
                          "returnType": "fileUrls"})
        return newspaper_entry("EVIL", tasks, "pdf")


def png_bytes(width, height, depth, color, compressed_rows):
    """A PNG of one IDAT chunk holding compressed_rows (a zlib stream)."""
    def chunk(kind, data):
        return (len(data).to_bytes(4, "big") + kind + data
                + zlib.crc32(kind + data).to_bytes(4, "big"))

    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([depth, color, 0, 0, 0])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", compressed_rows)
            + chunk(b"IEND", b""))


def zlib_of_zeros(size, piece):
    """A zlib stream of size zero bytes, made from one compressed piece
    repeated: a full flush makes each repeat stand alone."""
    assert size % piece == 0
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = packer.compress(bytes(piece)) + packer.flush(zlib.Z_FULL_FLUSH)
    end = zlib.compressobj(9, zlib.DEFLATED, -15).flush()
    adler = ((size % 65521) << 16) | 1  # of zeros only
    return b"\x78\xda" + block * (size // piece) + end + adler.to_bytes(4, "big")


def png_bomb():
    """16384 x 16384 pixels of 16-bit RGBA, all zero: 2 GiB decoded, 2 MB as
    a file."""
    side = 16384
    row = 1 + side * 8  # the filter byte, then 8 bytes a pixel
    return png_bytes(side, side, 16, 6, zlib_of_zeros(side * row, row * 128))


def photo_jpeg(side):
    """A grey photo of noise, which no compression shrinks: 7 MB at 2900
    pixels square, as large as a real photo page."""
    return subprocess.run(["convert", "-size", "%dx%d" % (side, side), "xc:gray", "+noise",
                           "Random", "-quality", "95", "jpg:-"], capture_output=True, check=True,
                          timeout=60).stdout


# Bodies just within the limit of a response read into memory.
MEMORY_BODY_LIMIT = 32 << 20
WITHIN_LIMIT = MEMORY_BODY_LIMIT - (64 << 10)


def adoption_agency_page():
    """Formatting elements that each end tag moves up the stack of blocks
    under them; the depth stays under 1000, so nesting is not what refuses
    it. 2 MB, a few kilobytes gzip-coded."""
    head = b"<!DOCTYPE html><body>" + b"".join(b"<b id=%d>" % n for n in range(400))
    head += b"<div>" * 500
    return head + b"</b>" * (((2 << 20) - len(head)) // 4)


class CostlyPublisher(LoopbackSite):
    """Responses small on the wire and costly to parse or decode, each a
    family of its own, gzip-coded: an adoption-agency page, a wide page of
    tiny elements and a JSON document of millions of numbers; and an edition
    of PAGES page images, page 1 a PNG bomb, the others one photo of 7 MB
    (the merge takes a JPEG's bytes as they are: the edition is 550 MB; the
    page files are named .png, and the merge tells the kind by the bytes). No
    hostile response holds an address."""

    PAGES = 80

    FAMILIES = [  # (path, content type, body, parse task)
        ("/agency.html", "text/html", adoption_agency_page, {"mode": "html"}),
        ("/wide.html", "text/html", lambda: b"<p>" * (WITHIN_LIMIT // 3), {"mode": "html"}),
        ("/numbers.json", "application/json",
         lambda: b'{"n": [' + b"0," * (WITHIN_LIMIT // 2 - 8) + b"0]}",
         {"mode": "json", "jsonPath": "$.n[*]"}),
    ]

    def __init__(self):
        bodies = {path: (kind, gzipped(make())) for path, kind, make, _ in self.FAMILIES}
        bomb, photo = png_bomb(), photo_jpeg(2900)

        def respond(handler, path, site):
            if path in bodies:
                kind, body = bodies[path]
                handler.send_body(kind, body, gzipped=True)
            elif path == "/pages/page01.png":
                handler.send_body("image/png", bomb)
            elif re.fullmatch(r"/pages/page\d\d\.png", path) and \
                    2 <= int(path[-6:-4]) <= self.PAGES:
                handler.send_body("image/jpeg", photo)
            else:
                return False
            return True

        super().__init__(respond)

    def newspaper(self):
        """The newspaper COST: the pages by the rule first, then each
        family's task, all into fileUrls."""
        h = self.host
        tasks = [{"mode": "rule", "nnDefault": self.PAGES,
                  "urlRule": "http://%s/pages/page{{NN}}.png" % h, "returnType": "fileUrls"}]
        for path, _, _, task in self.FAMILIES:
            tasks.append(dict(task, target="http://%s%s" % (h, path), returnType="fileUrls"))
        return newspaper_entry("COST", tasks, "png", timeout=60)


class SloppyPublisher(LoopbackSite):
    """Index pages as real publishers write them, large or sloppy, each
    linking its edition's page files (PDFs) among links to other things:
    SLOPPY, 48 page links and then 5,000 teasers that each leave their <div>
    open, the back page's link in the last; FONT, a page list of 3,000
    paragraphs that each leave a <font> open, a page link in every 250th;
    DIVS and FONTS, the same with 40,000 teasers and 10,000 paragraphs;
    TABLE and TABLE30, archive tables of five columns filling 16 and 30 MB,
    the edition's 8 page links in their last rows; FONT32, a page list of
    paragraphs of about 100 bytes that each leave a <font> open, filling
    the body bound but 64 KiB, the edition's 8 page links in its last
    paragraphs (each made on first request)."""

    # code: pages of its edition
    SHAPES = {"SLOPPY": 49, "FONT": 12, "DIVS": 49, "FONTS": 40, "TABLE": 8, "TABLE30": 8,
              "FONT32": 8}
    TABLES = {"TABLE": 16000000, "TABLE30": 30000000}  # code: bytes
    FONT_LISTS = {"FONT32": WITHIN_LIMIT}  # code: bytes

    def __init__(self):
        sys.path.insert(0, os.path.dirname(PUBLISHER))
        import publisher

        def link(code, n):
            return b'<a href="/%s/p%02d.pdf">Page %d</a>' % (code.encode(), n, n)

        def sloppy(code, teasers):
            parts = [b"<!DOCTYPE html><body><nav>", b"\n".join(
                link(code, n) for n in range(1, 49)), b"</nav>\n"]
            parts += [b'<div class="teaser"><a href="/article/%d.html"><img src="/img/%d.jpg" '
                      b'alt=""></a><span class="title">Headline %d</span> <span>A line of '
                      b"teaser text.</span>\n" % (i, i, i) for i in range(teasers)]
            return b"".join(parts) + link(code, 49)

        def font(code, paragraphs):
            parts = [b"<!DOCTYPE html><body>"]
            for i in range(1, paragraphs + 1):
                item = (link(code, i // 250) if i % 250 == 0
                        else b'<a href="/a/%d.html">Story</a>' % i)
                parts.append(b'<p><font face="Verdana" size="2">%s News</p>\n' % item)
            return b"".join(parts)

        def table(code, size):
            row = (b'<tr><td class="date">2024-05-17</td><td><a href="/text/%d.html">Text</a>'
                   b"</td><td>48</td><td>12.4 MB</td><td>%s</td></tr>\n")
            end = b"".join(row % (n, link(code, n)) for n in range(1, 9)) + b"</table>"
            rows = [b"<!DOCTYPE html><body><table>"]
            used = len(rows[0]) + len(end)
            for i in itertools.count():
                piece = row % (i, b'<a href="/archive/%d.html">Issue</a>' % i)
                if used + len(piece) > size:
                    break
                rows.append(piece)
                used += len(piece)
            rows.append(end)
            return b"".join(rows) + b" " * (size - used)

        def font_list(code, size):
            paragraph = b'<p><font face="Verdana" size="2">%s Section news</p>\n'
            end = b"".join(paragraph % link(code, n) for n in range(1, 9))
            parts = [b"<!DOCTYPE html><body>"]
            used = len(parts[0]) + len(end)
            for i in itertools.count():
                piece = paragraph % (b'<a href="/archive/%d.html">Issue %d</a>' % (i, i))
                if used + len(piece) > size:
                    break
                parts.append(piece)
                used += len(piece)
            parts.append(end)
            return b"".join(parts) + b" " * (size - used)

        self.pages = {"/SLOPPY/index.html": sloppy("SLOPPY", 5000),
                      "/FONT/index.html": font("FONT", 3000),
                      "/DIVS/index.html": sloppy("DIVS", 40000),
                      "/FONTS/index.html": font("FONTS", 10000)}
        files = {"/%s/p%02d.pdf" % (code, n): publisher.pdf_bytes([["%s page %d" % (code, n)]])
                 for code, pages in self.SHAPES.items() for n in range(1, pages + 1)}

        def respond(handler, path, site):
            code = path.split("/")[1]
            if path == "/%s/index.html" % code and path not in self.pages:
                if code in self.TABLES:
                    self.pages[path] = table(code, self.TABLES[code])
                elif code in self.FONT_LISTS:
                    self.pages[path] = font_list(code, self.FONT_LISTS[code])
            if path in self.pages:
                handler.send_body("text/html", gzipped(self.pages[path]), gzipped=True)
            elif path in files:
                handler.send_body("application/pdf", files[path])
            else:
                return False
            return True

        super().__init__(respond)

    def newspaper(self, code):
        """The newspaper of that shape: its index page's PDF links into
        fileUrls."""
        task = {"mode": "html", "target": "http://%s/%s/index.html" % (self.host, code),
                "fieldPattern": "a[href$='.pdf']", "returnType": "fileUrls"}
        return newspaper_entry(code, [task], "pdf", timeout=60)


@functools.lru_cache(maxsize=None)
def stacked_zeros():
    """1 GiB of zeros in three gzip codings: 265 bytes."""
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    layer = b"".join(packer.compress(bytes(1 << 20)) for _ in range(1024)) + packer.flush()
    return gzipped(gzipped(layer))


def edition_document(host, pages):
    """An edition's JSON document as publishers serve it to their web
    viewers: each page's PDF address and the full text of its articles,
    about 77 KB a page (230 pages make 17.8 MB)."""
    import random
    words = ("the council said on monday that its plan for the new harbour would cost "
             "more than expected while residents asked for a vote before work starts "
             "next spring and the mayor promised answers").split()
    rng = random.Random(230)
    # Articles are cut from a pool of text far longer than a coding's window,
    # so the document codes as text does, about four to one.
    pool = " ".join(rng.choice(words) for _ in range(200000))
    size = 12900  # bytes of text an article
    entries = []
    for n in range(1, pages + 1):
        articles = []
        for a in range(6):
            start = rng.randrange(len(pool) - size)
            articles.append({"title": "Article %d.%d" % (n, a), "text": pool[start:start + size]})
        entries.append({"page": n, "pdf": "http://%s/pages/p%03d.pdf" % (host, n),
                        "articles": articles})
    return json.dumps({"edition": "daily", "pages": entries}).encode("utf-8")


class EditionPublisher(LoopbackSite):
    """A publisher whose edition JSON lists PAGES pages with their articles'
    text, gzip-coded on the wire, and serves a one-page PDF for each page;
    /stacked.pdf is a page file sent in three stacked gzip codings that
    decodes to 1 GiB of zeros (258 bytes on the wire)."""

    def __init__(self, pages):
        self.pages = pages
        self.document = None  # made once the port is known

        def respond(handler, path, site):
            if path == "/edition.json":
                handler.send_body("application/json", self.document, gzipped=True)
            elif path == "/stacked.pdf":
                body = stacked_zeros()
                handler.send_head("application/pdf", [("Content-Length", str(len(body))),
                                                      ("Content-Encoding", "gzip, gzip, gzip")])
                handler.wfile.write(body)
            elif re.fullmatch(r"/pages/p\d{3}\.pdf", path) and 1 <= int(path[-7:-4]) <= pages:
                handler.send_body("application/pdf", self.page(int(path[-7:-4])))
            else:
                return False
            return True

        super().__init__(respond)
        self.plain_document = edition_document(self.host, pages)
        self.document = gzipped(self.plain_document)

    @staticmethod
    def page(n):
        sys.path.insert(0, os.path.dirname(PUBLISHER))
        import publisher
        return publisher.pdf_bytes([["Edition page %d" % n]])

    def newspaper(self, code, stacked_first=False):
        """The newspaper code of this publisher: the pages of its edition
        JSON, after /stacked.pdf when stacked_first; a date of nothing
        fetched steps back one day at most."""
        tasks = []
        if stacked_first:
            tasks.append({"mode": "rule", "nnDefault": 1, "urlRule": "http://%s/stacked.pdf"
                          % self.host, "returnType": "fileUrls"})
        tasks.append({"mode": "json", "target": "http://%s/edition.json" % self.host,
                      "jsonPath": "$.pages[*].pdf", "returnType": "fileUrls"})
        return json.dumps({"code": code, "maxPreviousDays": 1, "timeoutSeconds": 60,
                           "args": [{"version": "20200101", "parseTasks": tasks,
                                     "downloadTasks": {"fileType": "pdf"}}]}) + ","


class LongEditionPublisher(LoopbackSite):
    """An edition of PAGES ordinary page PDFs of 4 MiB each, 640 MiB in all:
    each page one photo (grey noise, stored as it is) and the words "Page N"
    in a font of the reader's. More than a merge that held every page would
    fit in the session's memory bound."""

    PAGES = 160
    SIDE = 2048  # the photo, in pixels of one byte

    def __init__(self):
        photo = os.urandom(self.SIDE * self.SIDE)

        def respond(handler, path, site):
            found = re.fullmatch(r"/pages/page(\d\d\d)\.pdf", path)
            if not found or not 1 <= int(found.group(1)) <= self.PAGES:
                return False
            handler.send_body("application/pdf", self.page_pdf(int(found.group(1)), photo))
            return True

        super().__init__(respond)

    @classmethod
    def page_pdf(cls, number, photo):
        text = b"BT /F1 36 Tf 72 72 Td (Page %d) Tj ET q 451 0 0 451 72 300 cm /Im0 Do Q" % number
        objects = [
            b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
            b" /Resources << /Font << /F1 5 0 R >> /XObject << /Im0 6 0 R >> >> >>",
            b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text),
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray"
            b" /BitsPerComponent 8 /Length %d >>\nstream\n" % (cls.SIDE, cls.SIDE, len(photo))
            + photo + b"\nendstream",
        ]
        out = bytearray(b"%PDF-1.4\n")
        offsets = []
        for n, body in enumerate(objects, 1):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
        out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
        out += b"trailer << /Root 1 0 R /Size %d >>\nstartxref\n%d\n%%%%EOF\n" % (
            len(objects) + 1, xref)
        return bytes(out)

    def newspaper(self):
        return newspaper_entry("LONG", [
            {"mode": "rule", "nnDefault": self.PAGES, "nnPadWidth": 3, "returnType": "fileUrls",
             "urlRule": "http://%s/pages/page{{NN}}.pdf" % self.host}], "pdf", timeout=60)


class Session:
    """One run of the program in a pseudo-terminal; waits for texts on the
    screen with the terminal's control sequences taken out."""

    def __init__(self, test, exe, args, env, cwd):
        self.test = test
        self.child = pexpect.spawn(exe, args, env=env, cwd=cwd, encoding="utf-8",
                                   codec_errors="replace", dimensions=(50, 140), timeout=TIMEOUT)
        self.raw = ""
        self.pos = 0
        self.status = None
        self.peak = None
        bound, _ = peak_bound(exe)
        self.guard = MemoryGuard(lambda: descendants(self.child.pid), 2 * bound)

    def screen(self):
        return plain(self.raw)

    def expect(self, text, timeout=TIMEOUT):
        """Waits for text after what was matched so far; returns the output
        between the two."""
        deadline = time.monotonic() + timeout
        while True:
            shown = self.screen()
            at = shown.find(text, self.pos)
            if at >= 0:
                before = shown[self.pos:at]
                self.pos = at + len(text)
                return before
            left = deadline - time.monotonic()
            if left <= 0:
                self.test.fail("%r not shown in %d s; the screen so far:\n%s"
                               % (text, timeout, shown[-4000:]))
            if self.guard.tripped:
                self.test.fail("stopped when the %s; the screen so far:\n%s"
                               % (self.guard.tripped, shown[-4000:]))
            try:
                self.raw += self.child.read_nonblocking(65536, timeout=min(left, 1))
            except pexpect.TIMEOUT:
                pass
            except pexpect.EOF:
                shown = self.screen()
                if shown.find(text, self.pos) < 0:
                    self.test.fail("%r not shown before the program ended%s; the screen:\n%s"
                                   % (text, self.guard.tripped and (", stopped when the %s"
                                                                    % self.guard.tripped) or "",
                                      shown[-4000:]))

    def line(self, text):
        self.child.send(text + "\r")

    def key(self, key=" "):
        self.child.send(key)

    def finish(self, timeout=TIMEOUT):
        """Reads to the end; returns the exit code (128 + signal when killed)."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.raw += self.child.read_nonblocking(65536, timeout=1)
            except pexpect.TIMEOUT:
                if time.monotonic() > deadline:
                    self.test.fail("the program did not end; the screen:\n%s"
                                   % self.screen()[-4000:])
            except pexpect.EOF:
                break
        self.child.wait()
        self.guard.stop()
        # The largest child reaped so far: the program's own peak when it is
        # the test's first child to end.
        self.peak = children_peak()
        self.status = (self.child.exitstatus if self.child.exitstatus is not None
                       else 128 + self.child.signalstatus)
        return self.status

    def close(self):
        self.guard.stop()
        if self.child.isalive():
            self.child.kill(signal.SIGKILL)
        self.child.close(force=True)


class E2E(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(EXE):
            self.skipTest("QV_EXE does not name the program")
        self.root = tempfile.mkdtemp(prefix="qv-e2e-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.publisher = Publisher(self.root)
        self.addCleanup(self.publisher.stop)
        self.program = os.path.join(self.root, "program")
        self.config_dir = os.path.join(self.program, "Config")
        self.downloads = os.path.join(self.program, "QVDownloads")
        self.tmp = os.path.join(self.root, "tmp")
        self.home = os.path.join(self.root, "home")
        for folder in (self.program, self.tmp, self.home):
            os.makedirs(folder)
        self.exe = os.path.join(self.program, "quirvane")
        shutil.copy2(EXE, self.exe)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "TMPDIR": self.tmp,
            "TERM": "xterm-256color",
            "LANG": "C.UTF-8",
            "QV_CONFIG_PASSWORD": PASSWORD,
            "QV_UPDATE_HOST": self.publisher.https,
            "QV_CA_FILE": self.publisher.ca,
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.working = os.path.join(self.tmp, "Quirvane")
        self.log = os.path.join(self.working, "Cache", "download.log")

    # ------------------------------------------------------------ helpers

    def install_config(self, settings="autoCreateShortcut = off\n"):
        """The demo configuration as config.json; by default the PDF is not
        opened (no desktop here)."""
        os.makedirs(self.config_dir, exist_ok=True)
        shutil.copy(self.publisher.config, os.path.join(self.config_dir, "config.json"))
        if settings is not None:
            with open(os.path.join(self.config_dir, "Settings.txt"), "w", encoding="utf-8") as f:
                f.write(settings)

    def start(self, *args, env=None):
        session = Session(self, self.exe, list(args), env or self.env, self.program)
        self.addCleanup(session.close)
        return session

    def agree(self, session):
        session.expect(BANNER)
        session.expect(AGREEMENT_PROMPT)
        session.line("Yes")
        session.expect("Agreement accepted.")
        session.expect("Press any key to Continue...")
        session.key()
        session.expect(BANNER)

    def read_log(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8-sig") as f:
            return [line.rstrip("\r\n").split("\t") for line in f if line.strip()]

    def download_today(self, session):
        """DEMO today: six pages, one 503 before it comes, one 404, one not
        a PDF."""
        session.expect(CODE_PROMPT)
        session.line("demo")
        session.expect("[ DEMO ] Download Status")
        shown = session.expect("Partial")
        self.assertIn("[  5/  6]", shown)
        session.expect("1 page missing")
        session.expect("Missing pages: 3, 4")
        session.expect("File for %s successfully downloaded." % today().isoformat())
        return session.expect(DATE_PROMPT)

    def output_pdf(self, day):
        return os.path.join(self.downloads, "DEMO_%s.pdf" % compact(day))

    # ------------------------------------------------------------ cases

    def test_first_start(self):
        self.install_config()
        s = self.start()
        self.agree(s)
        s.expect(CODE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        self.assertTrue(os.path.isfile(os.path.join(self.config_dir, "config.enc")))
        with open(os.path.join(self.config_dir, "config.enc"), "rb") as f:
            document = json.loads(decrypt(f.read(), PASSWORD))
        self.assertEqual(document["configVersion"], "1.0")
        self.assertTrue(os.path.isfile(os.path.join(self.config_dir, "config.json")))
        with open(os.path.join(self.config_dir, "UserAgreement.txt"), encoding="utf-8-sig") as f:
            self.assertIn("User has confirmed agreement: Yes", f.read())
        self.assertTrue(os.path.isdir(self.downloads))

        # The second start asks no more.
        s = self.start()
        s.expect(BANNER)
        s.expect(CODE_PROMPT)
        self.assertNotIn(AGREEMENT_PROMPT, s.screen())
        s.line("Q")
        self.assertEqual(s.finish(), 0)

    def test_keys_typed_ahead_of_the_pause(self):
        # Pasted in one burst: the pause takes x, the code prompt gets demo.
        self.install_config()
        s = self.start()
        s.expect(AGREEMENT_PROMPT)
        s.child.send("Yes\rxdemo\r")
        s.expect("Press any key to Continue...")
        s.expect(BANNER)
        s.expect(CODE_PROMPT)
        s.expect("[ DEMO ] Download Status")
        s.expect(DATE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        self.assertNotIn("Invalid code", s.screen())
        self.assertEqual(s.screen().count(CODE_PROMPT), 1)

    def test_unmergeable_pages_are_kept(self):
        # BAD's page files are today's HTML page of DEMO, each of them: nothing
        # can be merged, so they are kept beside the editions, out of reach of
        # the working folder's clean-up.
        self.install_config("autoDownload = off\nautoCreateShortcut = off\n")
        path = os.path.join(self.config_dir, "config.json")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        host = self.publisher.http
        bad = ('{"code": "BAD", "maxPreviousDays": 7, "args": [{"version": "20200101", '
               '"parseTasks": [{"mode": "rule", "nnDefault": 2, "urlRule": '
               '"http://%s/daily/files/{{yyyyMMdd}}/page04.pdf", "returnType": "fileUrls"}], '
               '"downloadTasks": {"fileType": "pdf"}}]},' % host)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace('"newspapers": [', '"newspapers": [' + bad, 1))
        s = self.start()
        self.agree(s)
        s.expect(CODE_PROMPT)
        s.line("bad")
        s.expect(DATE_PROMPT)
        s.line("t")
        kept = os.path.join(self.downloads, "BAD_%s_pages" % compact(today()))
        s.expect("[FAIL] [DOWNLOAD] The pages could not be merged into a PDF; the page files "
                 "are kept in %s." % kept)
        s.expect(DATE_PROMPT)
        s.line("p")
        s.expect(DATE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        s = self.start()
        s.expect(CODE_PROMPT)
        s.line("bad")
        s.expect(DATE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        self.assertEqual(sorted(os.listdir(kept)),
                         ["BAD_%s%03d.pdf" % (compact(today()), n) for n in (1, 2)])
        for n in (1, 2):
            with open(os.path.join(kept, "BAD_%s%03d.pdf" % (compact(today()), n)), "rb") as f:
                self.assertTrue(f.read().startswith(b"<!DOCTYPE html>"))

    def assert_peak_within_bound(self, session):
        bound, text = peak_bound(self.exe)
        self.assertLess(session.peak, bound, "the session's peak resident memory was %d MiB, "
                        "over the bound of %s" % (session.peak // MIB, text))
        print("peak resident memory %d MiB (bound %s)" % (session.peak // MIB, text))

    def start_newspaper(self, entry):
        """The program with the newspaper entry added to the demo
        configuration, started and agreed to, at the code prompt."""
        self.install_config("autoDownload = off\nautoCreateShortcut = off\n")
        path = os.path.join(self.config_dir, "config.json")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace('"newspapers": [', '"newspapers": [' + entry, 1))
        s = self.start()
        self.agree(s)
        s.expect(CODE_PROMPT)
        return s

    def test_hostile_publisher_leaves_the_session_going(self):
        # Each misbehaviour costs only its own page: the hostile index pages
        # give no address (their link would be a third page), the sound one
        # gives pages 3 and 4, the dripping and the broken page are listed
        # missing, the edition holds the sound pages and qpdf finds nothing
        # to say of it; the session stays within its memory bound.
        hostile = HostilePublisher()
        self.addCleanup(hostile.stop)
        s = self.start_newspaper(hostile.newspaper())
        s.line("evil")
        s.expect(DATE_PROMPT)
        s.line("t")
        shown = s.expect("Missing pages: 1, 2\r", timeout=180)
        self.assertEqual(page_totals(shown), {4}, shown)
        s.expect(DATE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        self.assert_peak_within_bound(s)
        self.assertEqual(hostile.requests["/x.pdf"], 0)
        self.assertEqual(hostile.requests["/files/page03.pdf"], 1)
        pdf = os.path.join(self.downloads, "EVIL_%s.pdf" % compact(today()))
        assert_edition(self, pdf, 2, ("Sound page 3", "Sound page 4"))
        self.assertNotIn("Index address", pdf_text(pdf))

    def test_costly_responses_leave_the_session_going_in_bounded_memory(self):
        # Responses small on the wire that are costly to parse or decode each
        # contribute nothing or their own page, in bounded time; the photo
        # pages all merge; the whole session stays within its memory bound.
        costly = CostlyPublisher()
        self.addCleanup(costly.stop)
        s = self.start_newspaper(costly.newspaper())
        s.line("cost")
        s.expect(DATE_PROMPT)
        started = time.monotonic()
        s.line("t")
        # A generous deadline: a costly response must not hold the session up.
        shown = s.expect("File for %s successfully downloaded." % today().isoformat(),
                         timeout=300)
        elapsed = time.monotonic() - started
        s.expect(DATE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        print("the edition took %.0f s" % elapsed)
        self.assert_peak_within_bound(s)

        # No hostile response adds an address; the bomb is left out; each
        # refusal says why.
        pages = CostlyPublisher.PAGES
        self.assertEqual(page_totals(shown), {pages}, shown[-4000:])
        assert_costly_refusals(self, shown)
        assert_edition(self, os.path.join(self.downloads, "COST_%s.pdf" % compact(today())),
                       pages - 1)
        for n in range(2, pages + 1):
            self.assertEqual(costly.requests["/pages/page%02d.png" % n], 1)

    def read_sloppy_edition(self, code):
        # Sloppy and large index pages a browser reads are read whole: every
        # page file they link makes the edition.
        sloppy = SloppyPublisher()
        self.addCleanup(sloppy.stop)
        s = self.start_newspaper(sloppy.newspaper(code))
        s.line(code.lower())
        s.expect(DATE_PROMPT)
        s.line("t")
        shown = s.expect("File for %s successfully downloaded." % today().isoformat(),
                         timeout=300)
        s.expect(DATE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        self.assert_peak_within_bound(s)
        pages = SloppyPublisher.SHAPES[code]
        self.assertEqual(page_totals(shown), {pages}, shown[-4000:])
        assert_edition(self, os.path.join(self.downloads, "%s_%s.pdf" % (code, compact(today()))),
                       pages, ["%s page 1" % code, "%s page %d" % (code, pages)])

    def test_teasers_that_each_leave_a_div_open(self):
        self.read_sloppy_edition("SLOPPY")

    def test_paragraphs_that_each_leave_a_font_open(self):
        self.read_sloppy_edition("FONT")

    def test_40000_teasers_that_each_leave_a_div_open(self):
        self.read_sloppy_edition("DIVS")

    def test_10000_paragraphs_that_each_leave_a_font_open(self):
        self.read_sloppy_edition("FONTS")

    def test_archive_table_of_16_mb(self):
        self.read_sloppy_edition("TABLE")

    def test_archive_table_of_30_mb(self):
        self.read_sloppy_edition("TABLE30")

    def test_page_list_of_32_mib_whose_paragraphs_each_leave_a_font_open(self):
        self.read_sloppy_edition("FONT32")

    def test_long_edition_of_large_pages_in_bounded_memory(self):
        # 640 MiB of ordinary page PDFs merge into one edition while the
        # whole session stays within its memory bound.
        long_edition = LongEditionPublisher()
        self.addCleanup(long_edition.stop)
        s = self.start_newspaper(long_edition.newspaper())
        s.line("long")
        s.expect(DATE_PROMPT)
        started = time.monotonic()
        s.line("t")
        shown = s.expect("File for %s successfully downloaded." % today().isoformat(),
                         timeout=500)
        print("the edition took %.0f s" % (time.monotonic() - started))
        s.expect(DATE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        self.assert_peak_within_bound(s)
        pages = LongEditionPublisher.PAGES
        self.assertEqual(page_totals(shown), {pages}, shown[-4000:])
        self.assertNotIn("Missing pages", shown)
        assert_edition(self, os.path.join(self.downloads, "LONG_%s.pdf" % compact(today())),
                       pages, ("Page 1\n", "Page %d\n" % pages))

    def test_edition_of_too_many_pages_says_why(self):
        # An edition listing 1000 page files, more than the page numbers of
        # its files can tell apart: nothing is fetched, each date says why
        # under its status line, and the search goes on as for no pages.
        self.install_config("autoDownload = off\nautoCreateShortcut = off\n")
        path = os.path.join(self.config_dir, "config.json")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        long_edition = ('{"code": "LONG", "maxPreviousDays": 1, "args": [{'
                        '"version": "20200101", "parseTasks": ['
                        '{"mode": "rule", "nnDefault": 1000, "nnPadWidth": 4,'
                        ' "urlRule": "http://127.0.0.1:9/p{{NN}}.pdf", "returnType": "fileUrls"}],'
                        '"downloadTasks": {"fileType": "pdf"}}]},')
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace('"newspapers": [', '"newspapers": [' + long_edition, 1))
        s = self.start()
        self.agree(s)
        s.expect(CODE_PROMPT)
        s.line("long")
        s.expect(DATE_PROMPT)
        s.line("t")
        for _ in range(2):
            s.expect("Skipped")
            s.expect("[WARN] [DOWNLOAD] The edition lists 1000 page addresses, more than 999;"
                     " none was fetched.")
        s.expect("[FAIL] [DOWNLOAD] No files found from %s back to %s."
                 % (today().isoformat(), (today() - datetime.timedelta(1)).isoformat()))
        s.expect(PRESS_TO_EXIT)
        s.key()
        self.assertEqual(s.finish(), 0)

    def test_long_edition_document_gives_its_whole_edition(self):
        # An edition JSON of 230 pages with every article's text, 17.8 MB:
        # past the old bound of 16 MiB, within the bound of 32 MiB.
        site = EditionPublisher(230)
        self.addCleanup(site.stop)
        self.assertGreater(len(site.plain_document), 17 * 1000 * 1000)
        s = self.start_newspaper(site.newspaper("LONGJSON"))
        s.line("longjson")
        s.expect(DATE_PROMPT)
        s.line("t")
        shown = s.expect("File for %s successfully downloaded." % today().isoformat(),
                         timeout=300)
        self.assertNotIn("[WARN]", shown)
        self.assertEqual(page_totals(shown), {230}, shown[-4000:])
        s.expect(DATE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        self.assert_peak_within_bound(s)
        pdf = os.path.join(self.downloads, "LONGJSON_%s.pdf" % compact(today()))
        assert_edition(self, pdf, 230, ("Edition page 1", "Edition page 230"))

    def test_edition_document_over_the_body_bound_says_why(self):
        # 450 pages of article text, more than 32 MiB: nothing is taken from
        # it, and each date says why under its status line.
        site = EditionPublisher(450)
        self.addCleanup(site.stop)
        self.assertGreater(len(site.plain_document), MEMORY_BODY_LIMIT)
        s = self.start_newspaper(site.newspaper("BIGJSON"))
        s.line("bigjson")
        s.expect(DATE_PROMPT)
        s.line("t")
        for _ in range(2):
            s.expect("Skipped")
            s.expect("[WARN] [DOWNLOAD] Nothing was taken from http://%s/edition.json: The "
                     "response body is larger than 32 MiB." % site.host)
        s.expect("[FAIL] [DOWNLOAD] No files found from %s back to %s."
                 % (today().isoformat(), (today() - datetime.timedelta(1)).isoformat()))
        s.expect(PRESS_TO_EXIT)
        s.key()
        self.assertEqual(s.finish(), 0)
        self.assertEqual(sum(n for path, n in site.requests.items()
                             if path.startswith("/pages/")), 0)

    def test_page_file_in_stacked_codings_says_why(self):
        # A page file of 258 bytes on the wire that three stacked gzip codings
        # grow to 1 GiB is refused early, says why under the date's status
        # line, and the rest of the edition is merged.
        site = EditionPublisher(2)
        self.addCleanup(site.stop)
        self.assertLess(len(stacked_zeros()), 400)
        s = self.start_newspaper(site.newspaper("STACKED", stacked_first=True))
        s.line("stacked")
        s.expect(DATE_PROMPT)
        s.line("t")
        shown = s.expect("File for %s successfully downloaded." % today().isoformat(),
                         timeout=180)
        flat = shown.replace("\r", "")
        self.assertIn("[WARN] [DOWNLOAD] Page 1 was not saved: The response body grows more "
                      "than 100-fold when decoded (Content-Encoding: gzip, gzip, gzip).\n", flat)
        self.assertIn("Missing pages: 1\n", flat)
        s.expect(DATE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        self.assert_peak_within_bound(s)
        pdf = os.path.join(self.downloads, "STACKED_%s.pdf" % compact(today()))
        assert_edition(self, pdf, 2, ("Edition page 1", "Edition page 2"))

    def test_partial_edition(self):
        self.install_config()
        s = self.start()
        self.agree(s)
        menu = self.download_today(s)
        self.assertIn("Select a date for [ DEMO ]", menu)
        s.line("q")
        self.assertEqual(s.finish(), 0)

        pdf = self.output_pdf(today())
        self.assertEqual(pdf_pages(pdf), 4)  # pages 1, 2, 5 and 6
        text = pdf_text(pdf)
        for page in (1, 2, 5, 6):
            self.assertIn("Page %d" % page, text)
        for page in (3, 4):
            self.assertNotIn("Page %d" % page, text)
        log = self.read_log()
        self.assertEqual(len(log), 1, log)
        self.assertEqual(log[0][1:], ["SUCCESS", "DEMO", today().isoformat()])
        self.assertEqual(os.listdir(os.path.join(self.working, "DEMO")), [])

    def test_existing_edition(self):
        self.install_config()
        os.makedirs(self.downloads)
        sys.path.insert(0, os.path.dirname(PUBLISHER))
        import publisher
        with open(self.output_pdf(today()), "wb") as f:
            f.write(publisher.pdf_bytes([["Kept %d" % n] for n in range(1, 6)]))
        before = os.path.getmtime(self.output_pdf(today()))
        s = self.start()
        self.agree(s)
        s.expect(CODE_PROMPT)
        s.line("DEMO")
        shown = s.expect("Success")
        self.assertIn("[  5/  5]", shown)
        s.expect("All completed")
        s.expect("File for %s already exists, skipping download." % today().isoformat())
        s.expect("Path: " + self.output_pdf(today()))
        s.expect(DATE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        self.assertEqual(os.path.getmtime(self.output_pdf(today())), before)
        self.assertEqual(self.read_log(), [])

    def test_daily_cap(self):
        self.install_config()
        os.makedirs(os.path.dirname(self.log))
        stamp = datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")
        with open(self.log, "w", encoding="utf-8") as f:
            for _ in range(30):
                f.write("%s\tSUCCESS\tDEMO\t%s\n" % (stamp, (today() - datetime.timedelta(1))
                                                      .isoformat()))
        s = self.start()
        self.agree(s)
        s.expect(CODE_PROMPT)
        s.line("DEMO")
        s.expect("You\u2019ve reached today\u2019s 30-download limit for this newspaper. "
                 "Please try again tomorrow.")
        s.expect(DATE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        self.assertFalse(os.path.exists(self.output_pdf(today())))
        self.assertEqual(len(self.read_log()), 30)

    def test_step_back_to_min_date(self):
        # DEMO allows 7 days back; nothing is published 4 to 7 days ago.
        self.install_config("autoDownload = off\nautoCreateShortcut = off\n")
        start, min_date = today() - datetime.timedelta(4), today() - datetime.timedelta(7)
        s = self.start()
        self.agree(s)
        s.expect(CODE_PROMPT)
        s.line("DEMO")
        s.expect("Range: %s to %s" % (min_date.isoformat(), today().isoformat()))
        s.expect(DATE_PROMPT)
        s.line(compact(start))
        for back in range(4):
            s.expect("%s" % (start - datetime.timedelta(back)).isoformat())
            s.expect("Skipped")
        s.expect("[FAIL] [DOWNLOAD] No files found from %s back to %s."
                 % (start.isoformat(), min_date.isoformat()))
        s.expect(PRESS_TO_EXIT)
        s.key()
        self.assertEqual(s.finish(), 0)
        self.assertEqual(os.listdir(self.downloads), [])

    def test_back_update_and_quit_keys(self):
        self.install_config()
        s = self.start()
        self.agree(s)
        self.download_today(s)
        s.line("b")  # back to the newspaper prompt
        s.expect(CODE_PROMPT)
        s.line("DEMO")
        s.expect("File for %s already exists, skipping download." % today().isoformat())
        s.expect(DATE_PROMPT)
        s.line("u")
        s.expect("[DONE] [UPDATE] The configuration was updated successfully to version 1.1.")
        s.expect(CODE_PROMPT)
        s.line("u")
        s.expect("[INFO] [UPDATE] You\u2019re already using the latest configuration. "
                 "No update is required.")
        s.expect(CODE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        with open(os.path.join(self.config_dir, "config.enc"), "rb") as f:
            self.assertIn(b'"configVersion": "1.1"', decrypt(f.read(), PASSWORD))

    def test_launcher_only_without_launch_code(self):
        self.install_config()
        s = self.start()
        self.agree(s)
        s.expect(CODE_PROMPT)
        s.line("GAZ")
        s.expect("File for %s successfully downloaded." % today().isoformat())
        s.expect(DATE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        launcher = os.path.join(self.program, "GAZ.desktop")
        with open(launcher, encoding="utf-8") as f:
            entry = f.read()
        self.assertIn("--code GAZ", entry)
        self.assertIn(self.exe, entry)
        self.assertEqual(pdf_pages(os.path.join(self.downloads, "GAZ_%s.pdf" % compact(today()))),
                         4)

        # Started with a code: straight to that newspaper, no launcher.
        os.remove(launcher)
        s = self.start("--code", "pix")
        s.expect(BANNER)
        s.expect("File for %s successfully downloaded." % today().isoformat())
        s.expect(DATE_PROMPT)
        self.assertNotIn(CODE_PROMPT, s.screen())
        s.line("q")
        self.assertEqual(s.finish(), 0)
        self.assertEqual(pdf_pages(os.path.join(self.downloads, "PIX_%s.pdf" % compact(today()))),
                         3)
        self.assertEqual([n for n in os.listdir(self.program) if n.endswith(".desktop")], [])

    def test_missing_config_failing_update(self):
        env = dict(self.env, QV_UPDATE_HOST="127.0.0.1:%d" % free_port())
        s = self.start(env=env)
        s.expect(BANNER)
        s.expect('[FAIL] [CONFIG] Config file "config.enc" is Missing!')
        s.expect("[INFO] [CONFIG] Trying to auto-update configuration...")
        s.expect(UPDATE_FAILED)
        s.expect(PRESS_TO_EXIT)
        s.key()
        self.assertEqual(s.finish(), 10)
        self.assertNotIn(AGREEMENT_PROMPT, s.screen())
        self.assertFalse(os.path.exists(os.path.join(self.config_dir, "config.enc")))

    def test_missing_config_update_installs(self):
        s = self.start()
        s.expect(BANNER)
        s.expect('[FAIL] [CONFIG] Config file "config.enc" is Missing!')
        s.expect("[INFO] [CONFIG] Trying to auto-update configuration...")
        s.expect("[DONE] [UPDATE] The configuration was updated successfully to version 1.1.")
        self.agree(s)  # the second run: banner again, then the agreement
        s.expect(CODE_PROMPT)
        s.line("q")
        self.assertEqual(s.finish(), 0)
        self.assertEqual(s.screen().count(BANNER), 3)

    def test_second_run_ends_on_a_config_error(self):
        # LATE has no argument set valid today. The update installs a new
        # document, but the second run goes on with the one already loaded,
        # meets the same error and ends: there is no third run.
        self.install_config()
        path = os.path.join(self.config_dir, "config.json")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace('"newspapers": [', '"newspapers": [{"code": "LATE", '
                                 '"args": [{"version": "20991231"}]},', 1))
        s = self.start()
        self.agree(s)
        s.expect(CODE_PROMPT)
        s.line("late")
        s.expect('[FAIL] [CONFIG] Config file "config.enc" is Broken!')
        s.expect("[INFO] [CONFIG] Trying to auto-update configuration...")
        s.expect("[DONE] [UPDATE] The configuration was updated successfully to version 1.1.")
        s.expect(BANNER)
        s.expect(CODE_PROMPT)
        s.line("LATE")
        s.expect('[FAIL] [CONFIG] Config file "config.enc" is Broken!')
        s.expect(PRESS_TO_EXIT)
        s.key()
        self.assertEqual(s.finish(), 11)
        self.assertEqual(s.screen().count("Trying to auto-update"), 1)
        with open(os.path.join(self.config_dir, "config.enc"), "rb") as f:
            self.assertIn(b'"configVersion": "1.1"', decrypt(f.read(), PASSWORD))

    def test_broken_config(self):
        os.makedirs(self.config_dir)
        broken = os.urandom(200)
        path = os.path.join(self.config_dir, "config.enc")
        with open(path, "wb") as f:
            f.write(broken)
        env = dict(self.env, QV_UPDATE_HOST="127.0.0.1:%d" % free_port())
        s = self.start(env=env)
        self.agree(s)
        s.expect('[FAIL] [CONFIG] Config file "config.enc" is Broken!')
        s.expect("[INFO] [CONFIG] Trying to auto-update configuration...")
        s.expect(UPDATE_FAILED)
        s.expect(PRESS_TO_EXIT)
        s.key()
        self.assertEqual(s.finish(), 11)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), broken)

    def test_agreement_refused(self):
        self.install_config()
        s = self.start()
        s.expect(AGREEMENT_PROMPT)
        s.line("no")
        s.expect("[FAIL] [AGREEMENT] Agreement not confirmed. Exiting...")
        s.expect(PRESS_TO_EXIT)
        s.key()
        self.assertEqual(s.finish(), 21)
        self.assertNotIn(CODE_PROMPT, s.screen())
        self.assertFalse(os.path.exists(os.path.join(self.config_dir, "UserAgreement.txt")))

    def test_password_missing(self):
        self.install_config()
        env = dict(self.env)
        del env["QV_CONFIG_PASSWORD"]
        s = self.start(env=env)
        s.expect(BANNER)
        s.expect("[FAIL] [CONFIG] ")
        s.expect("QV_CONFIG_PASSWORD")
        s.expect(PRESS_TO_EXIT)
        s.key()
        self.assertEqual(s.finish(), 10)
        self.assertNotIn("Trying to auto-update", s.screen())
        self.assertFalse(os.path.exists(os.path.join(self.config_dir, "config.enc")))

    def test_error_outside_the_family(self):
        self.install_config()
        with open(os.path.join(self.program, "QVDownloads"), "w") as f:
            f.write("a file where the download folder belongs\n")
        s = self.start()
        s.expect(BANNER)
        s.expect("[FAIL] [IO] ")
        s.expect(PRESS_TO_EXIT)
        s.key()
        self.assertEqual(s.finish(), 1)

    def test_config_without_what_a_newspaper_needs(self):
        # Not a broken file, so no automatic update: a FAIL line and exit 1.
        os.makedirs(self.config_dir)
        with open(os.path.join(self.config_dir, "config.json"), "w", encoding="utf-8") as f:
            f.write('{"configVersion": "1.0", "newspapers": [{"code": "NOG"}]}')
        s = self.start()
        self.agree(s)
        s.expect(CODE_PROMPT)
        s.line("nog")
        s.expect("[FAIL] [CONFIG] global section is missing in config.json.")
        s.expect(PRESS_TO_EXIT)
        s.key()
        self.assertEqual(s.finish(), 1)
        self.assertNotIn("Trying to auto-update", s.screen())

    def test_ctrl_c_restores_terminal(self):
        self.install_config()
        s = self.start()
        s.expect(AGREEMENT_PROMPT)
        s.line("Yes")
        s.expect("Press any key to Continue...")  # the terminal is in raw mode now
        time.sleep(0.5)
        s.child.sendintr()
        attributes = None
        deadline = time.monotonic() + TIMEOUT
        while s.child.isalive() and time.monotonic() < deadline:
            try:
                s.raw += s.child.read_nonblocking(65536, timeout=0.5)
            except pexpect.TIMEOUT:
                pass
            except pexpect.EOF:
                break
        attributes = termios.tcgetattr(s.child.child_fd)
        self.assertEqual(s.finish(), 130)
        lflag = attributes[3]
        self.assertTrue(lflag & termios.ICANON and lflag & termios.ECHO,
                        "the terminal was left in raw mode")

    def test_redirected_output(self):
        self.install_config()
        out_path = os.path.join(self.root, "out.txt")
        with open(out_path, "wb") as out:
            done = subprocess.run([self.exe], input=b"Yes\nDEMO\nq\n", stdout=out,
                                  stderr=subprocess.STDOUT, env=self.env, cwd=self.program,
                                  timeout=TIMEOUT * 2)
        with open(out_path, "rb") as f:
            output = f.read()
        self.assertEqual(done.returncode, 0, output.decode("utf-8", "replace"))
        self.assertNotIn(b"\x1b", output)
        text = output.decode("utf-8")
        self.assertIn(BANNER, text)
        self.assertIn("Missing pages: 3, 4", text)
        self.assertIn("File for %s successfully downloaded." % today().isoformat(), text)
        self.assertEqual(pdf_pages(self.output_pdf(today())), 4)


def run_case(case_class):
    """Runs the case named on the command line; exit status 77 for a skip."""
    if len(sys.argv) != 2:
        sys.exit("usage: %s CASE" % os.path.basename(sys.argv[0]))
    suite = unittest.defaultTestLoader.loadTestsFromName("test_" + sys.argv[1], case_class)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if result.skipped and result.wasSuccessful():
        sys.exit(77)
    sys.exit(0 if result.wasSuccessful() else 1)


def main():
    run_case(E2E)


if __name__ == "__main__":
    main()
