#!/usr/bin/env python3
"""scripts/bench-summary on the outputs of a run made by hand: its exit status says whether every goal
of its table is measured and met, and the idle game's goal holds only on the cores it is set for."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SUMMARY = os.path.join(REPO, "scripts", "bench-summary")

# Figures that meet every goal, in milliseconds.
TIMES = {
    "BM_MovementFrame/1000": 3.0, "BM_MovementFrame/10000": 40.0, "BM_MovementFrame/4000": 12.0,
    "BM_LoadLevelOverLevel/1000": 10.0, "BM_LoadLevelOverLevel/8000": 80.0, "BM_LoadLevelOverLevel/32000": 330.0,
    "BM_MeshLoadLoose": 1.0, "BM_MeshFreadCopy": 1.0, "BM_SkinKernel": 0.1, "BM_IrrlichtSkin": 1.0,
    "BM_LoadScene": 10.0, "BM_ReadSceneBytes": 1.0,
}
INSTRUCTIONS = ("instructions: BM_MovementFrame/1000 24000 per character\n"
                "instructions: BM_MovementFrame/10000 24500 per character\n"
                "instructions: BM_LoadLevelOverLevel/1000 38000 per object\n"
                "instructions: BM_LoadLevelOverLevel/8000 39000 per object\n"
                "instructions: BM_LoadLevelOverLevel/32000 39500 per object\n")


def idle(percent, cores=" on 3 cores (0,1,2)", fps=" at 60.0 fps"):
    return (f"idle: {percent}% of a core in the game's own threads{fps} (8 threads, llvmpipe left out)"
            f"{cores}\n")


class BenchSummary(unittest.TestCase):
    def run_summary(self, changes):
        """Exit status and output of the summary over the met run with changes (file: text, None: gone)."""
        folder = tempfile.mkdtemp(prefix="qv-bench-summary-")
        self.addCleanup(shutil.rmtree, folder)
        files = {
            "bench.json": json.dumps({"benchmarks": [
                {"name": n, "run_name": n, "run_type": "iteration", "real_time": t, "time_unit": "ms"}
                for n, t in TIMES.items()]}),
            "instructions.txt": INSTRUCTIONS,
            "walk.txt": "walk: 0.10 MB resident growth after the warm-up\n",
            "idle.txt": idle("9.00"),
        }
        files.update(changes)
        for name, text in files.items():
            if text is not None:
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text)
        done = subprocess.run([sys.executable, SUMMARY, folder], capture_output=True, text=True)
        return done.returncode, done.stdout

    def row(self, out, start):
        return next((line for line in out.splitlines() if line.startswith(start)), "")

    def test_exit_status_says_whether_every_goal_is_met(self):
        cases = [
            ("every goal met", {}, 0, "goals: 11 of 11 met, 0 not met, 0 not measured"),
            ("the idle game over its goal", {"idle.txt": idle("19.00")}, 1, "goals: 10 of 11 met, 1 not met"),
            ("the walk over its goal", {"walk.txt": "walk: 0.90 MB resident growth\n"}, 1,
             "goals: 10 of 11 met, 1 not met"),
            ("no walk measured", {"walk.txt": None}, 1, "goals: 10 of 11 met, 0 not met, 1 not measured"),
            ("a benchmark program that did not run", {"bench.json": json.dumps({"benchmarks": []})}, 1,
             "goals: 5 of 11 met, 0 not met, 6 not measured"),
        ]
        for what, changes, status, count in cases:
            with self.subTest(what):
                code, out = self.run_summary(changes)
                self.assertEqual(code, status, out)
                self.assertIn(count, out)
                self.assertEqual("NOT MET" in out, "1 not met" in count, out)

    def test_the_idle_goal_holds_on_three_cores_at_60_frames_a_second(self):
        # A run on other cores, or one that did not hold 60 fps, measured another game than the one
        # the goal is for: its figure follows in a row without a goal.
        slow = " at 26.9 fps"
        eight = " on 8 cores (0,1,2,3,4,5,6,7)"
        cases = [
            ("on 3 cores at 60 fps", idle("6.66"), "met", None),
            ("on 8 cores", idle("6.66", eight), "-", "idle sample game on 8 cores"),
            ("on cores not said", idle("6.66", ""), "-", "idle sample game on cores not said"),
            ("at 58 fps", idle("6.66", fps=" at 58.0 fps"), "met", None),
            ("at 57.9 fps", idle("6.66", fps=" at 57.9 fps"), "-", "idle sample game at 57.9 fps"),
            ("at 26.9 fps", idle("6.66", fps=slow), "-", "idle sample game at 26.9 fps"),
            ("said below 58 by bench-idle",
             idle("6.66", fps=slow).rstrip("\n") + ": below 58 fps, not a measurement of the idle goal\n",
             "-", "idle sample game at 26.9 fps"),
            ("at a rate not said", idle("6.66", fps=""), "-", "idle sample game at a frame rate not said"),
            ("at 26.9 fps on 8 cores", idle("6.66", eight, slow), "-",
             "idle sample game at 26.9 fps (below 58) on 8 cores"),
        ]
        for what, text, goal_status, other in cases:
            with self.subTest(what):
                code, out = self.run_summary({"idle.txt": text})
                self.assertEqual(code, 0 if other is None else 1, out)
                goal = self.row(out, "idle sample game on 3 cores")
                self.assertTrue(goal.endswith(goal_status), out)
                slow_run = "fps" in other if other is not None else False
                self.assertEqual("is not a measurement of it" in out, slow_run or "rate not said" in what, out)
                if other is not None:
                    self.assertIn("not measured", goal)
                    self.assertIn("goals: 10 of 11 met, 0 not met, 1 not measured", out)
                    self.assertIn("6.66% of a core", self.row(out, other), out)

if __name__ == "__main__":
    unittest.main()
