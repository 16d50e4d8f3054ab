#!/usr/bin/env python3
"""Checks that every #include "..." of the project follows the layer rules.

Layers, each using only those before it: platform; media/rtc; sdk and media; foundation; ui; live; app.
- platform includes nothing of the project but itself;
- media/rtc includes only platform and itself;
- sdk and media include nothing of foundation, ui, live or app;
- foundation includes nothing of ui, live or app;
- ui includes nothing of live or app;
- live includes nothing of app;
- library code never includes testing/.
Inside live/, each folder uses only those before it: board (the board bridge, the page messages and
the snapshot replay); tools (the classroom tools and the member records); room (the room's views and
controllers, entering a class); roles (the role controllers).
Inside app/, each module uses only those before it: common (what every screen stands on); payments;
rooms; profile; home; shell (the delegate, the tab bar and the account entry, which compose the
rest).
A folder may include itself; the tests of live/ and app/ (live/tests/, live/fuzz/, app/tests/) may
include all of their layer, and every folder under live/ and app/ with code is in its order.
A layer's tests (<layer>/tests/) follow the layer's rules and may include testing/; the platform's
and rtc's tests only its support part (fixtures, HTTP server, test CA, test media), which needs no
layer above.
Prints each broken rule as file:line and exits 1; usage: layering.py [repository root]
The rules' cases: layering_test.py (ctest layering_rules).
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SUPPORT = {"testing/Fixtures.h", "testing/MediaClips.h", "testing/loopback/HttpServer.h",
           "testing/loopback/TestCertificates.h"}
# The folders of live/ and the modules of app/, each using only those before it; the tests of the
# layer (and its fuzz targets) may use all of it.
ORDERS = {
    "live": (("board", "tools", "room", "roles"), ("tests", "fuzz")),
    "app": (("common", "payments", "rooms", "profile", "home", "shell"), ("tests",)),
}
ALL = ("platform/", "media/", "sdk/", "foundation/", "ui/", "live/", "app/", "testing/", "tools/", "bench/", "fuzz/")


def layer_of(path):
    """The rule set a file falls under, or None for files the rules do not cover."""
    for prefix in ("media/rtc/", "platform/", "sdk/", "media/", "foundation/", "ui/", "live/", "app/"):
        if path.startswith(prefix):
            return prefix
    return None


def allowed(layer, target, is_test):
    """Why including target from layer is refused, or None when it is allowed."""
    if target.startswith("testing/"):
        if not is_test:
            return "library code includes nothing of testing/"
        if layer in ("platform/", "media/rtc/") and target not in SUPPORT:
            return "the platform's and rtc's tests include only the test support, not the loopback services"
        return None
    if not target.startswith(ALL):
        return None  # a header beside the file or of a library: not a layer
    if layer == "platform/":
        return None if target.startswith("platform/") else "platform includes nothing of the layers above it"
    if layer == "media/rtc/":
        ok = target.startswith(("platform/", "media/rtc/"))
        return None if ok else "media/rtc includes only platform/ and itself"
    if target.startswith(("tools/", "bench/", "fuzz/")):
        return "library code includes no executable, benchmark or fuzz target"
    if layer in ("sdk/", "media/"):
        ok = target.startswith(("platform/", "media/", "sdk/"))
        return None if ok else "sdk and media include nothing of foundation, ui, live or app"
    if layer == "foundation/" and target.startswith(("ui/", "live/", "app/")):
        return "foundation includes nothing of ui, live or app"
    if layer == "ui/" and target.startswith(("live/", "app/")):
        return "ui includes nothing of live or app"
    if layer == "live/" and target.startswith("app/"):
        return "live includes nothing of app"
    return None


def folder_of(path):
    """The folder of a path under live/ or app/ ("board", "home", …; "tests" for the tests)."""
    parts = path.split("/")
    return parts[1] if len(parts) > 2 else None


def allowed_inside(source, target):
    """Why source (a file under live/ or app/) may not include target of its own layer, or None."""
    layer = source.split("/")[0]
    order, open_to_all = ORDERS[layer]
    folder = folder_of(source)
    if folder in open_to_all:
        return None
    if folder not in order:
        return f"{layer}/{folder}/ is not in the order of {layer}/ ({' → '.join(order)})"
    if not target.startswith(layer + "/"):
        return None
    used = folder_of(target)
    if used not in order or order.index(used) > order.index(folder):
        return (f"{layer}/{folder} includes of {layer} only "
                f"{' → '.join(order[:order.index(folder) + 1])}")
    return None


def check(root):
    broken = []
    for file in sorted(root.rglob("*")):
        if file.suffix not in (".h", ".hpp", ".cpp", ".cc", ".c") or not file.is_file():
            continue
        rel = file.relative_to(root).as_posix()
        if rel.startswith("build/"):
            continue
        layer = layer_of(rel)
        if layer is None:
            continue
        is_test = "/tests/" in rel or "/fuzz/" in rel
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if match:
                why = allowed(layer, match.group(1), is_test)
                if why is None and layer in ("live/", "app/"):
                    why = allowed_inside(rel, match.group(1))
                if why:
                    broken.append(f"{rel}:{number}: includes \"{match.group(1)}\": {why}")
    return broken


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    broken = check(root)
    for line in broken:
        print(line)
    if broken:
        print(f"{len(broken)} include(s) break the layer rules (see testing/checks/layering.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
