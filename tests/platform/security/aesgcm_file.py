#!/usr/bin/python3
"""An independent implementation of the encrypted configuration file format,
used to check ours from outside: hashlib's PBKDF2 and the AES-GCM of
python3-cryptography.

    aesgcm_file.py encrypt|decrypt INPUT OUTPUT

The password is read from the environment variable QV_TEST_PASSWORD (UTF-8).
File: salt (16) | nonce (12) | tag (16) | ciphertext.
"""
import hashlib
import os
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

ITERATIONS = 100000


def key_for(password, salt):
    return hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, ITERATIONS, 32)


def encrypt(data, password):
    salt, nonce = os.urandom(16), os.urandom(12)
    sealed = AESGCM(key_for(password, salt)).encrypt(nonce, data, None)
    ciphertext, tag = sealed[:-16], sealed[-16:]
    return salt + nonce + tag + ciphertext


def decrypt(blob, password):
    if len(blob) <= 44:
        raise ValueError("file too short")
    salt, nonce, tag, ciphertext = blob[:16], blob[16:28], blob[28:44], blob[44:]
    return AESGCM(key_for(password, salt)).decrypt(nonce, ciphertext + tag, None)


def main():
    mode, source, target = sys.argv[1:4]
    password = os.environ["QV_TEST_PASSWORD"]
    with open(source, "rb") as f:
        data = f.read()
    result = encrypt(data, password) if mode == "encrypt" else decrypt(data, password)
    with open(target, "wb") as f:
        f.write(result)


if __name__ == "__main__":
    main()
