#!/usr/bin/env python3
"""Cases of the include rules of layering.py, run against a small tree written for each case."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import layering  # noqa: E402

# (including file, included header, refused?)
CASES = [
    ("app/common/A.cpp", "app/common/B.h", False),
    ("app/common/A.cpp", "app/payments/B.h", True),
    ("app/payments/A.cpp", "app/common/B.h", False),
    ("app/payments/A.cpp", "app/profile/B.h", True),
    ("app/payments/fuzz/F.cpp", "app/payments/B.h", False),
    ("app/rooms/A.h", "app/payments/B.h", False),
    ("app/rooms/A.h", "app/home/B.h", True),
    ("app/profile/A.cpp", "app/rooms/B.h", False),
    ("app/profile/A.cpp", "app/shell/B.h", True),
    ("app/home/A.cpp", "app/profile/B.h", False),
    ("app/home/A.cpp", "app/shell/B.h", True),
    ("app/shell/A.cpp", "app/home/B.h", False),
    ("app/tests/T.cpp", "app/shell/B.h", False),
    ("app/extra/A.cpp", "app/common/B.h", True),
    ("app/home/A.cpp", "live/room/B.h", False),
    ("live/room/A.cpp", "app/common/B.h", True),
    # Between the client layers: foundation, ui, live, app.
    ("foundation/session/A.cpp", "ui/popups/B.h", True),
    ("foundation/session/A.cpp", "live/room/OVRoomModel.h", True),
    ("foundation/tests/T.cpp", "ui/tests/B.h", True),
    ("ui/popups/A.h", "foundation/records/B.h", False),
    ("ui/popups/A.h", "live/room/B.h", True),
    ("live/board/A.cpp", "ui/popups/B.h", False),
    # Inside live: board, tools, room, roles.
    ("live/board/A.cpp", "live/board/B.h", False),
    ("live/board/A.cpp", "live/tools/B.h", True),
    ("live/board/A.h", "live/room/B.h", True),
    ("live/tools/A.cpp", "live/board/B.h", False),
    ("live/tools/A.cpp", "live/room/B.h", True),
    ("live/room/A.cpp", "live/tools/B.h", False),
    ("live/room/A.cpp", "live/roles/B.h", True),
    ("live/roles/A.cpp", "live/room/B.h", False),
    ("live/tests/T.cpp", "live/roles/B.h", False),
    ("live/fuzz/F.cpp", "live/room/B.h", False),
    ("live/extra/A.cpp", "live/board/B.h", True),
]


class LayeringTest(unittest.TestCase):
    def test_rules(self):
        for source, target, refused in CASES:
            with self.subTest(source=source, target=target), tempfile.TemporaryDirectory() as root:
                file = pathlib.Path(root, source)
                file.parent.mkdir(parents=True)
                file.write_text(f'#include "{target}"\n')
                broken = layering.check(pathlib.Path(root))
                self.assertEqual(bool(broken), refused, broken)
                if refused:
                    self.assertTrue(broken[0].startswith(f"{source}:1: "), broken)


if __name__ == "__main__":
    unittest.main()
