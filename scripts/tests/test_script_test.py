#!/usr/bin/env python3
"""Runs scripts/test in a scratch root of its own, with cmake, ctest and the
package and build steps replaced by stand-ins that only write down how they
were called, and checks which targets each pass and the background build
ask for and what the suite's environment holds. The stand-in configure step
writes the target lists a real configure would; the scratch root is removed
afterwards.

    python3 scripts/tests/test_script_test.py [-v] [-k NAME]
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "test")

# Writes each call as one line: the tool, the build folder or "-", the
# arguments. A configure (-S ... -B <folder>) makes the folder and the lists
# the real project writes there; "--target help" names one fuzz target.
FAKE_CMAKE = r"""#!/usr/bin/env bash
log="$FAKE_LOG"
if [ "$1" = "-S" ]; then
  build="$4"
  mkdir -p "$build/fuzz"
  printf 'container container_tests\nmoviekit moviekit_pixel_tests\nmoviekit moviekit_tests\nother other_tests\n' \
    >"$build/test-targets.txt"
  printf 'clips_tsan_tests\n' >"$build/tsan-targets.txt"
  printf '#!/bin/sh\nexit 0\n' >"$build/fuzz/clip_fuzz"
  chmod +x "$build/fuzz/clip_fuzz"
  echo "configure $build" >>"$log"
  exit 0
fi
if [ "$1" = "--build" ] && [ "${3:-}" = "--target" ] && [ "${4:-}" = "help" ]; then
  echo "clip_fuzz: phony"
  exit 0
fi
echo "build $*" >>"$log"
"""

FAKE_CTEST = r"""#!/usr/bin/env bash
echo "ctest OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-unset} $*" >>"$FAKE_LOG"
"""


def write_tool(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class ScriptTest(unittest.TestCase):
    def run_script(self, *args, ci=True, env_extra=None):
        scratch = tempfile.mkdtemp(prefix="halvista-script-test-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        root = os.path.join(scratch, "root")
        os.makedirs(os.path.join(root, "scripts"))
        os.makedirs(os.path.join(root, "fuzz", "corpus", "clip"))
        with open(os.path.join(root, "fuzz", "corpus", "clip", "one"), "w") as f:
            f.write("x")
        shutil.copy(SCRIPT, os.path.join(root, "scripts", "test"))
        write_tool(os.path.join(root, "scripts", "setup-deps"), "#!/bin/sh\nexit 0\n")
        write_tool(os.path.join(root, "scripts", "build"), "#!/bin/sh\necho \"build-script $HALVISTA_BUILD_DIR\" >>\"$FAKE_LOG\"\n")
        tools = os.path.join(scratch, "tools")
        os.makedirs(tools)
        write_tool(os.path.join(tools, "cmake"), FAKE_CMAKE)
        write_tool(os.path.join(tools, "ctest"), FAKE_CTEST)
        tmp = os.path.join(scratch, "tmp")
        os.makedirs(tmp)
        log = os.path.join(scratch, "calls.log")
        env = dict(os.environ)
        env.pop("OMP_WAIT_POLICY", None)
        env.update({"PATH": tools + os.pathsep + env["PATH"], "FAKE_LOG": log, "TMPDIR": tmp})
        env["CI"] = "true" if ci else ""
        env.update(env_extra or {})
        done = subprocess.run(["bash", os.path.join(root, "scripts", "test"), *args], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(os.listdir(tmp), [], "the run left files in its temporary folder")
        with open(log) as f:
            return root, [line.split() for line in f.read().splitlines()]

    @staticmethod
    def builds_of(calls, tree):
        return [c[c.index("--target") + 1:] for c in calls if c[0] == "build" and c[2] == tree]

    def test_the_background_build_makes_the_ci_part_of_the_address_tree(self):
        root, calls = self.run_script()
        asan = self.builds_of(calls, os.path.join(root, "build-asan"))
        self.assertGreaterEqual(len(asan), 2, calls)
        # The first build of the tree is the background one: it is started
        # before the passes, which wait for it.
        first = asan[0]
        for target in ("container_tests", "moviekit_tests", "clip_fuzz", "sanitizer_faults_tests"):
            self.assertIn(target, first)
        self.assertNotIn("moviekit_pixel_tests", first)
        self.assertNotIn("other_tests", first)
        tsan = self.builds_of(calls, os.path.join(root, "build-tsan"))
        self.assertEqual(tsan[0], ["clips_tsan_tests"])

    def test_outside_ci_the_background_build_makes_only_the_fuzz_targets_there(self):
        root, calls = self.run_script(ci=False)
        asan = self.builds_of(calls, os.path.join(root, "build-asan"))
        self.assertEqual(asan[0], ["clip_fuzz"])

    def test_every_suite_run_has_openmp_teams_sleep_unless_the_caller_chose(self):
        _, calls = self.run_script()
        runs = [c for c in calls if c[0] == "ctest"]
        self.assertEqual(len(runs), 3, calls)  # the suite, ThreadSanitizer, AddressSanitizer
        self.assertTrue(all(c[1] == "OMP_WAIT_POLICY=passive" for c in runs), runs)
        _, calls = self.run_script("--tsan", env_extra={"OMP_WAIT_POLICY": "active"})
        self.assertEqual([c[1] for c in calls if c[0] == "ctest"], ["OMP_WAIT_POLICY=active"])


if __name__ == "__main__":
    unittest.main(verbosity=2 if "-v" in sys.argv else 1, argv=[a for a in sys.argv if a != "-v"])
