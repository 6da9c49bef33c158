"""End to end: tavel01 run by the built corvex, its results read and its
hop counts plotted by the built corvex-results."""
import os

import numpy as np
from matplotlib.image import imread

from conftest import SOURCE_DIR, built_program, run
from corvex_results import list_vectors, read_sca, read_vec


def test_tavel01_hop_counts(tmp_path, entry_script):
    corvex = built_program("CORVEX")
    example = os.path.join(SOURCE_DIR, "examples", "tavel01", "corvex.ini")
    # the first value of a key counts: the shorter limit goes before the include,
    # and an empty fingerprint before the example's (which holds for its limit)
    (tmp_path / "short.ini").write_text(
        "[General]\nsim-time-limit = 20s\n[Run 1]\nfingerprint =\ninclude %s\n" % example)
    proc = run([corvex, "-u", "Vudodu", "-f", "short.ini"], cwd=str(tmp_path))
    assert proc.returncode == 0, proc.stdout + proc.stderr

    vec, sca = str(tmp_path / "corvex.vec"), str(tmp_path / "corvex.sca")
    vectors = list_vectors(vec)
    nodes = ["tavel01.TVR", "tavel01.TVRA", "tavel01.TVRK", "tavel01.TVRKL"]
    assert sorted(vectors["module"]) == nodes and set(vectors["name"]) == {"HopCount"}
    # every hop count recorded in the vector is counted in the scalars too
    samples = read_sca(sca, name="hop count.samples").set_index("module")["value"]
    assert vectors.set_index("module")["count"].to_dict() == samples.astype(int).to_dict()
    values = read_vec(vec, module="**.TVRA")
    mean = read_sca(sca, module="**.TVRA", name="hop count.mean")["value"].iloc[0]
    assert abs(values["value"].mean() - mean) < 1e-9
    assert 19 < read_vec(vec)["time"].max() < 20.1  # the run went on to the limit

    for extra in ([], ["--hist"]):
        png = str(tmp_path / ("hops%s.png" % "".join(extra)))
        proc = run([entry_script, "plot", vec, "--vector", "HopCount"] + extra + ["-o", png])
        assert proc.returncode == 0, proc.stderr
        img = imread(png)
        assert img.shape[:2] == (450, 800)
        assert np.mean(np.any(img[:, :, :3] < 0.95, axis=2)) > 0.05
