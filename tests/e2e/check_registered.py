#!/usr/bin/env python3
"""Fails when an end-to-end test would never run: every test of every tests/e2e/test_*.py module
must be run by some ctest entry of the given build folders, by its own name, its class's or its
module's, and every module by some entry. ctest lists what it runs
(`ctest --show-only=json-v1`); the modules' source lists what they hold.

Usage: check_registered.py BUILD_DIR [BUILD_DIR...]"""

import ast
import glob
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def registered(build_dirs):
    """The names that the ctest entries hand to unittest: module, module.Class or
    module.Class.test."""
    names = set()
    for build in build_dirs:
        listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                                 capture_output=True, text=True, check=True).stdout
        for test in json.loads(listing).get("tests", []):
            command = test.get("command", [])
            for i, word in enumerate(command):
                if word == "-v" and i > 0 and command[i - 1] == "unittest":
                    names.update(command[i + 1:i + 2])
                elif word.endswith("run_skippable.py"):
                    names.update(command[i + 1:])
    return names


def held():
    """Every test that the modules define, each with the classes that run it (its own and those
    of the module that derive from it, for tests written in a mix-in), and every module. Read
    from the source rather than imported: some modules end at import where their stack is
    missing."""
    tests, modules = {}, set()
    for path in sorted(glob.glob(os.path.join(HERE, "test_*.py"))):
        module = os.path.splitext(os.path.basename(path))[0]
        modules.add(module)
        with open(path, encoding="utf-8") as file:
            tree = ast.parse(file.read(), path)
        classes = [node for node in tree.body if isinstance(node, ast.ClassDef)]
        bases = {node.name: {base.id for base in node.bases if isinstance(base, ast.Name)}
                 for node in classes}

        def derived(name):
            found = {name}
            for other, its_bases in bases.items():
                if name in its_bases:
                    found |= derived(other)
            return found

        for node in classes:
            runners = {f"{module}.{cls}" for cls in derived(node.name)}
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and item.name.startswith("test_"):
                    tests[f"{module}.{node.name}.{item.name}"] = runners
    return tests, modules


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    names = registered(sys.argv[1:])
    tests, modules = held()
    # A test is run by an entry of its own name, a running class's or its module's; a module
    # whose classes only inherit their tests is run by some entry of its own.
    def runs(name, test, runners):
        module = test.split(".")[0]
        return name in (test, module) or name in runners or any(
            name.startswith(runner + ".") and name.endswith("." + test.split(".")[-1])
            for runner in runners)

    missing = sorted(test for test, runners in tests.items()
                     if not any(runs(name, test, runners) for name in names))
    missing += sorted(m for m in modules
                      if not any(n == m or n.startswith(m + ".") for n in names))
    if missing:
        print("end-to-end tests that no ctest entry runs (add them to tests/e2e/CMakeLists.txt):",
              file=sys.stderr)
        for name in missing:
            print("  " + name, file=sys.stderr)
        return 1
    print(f"every one of {len(tests)} end-to-end tests has a ctest entry")
    return 0


if __name__ == "__main__":
    sys.exit(main())
