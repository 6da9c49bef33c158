"""The corvex-results command: list, plot, export, and its errors."""
import csv
import io
import json
import math
import os

import pytest

from conftest import run
from corvex_results.cli import main
from test_readers import ONE_RUN_VEC, SEVERAL_RUNS_SCA


def cli(*argv):
    out = io.StringIO()
    code = main(list(argv), out=out)
    return code, out.getvalue()


def test_list(write):
    vec = write("a.vec", ONE_RUN_VEC + 'vector 7  "net.c"  "idle"  1\n')
    sca = write("c.sca", SEVERAL_RUNS_SCA)
    code, out = cli("list", vec, sca)
    assert code == 0
    lines = out.splitlines()
    assert lines[0] == "%s: output vectors: 4 vectors of 3 modules, 5 values" % vec
    assert lines[1].split() == ["id", "module", "name", "tuple", "values", "time", "[s]"]
    assert lines[5].split() == ["7", "net.c", "idle", "1", "0", "-"]
    assert "%s: output scalars: 3 runs, 5 scalars of 2 modules" % sca in lines
    assert '  run 1 "net": 2 scalars' in lines and '  run 2 "net": 2 scalars' in lines
    assert any(line.split() == ["net.a", "hop", "count.mean", "1.51609"] for line in lines)

    code, out = cli("list", sca, "--module", "net.a", "--name", "#*")
    assert out.count("#sent") == 3 and "hop count" not in out and "net.b" not in out


@pytest.mark.parametrize("fmt", ["csv", "json"])
def test_export_round_trips(write, tmp_path, fmt):
    vec = write("a.vec", ONE_RUN_VEC.replace("\t3\n", "\t0.30000000000000004\n"))
    sca = write("c.sca", SEVERAL_RUNS_SCA)
    target = str(tmp_path / ("out." + fmt))
    assert cli("export", vec, sca, "--" + fmt, "-o", target) == (0, "")
    with open(target) as f:
        if fmt == "csv":
            rows = list(csv.DictReader(f))
            value = lambda r, k: float(r[k]) if r[k] else None  # noqa: E731
        else:
            rows = json.load(f)
            value = lambda r, k: r[k]  # noqa: E731
    assert list(rows[0].keys()) == ["file", "run", "module", "name", "time", "value", "value2"]
    assert len(rows) == 5 + 5
    first, third, sca_inf = rows[0], rows[2], rows[8]
    assert (first["file"], first["module"], first["name"]) == (vec, "net.a", "queue")
    assert first["run"] in ("", None) and value(first, "time") == 0.0 and value(first, "value2") is None
    assert value(third, "value") == 0.30000000000000004  # every digit kept
    assert value(rows[3], "value2") == 7
    assert (sca_inf["file"], str(sca_inf["run"]), sca_inf["name"]) == (sca, "2", "(null)")
    assert value(sca_inf, "time") is None
    if fmt == "csv":
        assert sca_inf["value"] == "-inf"
    else:
        assert sca_inf["value"] is None  # JSON has no infinity


def test_export_to_stdout_with_filters(write):
    code, out = cli("export", write("c.sca", SEVERAL_RUNS_SCA), "--csv", "--name", "#sent", "-m", "net.a")
    assert code == 0
    rows = list(csv.reader(io.StringIO(out)))
    assert rows[0] == ["file", "run", "module", "name", "time", "value"]
    assert [(r[1], r[5]) for r in rows[1:]] == [("1", "4.0"), ("2", "5.0"), ("1", "6.0")]


@pytest.mark.parametrize("args,words", [
    (["list", "{missing}.vec"], "{missing}.vec: no such file"),
    (["plot", "@vec", "--vector", "nothing*", "-o", "x.png"], "no vector matches `nothing*' in"),
    (["plot", "@vec", "--vector", "queue", "-o", "x.gif"], "must end in .png, .svg or .pdf"),
    (["plot", "@sca", "--vector", "queue", "-o", "x.png"], "none of the files is an output vector file"),
    (["plot", "@sca", "--scalar", "#sent", "--hist", "-o", "x.png"], "--hist goes with --vector"),
    (["plot", "@vec", "--vector", "{q", "-o", "x.png"], "pattern `{q': unmatched '}' in expression"),
    (["list", "@bad"], ":2: malformed number `x'"),
])
def test_errors(write, capsys, args, words):
    files = {"@vec": write("a.vec", ONE_RUN_VEC), "@sca": write("c.sca", SEVERAL_RUNS_SCA),
             "@bad": write("bad.vec", 'vector 0  "m"  "v"  1\n0\t1\tx\n')}
    code, _ = cli(*[files.get(a, a) for a in args])
    assert code == 1
    err = capsys.readouterr().err
    assert err.startswith("corvex-results: error: ") and words in err
    assert err.count("\n") == 1


def test_names_hint_when_nothing_matches(write, capsys):
    cli("plot", write("a.vec", ONE_RUN_VEC), "--vector", "Queue", "-o", "x.png")
    assert "(names there: queue, delay pairs)" in capsys.readouterr().err


def test_usage_errors_exit_with_2(capsys):
    for argv in (["plot", "x.vec", "-o", "x.png"], ["export", "x.vec"], ["frobnicate"],
                 ["plot", "x.vec", "--vector", "v", "--time", "5", "-o", "x.png"]):
        with pytest.raises(SystemExit) as e:
            main(argv)
        assert e.value.code == 2
    assert "time range `5' has no `..'" in capsys.readouterr().err


@pytest.mark.parametrize("ext,magic", [(".png", b"\x89PNG"), (".svg", b"<?xml"), (".pdf", b"%PDF")])
def test_plot_formats(write, tmp_path, ext, magic):
    out = str(tmp_path / ("plot" + ext))
    assert cli("plot", write("a.vec", ONE_RUN_VEC), "--vector", "queue", "--step", "-o", out) == \
        (0, "wrote %s\n" % out)
    with open(out, "rb") as f:
        assert f.read(8).startswith(magic)
    assert os.path.getsize(out) > 5000


def test_entry_script_plots(write, tmp_path, entry_script):
    out = str(tmp_path / "plot.png")
    proc = run([entry_script, "plot", write("a.vec", ONE_RUN_VEC), "--vector", "queue",
                "--time", "0..2.5", "-o", out])
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout == "wrote %s\n" % out and os.path.getsize(out) > 5000


def test_entry_script_warns_about_a_partial_last_line(write, entry_script):
    sca = write("c.sca", SEVERAL_RUNS_SCA + 'scalar "net.a" \t"#rec')
    proc = run([entry_script, "list", sca])
    assert proc.returncode == 0
    assert proc.stderr == ("corvex-results: warning: %s:9: last line is incomplete (file still being "
                           "written?); read up to line 8\n" % sca)
    assert "5 scalars" in proc.stdout
