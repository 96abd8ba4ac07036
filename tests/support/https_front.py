#!/usr/bin/python3
"""TLS in front of the plain-HTTP servers of the Windows tests, on loopback.

The Windows build has no TLS server library, so a test under wine serves its
handlers over plain HTTP and asks this Linux-side helper for an HTTPS port in
front of them (tests/support/windows/HttpsLoopbackServer.cpp):

  test -> helper, on the control port:  "front <backend port> loopback|elsewhere\\n"
  helper -> test:  "port <https port>\\n"
                   "authority <length>\\n" <PEM of the issuing authority>
                   "unrelated <length>\\n" <PEM of an authority that issued nothing>
                   "end\\n"

The HTTPS port stays open while the control connection does. "loopback"
certificates name localhost, 127.0.0.1 and ::1; "elsewhere" ones only a host
that is not this one.

  https_front.py start STATE_DIR   starts the helper (CTest fixture set-up)
  https_front.py stop STATE_DIR    ends it (fixture clean-up)
STATE_DIR/port then holds the control port.
"""
import datetime
import ipaddress
import os
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

# The helper ends by itself after this long, should the clean-up never come.
MAX_LIFETIME_SECONDS = 1800
START_WAIT_SECONDS = 30
CHUNK = 65536


def make_authority(common_name):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    now = datetime.datetime.now(datetime.timezone.utc)
    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
            .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False,
                                         False), critical=True)
            .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()),
                           critical=False)
            .sign(key, hashes.SHA256()))
    return key, cert


def issue(ca_key, ca_cert, dns_names, ip_addresses):
    """PEM of a server key and certificate for the names, signed by the authority."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

    now = datetime.datetime.now(datetime.timezone.utc)
    key = ec.generate_private_key(ec.SECP256R1())
    names = ([x509.DNSName(n) for n in dns_names] +
             [x509.IPAddress(ipaddress.ip_address(ip)) for ip in ip_addresses])
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, dns_names[0])]))
            .issuer_name(ca_cert.subject).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .add_extension(x509.SubjectAlternativeName(names), critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]),
                           critical=False)
            .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(
                ca_key.public_key()), critical=False)
            .sign(ca_key, hashes.SHA256()))
    return (key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                              serialization.NoEncryption()) +
            cert.public_bytes(serialization.Encoding.PEM))


def pem(cert):
    from cryptography.hazmat.primitives import serialization
    return cert.public_bytes(serialization.Encoding.PEM)


def server_context(state, name, credentials):
    path = os.path.join(state, name + ".pem")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(credentials)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(path)
    return context


def pump(source, sink):
    try:
        while True:
            data = source.recv(CHUNK)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def relay(raw, context, backend_port):
    """One client connection: TLS here, plain bytes to the backend and back."""
    try:
        raw.settimeout(30)
        client = context.wrap_socket(raw, server_side=True)
        client.settimeout(None)
        backend = socket.create_connection(("127.0.0.1", backend_port))
    except (OSError, ssl.SSLError):
        raw.close()  # a client that refused the certificate, or a backend gone
        return
    back = threading.Thread(target=pump, args=(backend, client), daemon=True)
    back.start()
    pump(client, backend)
    back.join()
    client.close()
    backend.close()


def front(control, contexts, authority, unrelated):
    with control:
        request = b""
        while not request.endswith(b"\n") and len(request) < 256:
            data = control.recv(256)
            if not data:
                return
            request += data
        words = request.decode("ascii", "replace").split()
        if len(words) != 3 or words[0] != "front" or words[2] not in contexts:
            control.sendall(b"error\n")
            return
        backend_port, context = int(words[1]), contexts[words[2]]
        listener = socket.create_server(("127.0.0.1", 0))
        reply = b"port %d\n" % listener.getsockname()[1]
        for label, text in ((b"authority", authority), (b"unrelated", unrelated)):
            reply += b"%s %d\n" % (label, len(text)) + text
        control.sendall(reply + b"end\n")

        def accept():
            while True:
                try:
                    raw, _ = listener.accept()
                except OSError:
                    return
                threading.Thread(target=relay, args=(raw, context, backend_port),
                                 daemon=True).start()

        threading.Thread(target=accept, daemon=True).start()
        try:
            while control.recv(256):
                pass
        except OSError:
            pass
        listener.close()


def serve(state):
    ca_key, ca_cert = make_authority("Quirvane Test CA")
    _, other_cert = make_authority("Quirvane Unrelated Test CA")
    contexts = {
        "loopback": server_context(state, "loopback",
                                   issue(ca_key, ca_cert, ["localhost"], ["127.0.0.1", "::1"])),
        "elsewhere": server_context(state, "elsewhere",
                                    issue(ca_key, ca_cert, ["elsewhere.invalid"], [])),
    }
    listener = socket.create_server(("127.0.0.1", 0))
    with open(os.path.join(state, "pid"), "w") as f:
        f.write(str(os.getpid()))
    with tempfile.NamedTemporaryFile("w", dir=state, delete=False) as f:
        f.write(str(listener.getsockname()[1]))
    os.replace(f.name, os.path.join(state, "port"))
    threading.Timer(MAX_LIFETIME_SECONDS, lambda: os._exit(0)).start()
    while True:
        control, _ = listener.accept()
        threading.Thread(target=front, args=(control, contexts, pem(ca_cert), pem(other_cert)),
                         daemon=True).start()


def stop(state):
    try:
        with open(os.path.join(state, "pid")) as f:
            os.kill(int(f.read()), signal.SIGTERM)
    except (OSError, ValueError):
        pass
    for name in ("port", "pid"):
        try:
            os.remove(os.path.join(state, name))
        except OSError:
            pass


def start(state):
    stop(state)  # one left by an interrupted run
    os.makedirs(state, exist_ok=True)
    with open(os.path.join(state, "log"), "wb") as log:
        helper = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", state],
                                  stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                  start_new_session=True)
    deadline = time.monotonic() + START_WAIT_SECONDS
    while not os.path.exists(os.path.join(state, "port")):
        if helper.poll() is not None or time.monotonic() > deadline:
            with open(os.path.join(state, "log"), encoding="utf-8", errors="replace") as f:
                sys.exit("https_front.py did not start:\n" + f.read())
        time.sleep(0.05)
    with open(os.path.join(state, "port")) as f:
        print("HTTPS front listening for tests on control port " + f.read())


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop", "serve"):
        sys.exit("usage: https_front.py start|stop STATE_DIR")
    {"start": start, "stop": stop, "serve": serve}[sys.argv[1]](sys.argv[2])


if __name__ == "__main__":
    main()
