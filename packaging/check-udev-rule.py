#!/usr/bin/env python3
"""Runs a udev rules file over a table of USB devices and checks which of
them get the "uaccess" tag: only the maker's devices (vendor given on the
command line; with vendor 0000 the rule tells them by their manufacturer
string) that have a printer-class interface.

    check-udev-rule.py RULES VENDOR

Understands what the rule uses: ==, != (with udev's globs and "|"), GOTO,
LABEL, TAG+= and IMPORT{builtin} (the device's properties are given whole).
Exit status 0 when every device is tagged as it should be.
"""
import fnmatch
import re
import sys

KEY = re.compile(r'\s*([A-Z_]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|=|:=)\s*"([^"]*)"\s*,?')


def parse(path):
    rules = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            keys, rest = [], line
            while rest:
                m = KEY.match(rest)
                if not m:
                    sys.exit(f"{path}:{number}: cannot read {rest!r}")
                keys.append(m.groups())
                rest = rest[m.end():].strip()
            rules.append((number, keys))
    return rules


def matches(value, pattern):
    return any(fnmatch.fnmatchcase(value or "", p) for p in pattern.split("|"))


def tags(rules, device):
    result = set()
    labels = {k[0][3]: i for i, (_, k) in enumerate(rules) if k[0][0] == "LABEL"}
    i = 0
    while i < len(rules):
        number, keys = rules[i]
        i += 1
        ok = True
        for name, attr, op, value in keys:
            if op not in ("==", "!="):
                continue
            if name == "ENV":
                have = device["env"].get(attr)
            elif name == "ATTR":
                have = device["attr"].get(attr)
            elif name in ("ACTION", "SUBSYSTEM"):
                have = device[name.lower()]
            else:
                sys.exit(f"line {number}: {name} is not understood here")
            if matches(have, value) != (op == "=="):
                ok = False
                break
        if not ok:
            continue
        for name, attr, op, value in keys:
            if name == "TAG" and op == "+=":
                result.add(value)
            elif name == "GOTO":
                if value not in labels:
                    sys.exit(f"line {number}: no LABEL {value}")
                i = labels[value] + 1
            elif name not in ("ENV", "ATTR", "ACTION", "SUBSYSTEM", "LABEL", "IMPORT"):
                sys.exit(f"line {number}: {name} is not understood here")
    return result


def device(vendor, interfaces, action="add", subsystem="usb", devtype="usb_device",
           manufacturer="Quorvant"):
    return {
        "action": action,
        "subsystem": subsystem,
        "env": {"DEVTYPE": devtype, "ID_USB_INTERFACES": interfaces},
        "attr": {"idVendor": vendor, "manufacturer": manufacturer},
    }


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rules = parse(sys.argv[1])
    vendor = sys.argv[2].lower()
    if not re.fullmatch(r"[0-9a-f]{4}", vendor):
        sys.exit(f"the vendor ID must be four hexadecimal digits, not {sys.argv[2]!r}")
    other = "04b8" if vendor != "04b8" else "03f0"
    cases = [
        ("the maker's bidirectional printer", device(vendor, ":070102:"), True),
        ("the maker's unidirectional printer", device(vendor, ":070101:"), True),
        ("the maker's printer with a vendor interface first", device(vendor, ":ffff00:070102:"), True),
        ("the maker's printer seen again (change)", device(vendor, ":070102:", action="change"), True),
        ("the maker's printer unplugged", device(vendor, ":070102:", action="remove"), False),
        ("the maker's keyboard", device(vendor, ":030101:"), False),
        ("the maker's vendor-class device with 07 inside", device(vendor, ":ff0701:"), False),
        ("the maker's device of class 0a07", device(vendor, ":0a0700:"), False),
        ("the printer's interface, not the device", device(vendor, ":070102:", devtype="usb_interface"), False),
        ("the printer's usblp node", device(vendor, ":070102:", subsystem="usbmisc"), False),
        ("the maker's printer with a longer maker name", device(vendor, ":070102:", manufacturer="Quorvant Co., Ltd."), True),
        ("another maker's printer", device(other, ":070102:", manufacturer="EPSON"), False),
        ("another maker whose ID holds the maker's",
         device(vendor[:3] + "0" if vendor[3] != "0" else vendor[:3] + "1", ":070102:", manufacturer="Quorvantique"), False),
        ("another maker's printer without a vendor ID", device("0000", ":070102:", manufacturer="Generic"), False),
    ]
    failed = 0
    for name, dev, wanted in cases:
        got = "uaccess" in tags(rules, dev)
        if got != wanted:
            failed += 1
            print(f"FAIL {name}: {'tagged' if got else 'not tagged'}", file=sys.stderr)
    if failed:
        sys.exit(1)


main()
