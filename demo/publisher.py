#!/usr/bin/python3
"""Demo publisher: a small newspaper site and configuration-update endpoint on
loopback, for trying the program without a real publisher.

    publisher.py STATE_DIR

Serves, over plain HTTP, three demo newspapers whose editions are dated
relative to today (index pages with CSS-selectable links, JSON documents, PDF,
JPEG and PNG page files made here), and over HTTPS the update endpoint
/update/newspaper/lastestversion.json with a newer encrypted configuration.
Both listen on 127.0.0.1 on free ports. The certificate authority of the
HTTPS side is made at start.

STATE_DIR receives ca.pem (the authority to trust), config.json (the demo
configuration with this run's address filled in) and, last of all,
publisher.json naming both addresses. The encrypted configuration of the
update endpoint is made with the password in QV_CONFIG_PASSWORD.

The server ends when its parent process ends, on SIGTERM, or on SIGHUP;
Ctrl+C in the terminal is left to the program in the foreground.
"""
import datetime
import hashlib
import http.server
import json
import os
import signal
import ssl
import subprocess
import sys
import threading
import urllib.parse
import zlib
from functools import lru_cache

HERE = os.path.dirname(os.path.abspath(__file__))
CONFIG_TEMPLATE = os.path.join(HERE, "config.json")
PLACEHOLDER = "@PUBLISHER@"
UPDATE_VERSION = "1.1"

# DEMO editions by days before today: one behaviour per page file.
#   ok       a PDF page
#   flaky    503 the first time it is asked for, then the PDF page
#   missing  404
#   notpdf   200 with an HTML body: downloaded, but no page file
DEMO_EDITIONS = {
    0: ["ok", "flaky", "missing", "notpdf", "ok", "ok"],
    1: ["ok", "ok", "ok", "ok"],
    3: ["ok", "ok", "ok"],
}
PIX_EDITIONS = {0: 3, 1: 3}  # page images (JPEG)
GAZ_EDITIONS = {0: 4}  # page images (PNG), four a day by the rule

# ---------------------------------------------------------------- page files

FONT = {  # 5 x 7
    "A": " ### |#   #|#   #|#####|#   #|#   #|#   #",
    "B": "#### |#   #|#   #|#### |#   #|#   #|#### ",
    "C": " ####|#    |#    |#    |#    |#    | ####",
    "D": "#### |#   #|#   #|#   #|#   #|#   #|#### ",
    "E": "#####|#    |#    |#### |#    |#    |#####",
    "F": "#####|#    |#    |#### |#    |#    |#    ",
    "G": " ####|#    |#    |#  ##|#   #|#   #| ####",
    "H": "#   #|#   #|#   #|#####|#   #|#   #|#   #",
    "I": "#####|  #  |  #  |  #  |  #  |  #  |#####",
    "J": "  ###|   # |   # |   # |   # |#  # | ##  ",
    "K": "#   #|#  # |# #  |##   |# #  |#  # |#   #",
    "L": "#    |#    |#    |#    |#    |#    |#####",
    "M": "#   #|## ##|# # #|# # #|#   #|#   #|#   #",
    "N": "#   #|##  #|# # #|#  ##|#   #|#   #|#   #",
    "O": " ### |#   #|#   #|#   #|#   #|#   #| ### ",
    "P": "#### |#   #|#   #|#### |#    |#    |#    ",
    "Q": " ### |#   #|#   #|#   #|# # #|#  # | ## #",
    "R": "#### |#   #|#   #|#### |# #  |#  # |#   #",
    "S": " ####|#    |#    | ### |    #|    #|#### ",
    "T": "#####|  #  |  #  |  #  |  #  |  #  |  #  ",
    "U": "#   #|#   #|#   #|#   #|#   #|#   #| ### ",
    "V": "#   #|#   #|#   #|#   #|#   #| # # |  #  ",
    "W": "#   #|#   #|#   #|# # #|# # #|## ##|#   #",
    "X": "#   #|#   #| # # |  #  | # # |#   #|#   #",
    "Y": "#   #|#   #| # # |  #  |  #  |  #  |  #  ",
    "Z": "#####|    #|   # |  #  | #   |#    |#####",
    "0": " ### |#   #|#  ##|# # #|##  #|#   #| ### ",
    "1": "  #  | ##  |  #  |  #  |  #  |  #  | ### ",
    "2": " ### |#   #|    #|   # |  #  | #   |#####",
    "3": "#####|   # |  #  |   # |    #|#   #| ### ",
    "4": "   # |  ## | # # |#  # |#####|   # |   # ",
    "5": "#####|#    |#### |    #|    #|#   #| ### ",
    "6": "  ## | #   |#    |#### |#   #|#   #| ### ",
    "7": "#####|    #|   # |  #  | #   | #   | #   ",
    "8": " ### |#   #|#   #| ### |#   #|#   #| ### ",
    "9": " ### |#   #|#   #| ####|    #|   # | ##  ",
    "-": "     |     |     |#####|     |     |     ",
    ".": "     |     |     |     |     | ##  | ##  ",
    " ": "     |     |     |     |     |     |     ",
}


