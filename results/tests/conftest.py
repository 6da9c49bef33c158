"""Shared fixtures: where the package, the built programs and the sources are.

CTest passes the built programs in the environment (CORVEX, CORVEX_RESULTS,
CORVEX_PATTERNPROBE); run from the tree without them, the tests that need a
build are skipped.
"""
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
RESULTS_DIR = os.path.dirname(HERE)
SOURCE_DIR = os.environ.get("CORVEX_SOURCE_DIR", os.path.dirname(RESULTS_DIR))
sys.path.insert(0, RESULTS_DIR)

os.environ.setdefault("MPLBACKEND", "Agg")

# Every child process is bounded, so that a fault fails a test instead of hanging it.
TIMEOUT = 120


def built_program(var):
    path = os.environ.get(var)
    if not path or not os.path.exists(path):
        pytest.skip("%s is not set (run through ctest in a build directory)" % var)
    return path


@pytest.fixture
def write(tmp_path):
    """write(name, text_or_bytes) -> path of a new file in the test's directory."""
    def make(name, content):
        path = tmp_path / name
        path.write_bytes(content.encode() if isinstance(content, str) else content)
        return str(path)
    return make


@pytest.fixture
def entry_script():
    """The corvex-results command: the one beside corvex when built, else the tree's."""
    return os.environ.get("CORVEX_RESULTS") or os.path.join(RESULTS_DIR, "corvex-results")


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=TIMEOUT, **kw)
