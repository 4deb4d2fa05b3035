"""Runs one test module (or the tests that the arguments name) and exits 77, which ctest reports
as skipped, when every test in it was skipped (a compositor stack that cannot start here); a
module with failures exits 1 as usual."""

import sys
import unittest

suite = unittest.defaultTestLoader.loadTestsFromNames(sys.argv[1:])
result = unittest.TextTestRunner(verbosity=2).run(suite)
if not result.wasSuccessful():
    sys.exit(1)
if result.skipped and len(result.skipped) >= result.testsRun:
    reasons = sorted({reason for _, reason in result.skipped})
    print("SKIPPED: " + "; ".join(reasons))
    sys.exit(77)
