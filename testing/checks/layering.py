#!/usr/bin/env python3
"""Checks that every #include "..." of the project follows the layer rules.

Layers, each using only those before it: platform; media/rtc; sdk and media; foundation, ui, live, app.
- platform includes nothing of the project but itself;
- media/rtc includes only platform and itself;
- sdk and media include nothing of foundation, ui, live or app;
- foundation and ui include nothing of app, and of live only the two plain records;
- live includes nothing of app;
- library code never includes testing/.
Inside app/, each module uses only those before it: common (what every screen stands on); payments;
rooms; profile; home; shell (the delegate, the tab bar and the account entry, which compose the
rest). A module may include itself; the app's tests (app/tests/) may include all of app, and every
folder under app/ with code is in the order.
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
LIVE_RECORDS = {"live/room/OVRoomModel.h", "live/room/OVUserExtendsModel.h"}
APP_ORDER = ("common", "payments", "rooms", "profile", "home", "shell")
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
    if layer in ("foundation/", "ui/"):
        if target.startswith("app/"):
            return "foundation and ui include nothing of app"
        if target.startswith("live/") and target not in LIVE_RECORDS:
            return "foundation and ui include of live only " + " and ".join(sorted(LIVE_RECORDS))
        return None
    if layer == "live/" and target.startswith("app/"):
        return "live includes nothing of app"
    return None


def app_module(path):
    """The app module of a path under app/ ("common", "home", …; "tests" for the app's tests)."""
    parts = path.split("/")
    return parts[1] if len(parts) > 2 else None


def allowed_in_app(source, target):
    """Why source (a file under app/) may not include target, or None when it may."""
    module = app_module(source)
    if module == "tests":
        return None
    if module not in APP_ORDER:
        return f"app/{module}/ is not in the app's module order ({' → '.join(APP_ORDER)})"
    if not target.startswith("app/"):
        return None
    used = app_module(target)
    if used not in APP_ORDER or APP_ORDER.index(used) > APP_ORDER.index(module):
        return (f"app/{module} includes of app only "
                f"{' → '.join(APP_ORDER[:APP_ORDER.index(module) + 1])}")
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
                if why is None and layer == "app/":
                    why = allowed_in_app(rel, match.group(1))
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
