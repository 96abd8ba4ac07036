#!/usr/bin/env python3
"""Reads the resources back from the built Windows program and checks them:
icon group 32512 with 16 to 256 pixel images that are valid pictures, the
version resource in its fixed and string parts, and the manifest's execution
level. Usage: check_windows_resources.py <quirvane.exe> <version>
"""
import struct
import sys
import xml.etree.ElementTree as ET

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def resources(pe, kind):
    """{id: bytes} of one resource type (first language of each)."""
    found = {}
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != kind:
            continue
        for item in entry.directory.entries:
            lang = item.directory.entries[0]
            data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
            found[item.id if item.id is not None else str(item.name)] = data
    return found


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def main():
    exe, version = sys.argv[1], sys.argv[2]
    pe = pefile.PE(exe)
    check(pe.FILE_HEADER.Machine == 0x8664, "not an x64 program")
    check(pe.OPTIONAL_HEADER.Subsystem == 3, "not a console program")

    groups = resources(pe, RT_GROUP_ICON)
    icons = resources(pe, RT_ICON)
    check(list(groups) == [32512], f"icon groups {list(groups)}, expected [32512]")
    if 32512 in groups:
        group = groups[32512]
        _, kind, count = struct.unpack("<HHH", group[:6])
        check(kind == 1, "icon group of the wrong type")
        sizes = []
        for i in range(count):
            w, h, _, _, _, bits, length, icon_id = struct.unpack(
                "<BBBBHHIH", group[6 + 14 * i:20 + 14 * i])
            w, h = w or 256, h or 256
            sizes.append(w)
            image = icons.get(icon_id)
            check(image is not None and len(image) == length, f"icon {icon_id} missing")
            if image is not None:
                check(png_size(image) == (w, h), f"icon image {w}x{h} is not a {w}x{h} PNG")
            check(bits == 32, f"icon {w}x{h} has {bits} bits per pixel")
        check(sorted(sizes) == [16, 32, 48, 64, 128, 256], f"icon sizes {sorted(sizes)}")

    parts = [int(p) for p in version.split(".")]
    fixed = pe.VS_FIXEDFILEINFO[0]
    file_version = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                    fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF]
    product_version = [fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
                       fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF]
    check(file_version == parts, f"fixed file version {file_version}")
    check(product_version == parts, f"fixed product version {product_version}")
    strings = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    for key, expected in (("ProductName", "Quirvane"), ("FileDescription", "Quirvane"),
                          ("FileVersion", version), ("ProductVersion", version)):
        check(strings.get(key) == expected, f"{key} is {strings.get(key)!r}, expected {expected!r}")

    manifests = resources(pe, RT_MANIFEST)
    check(list(manifests) == [1], f"manifests {list(manifests)}, expected [1]")
    if 1 in manifests:
        root = ET.fromstring(manifests[1])
        levels = [e.get("level") for e in root.iter()
                  if e.tag.endswith("}requestedExecutionLevel")]
        check(levels == ["asInvoker"], f"execution levels {levels}")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("resources as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
