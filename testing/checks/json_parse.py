#!/usr/bin/env python3
"""Checks that JSON text is parsed only through the bounded parser.

`platform::parseJson` / `parseJsonDocument` cap nesting and size and never throw; nlohmann's own
entry points (`Json::parse`, `sax_parse`, the binary formats, the `_json` literal, `operator>>`)
have no depth cap, and a reply nested a hundred thousand levels deep kills the process. They may
appear only in platform/json (which wraps them), in tests and in fuzz targets.
Prints each use elsewhere as file:line and exits 1; usage: json_parse.py [repository root]
"""
import pathlib
import re
import sys

RAW = re.compile(
    r"\b(?:Json|json|ordered_json|basic_json\s*<[^>]*>)\s*::\s*"
    r"(?:parse|sax_parse|from_cbor|from_msgpack|from_ubjson|from_bson|from_bjdata)\s*\("
    r'|"\s*_json\b'
    r"|>>\s*(?:json|Json)\b"
)
ALLOWED = re.compile(r"^(?:platform/json/|fuzz/|(?:.*/)?tests/)")
SKIPPED = ("build/", ".git/")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    broken = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        if rel.startswith(SKIPPED) or ALLOWED.match(rel):
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            if line.lstrip().startswith("//"):
                continue
            if RAW.search(line):
                broken.append(f"{rel}:{number}: JSON parsed without the depth cap; use platform::parseJson")
    for line in broken:
        print(line)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
