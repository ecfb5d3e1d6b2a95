#!/usr/bin/python3
"""Runs Windows checks for CTest: run.py [--arch x86|x64] NAME..., each NAME
a unittest name (module, module.Class or module.Class.test). Exit status 0
when they passed, 1 when one failed, 77 (the tests' SKIP_RETURN_CODE) when
every one was skipped, the reasons printed."""

import argparse
import os
import sys
import unittest


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--arch", choices=("x86", "x64"))
    parser.add_argument("names", nargs="+")
    options = parser.parse_args(argv)
    if options.arch:
        os.environ["ROOMGAUGE_ARCH"] = options.arch
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    suite = unittest.defaultTestLoader.loadTestsFromNames(options.names)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun and len(result.skipped) == result.testsRun:
        for _, reason in result.skipped:
            print(f"SKIPPED: {reason}")
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
