#!/usr/bin/env python3
"""Checks that two outputs of one JSON value a line hold the same values.

  same_values.py OURS-OUTPUT JQ-OUTPUT
"""

import json
import sys


def values(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


ours, theirs = values(sys.argv[1]), values(sys.argv[2])
if not ours or ours != theirs:
    print(f"values differ: JsonQuery printed {len(ours)}, jq {len(theirs)}")
    sys.exit(1)
print(f"same values: {len(ours)} entry, {sum(len(json.dumps(v)) for v in ours)} bytes of JSON")