def raster(lines, width=420, height=560):
    """A grey-scale page with a frame and the lines (text, scale) centred."""
    pixels = bytearray([255]) * (width * height)
    for x in range(width):
        for y in (8, 9, height - 10, height - 9):
            pixels[y * width + x] = 0
    for y in range(height):
        for x in (8, 9, width - 10, width - 9):
            pixels[y * width + x] = 0
    top = 40
    for text, scale in lines:
        advance = 6 * scale
        left = max(12, (width - advance * len(text)) // 2)
        for i, ch in enumerate(text.upper()):
            rows = FONT.get(ch, FONT[" "]).split("|")
            for gy, row in enumerate(rows):
                for gx, cell in enumerate(row):
                    if cell != "#":
                        continue
                    for dy in range(scale):
                        y = top + gy * scale + dy
                        x0 = left + i * advance + gx * scale
                        if 0 <= y < height and x0 + scale <= width:
                            pixels[y * width + x0:y * width + x0 + scale] = bytes(scale)
        top += 9 * scale
    return width, height, bytes(pixels)


def png_bytes(width, height, pixels):
    def chunk(kind, data):
        return (len(data).to_bytes(4, "big") + kind + data
                + zlib.crc32(kind + data).to_bytes(4, "big"))

    rows = b"".join(b"\x00" + pixels[y * width:(y + 1) * width] for y in range(height))
    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 0, 0, 0, 0])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def jpeg_bytes(png):
    for convert in ("/usr/bin/convert", "convert"):
        try:
            done = subprocess.run([convert, "png:-", "-quality", "85", "jpg:-"], input=png,
                                  capture_output=True, check=True, timeout=30)
        except (OSError, subprocess.SubprocessError):
            continue
        if done.stdout.startswith(b"\xff\xd8"):
            return done.stdout
    raise RuntimeError("ImageMagick's convert is needed to make the JPEG pages")


def pdf_bytes(pages):
    """A PDF with one US-letter page per list of text lines (Helvetica)."""
    def text(s):
        return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")

    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for lines in pages:
        ops = ["q 2 w 36 36 540 720 re S Q", "BT /F1 40 Tf 72 680 Td"]
        for n, line in enumerate(lines):
            if n:
                ops.append("0 -56 Td")
            ops.append("(%s) Tj" % text(line))
        ops.append("ET")
        stream = "\n".join(ops).encode("latin-1")
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream))
        content = len(objects)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                       b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % content)
        kids.append(len(objects))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return bytes(out)


@lru_cache(maxsize=None)
def demo_page_pdf(date, page):
    return pdf_bytes([["Quirvane Daily", "Demo edition %s" % date, "Page %d" % page]])


@lru_cache(maxsize=None)
def pix_page_jpeg(date, page):
    return jpeg_bytes(png_bytes(*raster([("QUIRVANE", 5), ("PICTORIAL", 5), (date, 5),
                                         ("PAGE %d" % page, 10)])))


@lru_cache(maxsize=None)
def gaz_page_png(date, page):
    return png_bytes(*raster([("QUIRVANE", 5), ("GAZETTE", 5), (date, 5),
                              ("PAGE %d" % page, 10)]))


# ---------------------------------------------------------------- encryption


def encrypt(data, password):
    """The encrypted configuration file: salt, nonce, tag, ciphertext of
    AES-256-GCM under a PBKDF2-HMAC-SHA256 key (100000 rounds)."""
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM

    salt, nonce = os.urandom(16), os.urandom(12)
    key = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, 100000, 32)
    sealed = AESGCM(key).encrypt(nonce, data, None)
    return salt + nonce + sealed[-16:] + sealed[:-16]


