#!/usr/bin/env python3
"""Checks that CssQuery printed the links xmllint selected, resolved.

xmllint prints the selected href attributes as written, escaped; this
resolves them by RFC 3986 against the page's address, writes them in
CssQuery's canonical form (scheme and host in lower case, no default port,
blanks percent-encoded), drops repeats ignoring case and compares the list
with CssQuery's, in document order.

  same_links.py BASE OURS-OUTPUT XMLLINT-OUTPUT
"""

import html
import re
import sys
import urllib.parse

DEFAULT_PORTS = {"http": "80", "https": "443"}


def canonical(base, href):
    parts = urllib.parse.urlsplit(urllib.parse.urljoin(base, href.strip()))
    scheme = parts.scheme.lower()
    host = (parts.hostname or "").lower()
    if parts.port is not None and str(parts.port) != DEFAULT_PORTS.get(scheme):
        host += f":{parts.port}"
    path = urllib.parse.quote(parts.path or "/", safe="/%:@!$&'()*+,;=~")
    query = urllib.parse.quote(parts.query, safe="/?%:@!$&'()*+,;=~")
    text = f"{scheme}://{host}{path}"
    if parts.query:
        text += "?" + query
    if parts.fragment:
        text += "#" + parts.fragment
    return text


def distinct(addresses):
    seen = set()
    out = []
    for address in addresses:
        if address.lower() not in seen:
            seen.add(address.lower())
            out.append(address)
    return out


def main():
    base, ours_file, theirs_file = sys.argv[1:]
    with open(ours_file) as f:
        ours = f.read().splitlines()
    with open(theirs_file) as f:
        hrefs = [html.unescape(v) for v in re.findall(r' href="([^"]*)"', f.read())]
    theirs = distinct(canonical(base, h) for h in hrefs)
    if not ours:
        print("CssQuery found no links")
        return 1
    if ours != theirs:
        print(f"links differ: CssQuery {len(ours)}, xmllint {len(theirs)} after resolving")
        for i, (a, b) in enumerate(zip(ours, theirs)):
            if a != b:
                print(f"  first difference at {i + 1}: {a!r} against {b!r}")
                break
        return 1
    print(f"same links: {len(ours)} distinct addresses from {len(hrefs)} selected links")
    return 0


if __name__ == "__main__":
    sys.exit(main())
