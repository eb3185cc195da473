#!/usr/bin/env python3
"""scripts/check-floors run on a copy of the tree (src/, the docs' hooks table, the script) with one
fault seeded into it at a time, and on small engine libraries compiled from seeded sources: each
breach is reported, and a hook is excused only where the table says a higher floor fills it."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Sources compiled into a seeded library. The calls are declared by hand, with the engine's
# signatures, so that no include reaches up and only the link pass can see them.
EVENT_ACTION_DEF = """
struct EventRecord;
bool RegisterEventAction(int type, void (*handler)(EventRecord*)) { return type > 0 && handler; }
"""
EVENT_ACTION_CALL = """
struct EventRecord;
bool RegisterEventAction(int type, void (*handler)(EventRecord*));
void SeedCoreStart() { RegisterEventAction(1, nullptr); }
"""
FRAME_FUNCTION_DEF = "void (*FrameFunction)() = nullptr;\n"
FRAME_FUNCTION_CALL = "extern void (*FrameFunction)();\nvoid SeedCoreFrame() { if (FrameFunction) FrameFunction(); }\n"
RENDER_PLATFORM_DEF = "struct SeedTable { void (*swap)(); };\nSeedTable RenderPlatform = {nullptr};\n"
RENDER_PLATFORM_CALL = ("struct SeedTable { void (*swap)(); };\nextern SeedTable RenderPlatform;\n"
                        "void SeedRenderSwap() { if (RenderPlatform.swap) RenderPlatform.swap(); }\n")


class Tree:
    """A scratch copy of what the check reads, with seeds written into it."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="qv-floors-")
        shutil.copytree(os.path.join(REPO, "src"), os.path.join(self.root, "src"))
        os.makedirs(os.path.join(self.root, "docs"))
        shutil.copy(os.path.join(REPO, "docs", "ARCHITECTURE.md"), os.path.join(self.root, "docs"))
        os.makedirs(os.path.join(self.root, "scripts"))
        shutil.copy(os.path.join(REPO, "scripts", "check-floors"), os.path.join(self.root, "scripts"))

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def library(self, tree, sources):
        """Writes each seed source under src/ and builds build/<tree>/libquorvane_engine.a of them."""
        objects = []
        for rel, text in sources.items():
            self.write(rel, text)
            obj = os.path.join(self.root, "obj", os.path.basename(rel) + ".o")
            os.makedirs(os.path.dirname(obj), exist_ok=True)
            subprocess.run(["c++", "-std=c++20", "-c", os.path.join(self.root, rel), "-o", obj], check=True)
            objects.append(obj)
        library = os.path.join(self.root, "build", tree, "libquorvane_engine.a")
        os.makedirs(os.path.dirname(library), exist_ok=True)
        subprocess.run(["ar", "rcs", library, *objects], check=True)

    def check(self, *args):
        run = subprocess.run([sys.executable, os.path.join(self.root, "scripts", "check-floors"), *args],
                             capture_output=True, text=True)
        return run.returncode, run.stdout, run.stderr


class CheckFloors(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()

    def tearDown(self):
        self.tree.close()

    def assertReports(self, out, *fragments):
        for fragment in fragments:
            self.assertTrue(any(fragment in line for line in out.splitlines()),
                            f"no line holds {fragment!r}:\n{out}")

    def test_seeded_sources_are_reported_and_members_and_array_pointers_are_no_hooks(self):
        cases = [
            ("src/core/seedinclude.h", '#pragma once\n#include "objects/actiontable.h"\n',
             ["src/core/seedinclude.h:2: core (floor 1) includes objects/actiontable.h (floor 4)"]),
            # An Add… function that keeps a function the floor above hands it is a hook the table
            # must name; a member function or an array pointer is not.
            ("src/core/seedhook.h",
             "#pragma once\nvoid AddSeedHandler(void (*handler)(int));\n"
             "class SeedList {\n public:\n    void AddItem(void (*item)(int));\n};\n"
             "void SetSeedRows(char (*rows)[256]);\n",
             ["src/core/seedhook.h: hook AddSeedHandler is not in the hooks table"]),
        ]
        for rel, text, expected in cases:
            with self.subTest(rel):
                self.tree.write(rel, text)
                try:
                    rc, out, _ = self.tree.check("--no-link")
                finally:
                    os.remove(os.path.join(self.tree.root, rel))
                self.assertEqual(rc, 1, out)
                self.assertReports(out, *expected)
                self.assertEqual(len(out.splitlines()), len(expected), out)
        rc, out, _ = self.tree.check("--no-link")
        self.assertEqual((rc, out), (0, ""))

    def test_links_up_a_floor_are_excused_only_for_hooks_the_table_has_filled_from_above(self):
        self.tree.library("dev", {
            # RegisterEventAction is a row of the table, but it is objects' own hook: core may not call it.
            "src/objects/seedactiondef.cpp": EVENT_ACTION_DEF,
            "src/core/seedactioncall.cpp": EVENT_ACTION_CALL,
            # FrameFunction is core's, filled later from above: a definition above is excused.
            "src/game/seedframedef.cpp": FRAME_FUNCTION_DEF,
            "src/core/seedframecall.cpp": FRAME_FUNCTION_CALL,
            # RenderPlatform is render's seam, answered on its own floor: a definition above is not.
            "src/game/seedrenderdef.cpp": RENDER_PLATFORM_DEF,
            "src/render/seedrendercall.cpp": RENDER_PLATFORM_CALL,
        })
        rc, out, _ = self.tree.check()
        self.assertEqual(rc, 1, out)
        self.assertReports(out, "src/core/seedactioncall.cpp: core (floor 1) uses RegisterEventAction(",
                           "src/render/seedrendercall.cpp: render (floor 2) uses RenderPlatform, defined by "
                           "src/game/seedrenderdef.cpp")
        self.assertNotIn("FrameFunction", out)
        self.assertEqual(len(out.splitlines()), 2, out)

    def test_the_link_pass_reads_whichever_tree_was_built_dev_first(self):
        rc, out, err = self.tree.check()
        self.assertEqual((rc, out), (0, ""), err)
        self.assertIn("the link pass is left out", err)

        seeds = {"src/objects/seedactiondef.cpp": EVENT_ACTION_DEF, "src/core/seedactioncall.cpp": EVENT_ACTION_CALL}
        self.tree.library("release", seeds)
        rc, out, err = self.tree.check()
        self.assertEqual(rc, 1, out + err)
        self.assertReports(out, "core (floor 1) uses RegisterEventAction(")
        self.assertNotIn("left out", err)

        self.tree.library("dev", {"src/objects/seedactiondef.cpp": EVENT_ACTION_DEF})
        rc, out, err = self.tree.check()
        self.assertEqual((rc, out), (0, ""), err)

        rc, out, _ = self.tree.check("--library", os.path.join(self.tree.root, "build", "none.a"))
        self.assertEqual(rc, 1)
        self.assertReports(out, "none.a: no engine library to read")


if __name__ == "__main__":
    unittest.main()