def make_authority(folder):
    """A certificate authority and a server certificate for 127.0.0.1."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID
    import ipaddress

    now = datetime.datetime.now(datetime.timezone.utc)
    start, end = now - datetime.timedelta(days=1), now + datetime.timedelta(days=30)

    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Quirvane demo authority")])
    ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name)
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(start).not_valid_after(end)
          .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
          .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False,
                                       False), critical=True)
          .add_extension(x509.SubjectKeyIdentifier.from_public_key(ca_key.public_key()),
                         critical=False)
          .sign(ca_key, hashes.SHA256()))

    key = ec.generate_private_key(ec.SECP256R1())
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]))
            .issuer_name(ca_name).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(start).not_valid_after(end)
            .add_extension(x509.SubjectAlternativeName(
                [x509.IPAddress(ipaddress.ip_address("127.0.0.1")), x509.DNSName("localhost")]),
                critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]),
                           critical=False)
            .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(
                ca_key.public_key()), critical=False)
            .sign(ca_key, hashes.SHA256()))

    pem = serialization.Encoding.PEM
    ca_path = os.path.join(folder, "ca.pem")
    server_path = os.path.join(folder, "server.pem")
    write_file(ca_path, ca.public_bytes(pem))
    write_file(server_path, key.private_bytes(pem, serialization.PrivateFormat.PKCS8,
                                              serialization.NoEncryption())
               + cert.public_bytes(pem), private=True)
    return ca_path, server_path


def write_file(path, data, private=False):
    temp = path + ".part"
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600 if private else 0o644)
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    os.replace(temp, path)


# ---------------------------------------------------------------- the site


def edition_offset(date_text, fmt):
    try:
        day = datetime.datetime.strptime(date_text, fmt).date()
    except ValueError:
        return None
    return (datetime.date.today() - day).days


class Site:
    def __init__(self, http_host, update_config):
        self.http_host = http_host
        self.update_config = update_config  # encrypted bytes
        self.asked = set()
        self.lock = threading.Lock()

    def first_time(self, path):
        with self.lock:
            if path in self.asked:
                return False
            self.asked.add(path)
            return True

    def route(self, path, query):
        """(status, content type, body) for a GET of the plain site."""
        parts = [p for p in path.split("/") if p]
        if len(parts) == 3 and parts[0] == "daily" and parts[2] == "index.html":
            return self.demo_index(parts[1])
        if len(parts) == 4 and parts[0] == "daily" and parts[1] == "files":
            return self.demo_page(parts[2], parts[3])
        if parts == ["pix", "api", "issue"]:
            return self.pix_issue(query.get("date", [""])[0])
        if len(parts) == 5 and parts[:3] == ["pix", "api", "issues"] and parts[4] == "pages":
            return self.pix_pages(parts[3])
        if len(parts) == 4 and parts[:2] == ["pix", "img"]:
            return self.pix_image(parts[2], parts[3])
        if len(parts) == 5 and parts[0] == "gazette":
            return self.gaz_image(parts[1:4], parts[4])
        if not parts:
            return 200, "text/html; charset=utf-8", self.home()
        return not_found()

    def home(self):
        return (b"<!DOCTYPE html><html><head><title>Quirvane demo publisher</title></head>"
                b"<body><h1>Quirvane demo publisher</h1><p>Newspapers DEMO, PIX and GAZ, "
                b"editions dated relative to today.</p></body></html>")

    def demo_index(self, iso):
        offset = edition_offset(iso, "%Y-%m-%d")
        if offset not in DEMO_EDITIONS:
            return not_found()
        links = "".join('<li><a class="page" href="p%d.html">Page %d</a></li>' % (n, n)
                        for n in range(1, len(DEMO_EDITIONS[offset]) + 1))
        html = ('<!DOCTYPE html><html><head><title>Quirvane Daily %s</title></head><body>'
                '<nav><a href="/">Home</a> <a class="page" href="/archive.html">Archive</a></nav>'
                '<h1>Quirvane Daily, %s</h1><ul class="pages">%s</ul>'
                '<aside><ul><li><a class="page" href="/advert.html">Advertisement</a></li></ul>'
                '</aside></body></html>') % (iso, iso, links)
        return 200, "text/html; charset=utf-8", html.encode("utf-8")

    def demo_page(self, compact, name):
        offset = edition_offset(compact, "%Y%m%d")
        if offset not in DEMO_EDITIONS or not (name.startswith("page") and name.endswith(".pdf")):
            return not_found()
        try:
            page = int(name[4:-4])
        except ValueError:
            return not_found()
        pages = DEMO_EDITIONS[offset]
        if not 1 <= page <= len(pages):
            return not_found()
        kind = pages[page - 1]
        iso = "%s-%s-%s" % (compact[:4], compact[4:6], compact[6:])
        if kind == "missing":
            return not_found()
        if kind == "notpdf":
            return 200, "text/html; charset=utf-8", (
                b"<!DOCTYPE html><html><body><p>This page is being prepared.</p></body></html>")
        if kind == "flaky" and self.first_time("/daily/files/%s/%s" % (compact, name)):
            return 503, "text/plain; charset=utf-8", b"Busy, try again.\n"
        return 200, "application/pdf", demo_page_pdf(iso, page)

    def pix_issue(self, iso):
        offset = edition_offset(iso, "%Y-%m-%d")
        if offset not in PIX_EDITIONS:
            return 404, "application/json", b'{"error": "no issue"}'
        doc = {"issue": {"id": "PX" + iso.replace("-", ""), "date": iso,
                         "title": "Quirvane Pictorial"}}
        return 200, "application/json", json.dumps(doc).encode("utf-8")

    def pix_pages(self, issue):
        offset = edition_offset(issue[2:], "%Y%m%d") if issue.startswith("PX") else None
        if offset not in PIX_EDITIONS:
            return 404, "application/json", b'{"error": "no issue"}'
        pages = [{"n": n, "image": "http://%s/pix/img/%s/%d.jpg" % (self.http_host, issue, n)}
                 for n in range(1, PIX_EDITIONS[offset] + 1)]
        return 200, "application/json", json.dumps({"issue": issue, "pages": pages}).encode()

    def pix_image(self, issue, name):
        offset = edition_offset(issue[2:], "%Y%m%d") if issue.startswith("PX") else None
        if offset not in PIX_EDITIONS or not name.endswith(".jpg"):
            return not_found()
        try:
            page = int(name[:-4])
        except ValueError:
            return not_found()
        if not 1 <= page <= PIX_EDITIONS[offset]:
            return not_found()
        compact = issue[2:]
        iso = "%s-%s-%s" % (compact[:4], compact[4:6], compact[6:])
        return 200, "image/jpeg", pix_page_jpeg(iso, page)

    def gaz_image(self, ymd, name):
        iso = "-".join(ymd)
        offset = edition_offset(iso, "%Y-%m-%d")
        if offset not in GAZ_EDITIONS or not (name.startswith("page-") and name.endswith(".png")):
            return not_found()
        try:
            page = int(name[5:-4])
        except ValueError:
            return not_found()
        if not 1 <= page <= GAZ_EDITIONS[offset]:
            return not_found()
        return 200, "image/png", gaz_page_png(iso, page)

    def update_route(self, path, https_host):
        if path == "/update/newspaper/lastestversion.json":
            doc = {"configVersion": UPDATE_VERSION, "minSoftwareVersion": "2.1.0.2512",
                   "configUrl": "https://%s/update/newspaper/config-%s.enc" % (
                       https_host, UPDATE_VERSION),
                   "configMd5": hashlib.md5(self.update_config).hexdigest(),
                   "releaseNotes": "Demo configuration %s." % UPDATE_VERSION}
            return 200, "application/json", json.dumps(doc).encode("utf-8")
        if path == "/update/newspaper/config-%s.enc" % UPDATE_VERSION:
            return 200, "application/octet-stream", self.update_config
        return not_found()


def not_found():
    return 404, "text/html; charset=utf-8", b"<!DOCTYPE html><html><body>Not found</body></html>"


def make_handler(answer):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "QuirvaneDemo/1.0"

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            try:
                status, kind, body = answer(url.path, urllib.parse.parse_qs(url.query))
            except Exception as error:  # a fault here must not end the server
                status, kind, body = 500, "text/plain", str(error).encode("utf-8", "replace")
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass  # the program owns the terminal

    return Handler


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def watch_parent(parent):
    while True:
        if os.getppid() != parent:
            os._exit(0)
        threading.Event().wait(0.5)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: publisher.py STATE_DIR")
    state = sys.argv[1]
    password = os.environ.get("QV_CONFIG_PASSWORD", "")
    if not password:
        sys.exit("publisher.py: QV_CONFIG_PASSWORD must be set")

    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    signal.signal(signal.SIGHUP, lambda *_: os._exit(0))
    try:  # Linux: SIGTERM as soon as the parent ends; the watch below is the fallback
        import ctypes
        ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()

    os.makedirs(state, exist_ok=True)
    ca_path, server_pem = make_authority(state)

    plain = Server(("127.0.0.1", 0), None)
    secure = Server(("127.0.0.1", 0), None)
    http_host = "127.0.0.1:%d" % plain.server_address[1]
    https_host = "127.0.0.1:%d" % secure.server_address[1]

    with open(CONFIG_TEMPLATE, encoding="utf-8") as f:
        config = f.read().replace(PLACEHOLDER, http_host)
    updated = config.replace('"configVersion": "1.0"', '"configVersion": "%s"' % UPDATE_VERSION)
    site = Site(http_host, encrypt(updated.encode("utf-8"), password))

    plain.RequestHandlerClass = make_handler(site.route)
    secure.RequestHandlerClass = make_handler(lambda path, _: site.update_route(path, https_host))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(server_pem)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)

    write_file(os.path.join(state, "config.json"), config.encode("utf-8"))
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    write_file(os.path.join(state, "publisher.json"), json.dumps(
        {"http": http_host, "https": https_host, "ca": ca_path,
         "config": os.path.join(state, "config.json")}).encode("utf-8"))
    threading.Event().wait()


if __name__ == "__main__":
    main()
