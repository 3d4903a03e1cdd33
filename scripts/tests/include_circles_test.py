#!/usr/bin/env python3
"""Runs scripts/include-circles over small trees of its own: each case is a
layers file or two and a few sources, made in a temporary git work tree
(removed afterwards), and says which exit status and which line of the
report it must give.

    python3 scripts/tests/include_circles_test.py [-v] [-k NAME]
"""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "include-circles")

TREE_LAYERS = """\
platform: platform
foundation: app/foundation
outside: outside
libs: libs
include app/LAYERS
"""

APP_LAYERS = """\
foundation: app/foundation
kit: app/kit
shell: app/shell
"""


def inc(*headers):
    return "".join(f'#include "{h}"\n' for h in headers)


# A tree every layer of which includes only the layers below it.
SOUND = {
    "LAYERS": TREE_LAYERS,
    "app/LAYERS": APP_LAYERS,
    "platform/text/Text.h": "",
    "app/foundation/Str.h": inc("platform/text/Text.h"),
    "outside/dec/DecApi.h": inc("platform/text/Text.h"),
    "libs/box/Box.h": inc("app/foundation/Str.h", "outside/dec/DecApi.h"),
    "libs/filt/Filter.cpp": inc("libs/box/Box.h"),
    "app/kit/Records.h": inc("libs/box/Box.h"),
    "app/shell/Main.cpp": inc("app/kit/Records.h", "libs/filt/Filter.cpp"),
}


def tree(changes):
    """The sound tree with files changed, added or (None) removed."""
    files = dict(SOUND)
    for path, text in changes.items():
        if text is None:
            files.pop(path, None)
        else:
            files[path] = text
    return files


# (name, files, exit status, a line the report must hold)
CASES = [
    ("sound_tree_passes", SOUND, 0,
     "0 upward includes and 0 allowed; 0 allow lines unused"),
    ("library_including_the_kit_runs_up", tree({"libs/filt/Filter.cpp": inc("app/kit/Records.h")}), 1,
     "upward include: libs/filt/Filter.cpp (libs) -> app/kit/Records.h (kit)"),
    ("stand_in_including_a_library_runs_up", tree({"outside/dec/Dec.cpp": inc("libs/box/Box.h")}), 1,
     "upward include: outside/dec/Dec.cpp (outside) -> libs/box/Box.h (libs)"),
    ("foundation_including_a_stand_in_runs_up", tree({"app/foundation/Str.h": inc("outside/dec/DecApi.h")}), 1,
     "upward include: app/foundation/Str.h (foundation) -> outside/dec/DecApi.h (outside)"),
    ("platform_including_the_foundation_runs_up",
     tree({"platform/text/Text.cpp": inc("app/foundation/Str.h")}), 1,
     "upward include: platform/text/Text.cpp (platform) -> app/foundation/Str.h (foundation)"),
    ("relative_include_runs_up_as_well", tree({"libs/filt/Filter.cpp": inc("../../app/kit/Records.h")}), 1,
     "upward include: libs/filt/Filter.cpp (libs) -> app/kit/Records.h (kit)"),
    ("room_of_the_included_file_runs_up", tree({"app/kit/Kit.cpp": inc("app/shell/Main.cpp")}), 1,
     "upward include: app/kit/Kit.cpp (kit) -> app/shell/Main.cpp (shell)"),
    ("test_may_include_any_layer", tree({"libs/box/tests/BoxTest.cpp": inc("app/shell/Main.cpp")}), 0,
     "0 upward includes"),
    ("allowed_header_passes",
     tree({"LAYERS": TREE_LAYERS + "allow libs/filt -> app/kit/Records.h\n",
          "libs/filt/Filter.cpp": inc("app/kit/Records.h")}), 0,
     "0 upward includes and 1 allowed; 0 allow lines unused"),
    ("allowed_header_is_allowed_to_its_folder_only",
     tree({"LAYERS": TREE_LAYERS + "allow libs/filt -> app/kit/Records.h\n",
          "libs/filt/Filter.cpp": inc("app/kit/Records.h"),
          "libs/box/Box.cpp": inc("app/kit/Records.h")}), 1,
     "upward include: libs/box/Box.cpp (libs) -> app/kit/Records.h (kit)"),
    ("allowed_header_allows_no_other_header",
     tree({"LAYERS": TREE_LAYERS + "allow libs/filt -> app/kit/Records.h\n",
          "app/kit/Other.h": "",
          "libs/filt/Filter.cpp": inc("app/kit/Records.h", "app/kit/Other.h")}), 1,
     "upward include: libs/filt/Filter.cpp (libs) -> app/kit/Other.h (kit)"),
    ("allow_line_no_include_uses_fails",
     tree({"LAYERS": TREE_LAYERS + "allow libs/filt -> app/kit/Records.h\n"}), 1,
     "allowed include no file makes: libs/filt -> app/kit/Records.h (remove its allow line)"),
    ("circle_across_rooms_fails",
     tree({"app/kit/Records.h": inc("app/shell/Main.h"), "app/shell/Main.h": inc("app/kit/Records.h")}), 1,
     "circle across kit, shell (2 files):"),
    ("rooms_in_a_circle_through_an_allowed_header_fail_as_files",
     tree({"LAYERS": TREE_LAYERS + "allow libs/filt -> app/kit/Records.h\n",
          "app/kit/Records.h": inc("libs/filt/Filter.h"), "libs/filt/Filter.h": inc("app/kit/Records.h")}), 1,
     "circle across kit, libs (2 files):"),
    ("room_named_again_keeps_its_place_below",
     tree({"outside/dec/Dec.cpp": inc("app/foundation/Str.h")}), 0,
     "0 upward includes"),
    ("room_named_again_with_other_folders_is_malformed",
     tree({"app/LAYERS": "foundation: app/foundation app/base\nkit: app/kit\nshell: app/shell\n"}), 2,
     "app/LAYERS:1: foundation holds app/foundation where it was placed first"),
    ("room_named_again_above_a_new_room_is_malformed",
     tree({"app/LAYERS": "kit: app/kit\nfoundation: app/foundation\nshell: app/shell\n"}), 2,
     "app/LAYERS:2: foundation comes after kit here but below it where it was placed first"),
    ("line_of_no_known_form_is_malformed", tree({"LAYERS": TREE_LAYERS + "libs/filt may use app/kit\n"}), 2,
     "LAYERS:6: neither a layer, an include nor an allow line: libs/filt may use app/kit"),
    ("missing_included_file_is_malformed", tree({"app/LAYERS": None}), 2,
     "cannot read app/LAYERS"),
    ("file_including_itself_is_malformed", tree({"LAYERS": TREE_LAYERS + "include LAYERS\n"}), 2,
     "LAYERS includes itself"),
]


def run_case(files):
    with tempfile.TemporaryDirectory(prefix="include-circles-test.") as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        subprocess.run(["git", "init", "-q", root], check=True)
        subprocess.run(["git", "-C", root, "add", "-A"], check=True)
        done = subprocess.run([sys.executable, SCRIPT], cwd=root, capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class IncludeCirclesTest(unittest.TestCase):
    pass


def make_test(files, status, line):
    def test(self):
        got, report = run_case(files)
        self.assertEqual(got, status, report)
        self.assertIn(line, report)
    return test


for name, files, status, line in CASES:
    setattr(IncludeCirclesTest, f"test_{name}", make_test(files, status, line))


if __name__ == "__main__":
    unittest.main()
