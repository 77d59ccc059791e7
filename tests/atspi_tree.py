#!/usr/bin/python3
# atspi_tree.py: prints the accessibility tree of the running "Kelvanto"
# application as a screen reader reads it over AT-SPI: role, name, and
# description of every element. Run inside the same D-Bus session.
import sys
import time

import pyatspi


def dump(node, depth=0):
    name = node.name or ""
    desc = node.description or ""
    line = "  " * depth + "[%s] %r" % (node.getRoleName(), name)
    if desc:
        line += " — %s" % desc
    print(line)
    for i in range(node.childCount):
        dump(node.getChildAtIndex(i), depth + 1)


for _ in range(100):
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [a for a in desktop if a is not None and a.name.startswith("kelvanto")]
    if apps and apps[0].childCount:
        dump(apps[0])
        sys.exit(0)
    time.sleep(0.1)
print("no Kelvanto application on the accessibility bus", file=sys.stderr)
sys.exit(1)
