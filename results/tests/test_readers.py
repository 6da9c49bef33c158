"""Reading .vec and .sca files: the shapes the simulator writes, the values
exactly, and the errors and warnings for damaged files."""
import math
import warnings

import numpy as np
import pandas as pd
import pytest

from corvex_results import (ResultFileError, ResultFileWarning, file_kind, list_vectors,
                            read_sca, read_vec, select)
from corvex_results import readers

ONE_RUN_VEC = (
    'vector 0  "net.a"  "queue"  1\n'
    "0\t0\t1\n"
    'vector 1  "net.b[2]"  "queue"  1\n'
    "1\t0.5\t2.5\n"
    "0\t1.25\t3\n"
    'vector 2  "net.b[2]"  "delay pairs"  2\n'
    "2\t2\t0.001\t7\n"
    "1\t3\t-4e-05\n"
)

# a second run of one process: ids go on, and a declared vector (5) whose
# values were never written (a run that stopped right after it)
EMPTY_VECTOR_VEC = (
    'vector 4  "net.a"  "queue"  1\n'
    "4\t0\t1\n"
    'vector 5  "net.a"  "never"  1\n'
)

SEVERAL_RUNS_SCA = (
    'run 1 "net"\n'
    'scalar "net.a" \t"#sent" \t4\n'
    'scalar "net.a" \t"hop count.mean" \t1.51609021216\n'
    'run 2 "net"\n'
    'scalar "net.a" \t"#sent" \t5\n'
    'scalar "net.b[0]" \t"(null)" \t-inf\n'
    'run 1 "net"\n'  # a later invocation appends run 1 again
    'scalar "net.a" \t"#sent" \t6\n'
)


def test_one_run(write):
    df = read_vec(write("a.vec", ONE_RUN_VEC))
    assert list(df.columns) == ["vectorid", "module", "name", "time", "value", "value2"]
    assert df["vectorid"].tolist() == [0, 1, 0, 2, 1]
    assert df["module"].astype(str).tolist() == ["net.a", "net.b[2]", "net.a", "net.b[2]", "net.b[2]"]
    assert df["time"].tolist() == [0, 0.5, 1.25, 2, 3]
    assert df["value"].tolist() == [1, 2.5, 3, 0.001, -4e-05]
    assert df["value2"].isna().tolist() == [True, True, True, False, True]
    assert df["value2"].iloc[3] == 7
    vectors = df.attrs["vectors"]
    assert vectors["count"].tolist() == [2, 2, 1]
    assert vectors["tuple"].tolist() == [1, 1, 2]


def test_single_value_file_has_no_value2(write):
    df = read_vec(write("a.vec", ONE_RUN_VEC), name="queue")
    assert "value2" not in df
    assert set(df["vectorid"]) == {0, 1}


def test_empty_vector(write):
    path = write("b.vec", EMPTY_VECTOR_VEC)
    vectors = list_vectors(path)
    assert vectors[["vectorid", "name", "count", "line"]].values.tolist() == [[4, "queue", 1, 1], [5, "never", 0, 3]]
    assert math.isnan(vectors["start"].iloc[1])
    df = read_vec(path)
    assert df["vectorid"].tolist() == [4]
    assert len(read_vec(path, name="never")) == 0
    assert len(read_vec(write("empty.vec", ""))) == 0


def test_several_runs(write):
    df = read_sca(write("c.sca", SEVERAL_RUNS_SCA))
    assert list(df.columns) == ["run", "network", "block", "module", "name", "value"]
    assert df["run"].tolist() == [1, 1, 2, 2, 1]
    assert df["block"].tolist() == [0, 0, 1, 1, 2]
    assert df["name"].tolist() == ["#sent", "hop count.mean", "#sent", "(null)", "#sent"]
    assert df["value"].tolist() == [4, 1.51609021216, 5, -math.inf, 6]


def test_patterns_select_modules_and_names(write):
    vec = write("a.vec", ONE_RUN_VEC)
    assert set(read_vec(vec, module="net.b[0..3]")["vectorid"]) == {1, 2}
    assert set(read_vec(vec, module="*")["vectorid"]) == set()  # "*" does not cross "."
    assert set(read_vec(vec, name="**.a.queue")["vectorid"]) == {0}  # "module.name", as an ini key
    assert set(read_vec(vec, name="{dq}*")["vectorid"]) == {0, 1, 2}
    sca = write("c.sca", SEVERAL_RUNS_SCA)
    assert read_sca(sca, name="hop count.*")["name"].tolist() == ["hop count.mean"]
    assert read_sca(sca, module="**.b[..]")["name"].tolist() == ["(null)"]
    # the same on frames already read
    assert select(read_vec(vec), module="net.b*", name="queue")["vectorid"].tolist() == [1, 1]
    assert select(read_sca(sca), name="#sent")["value"].tolist() == [4, 5, 6]


@pytest.mark.parametrize("precision", [3, 12, 17])
def test_values_read_back_exactly(write, precision):
    rng = np.random.default_rng(precision)
    values = np.concatenate([rng.standard_normal(300) * 10.0 ** rng.integers(-30, 30, 300),
                             [0.0, -0.0, 5e-324, 1.7976931348623157e308]])
    text = ['vector 0  "m"  "v"  1\n'] + ["0\t%.*g\t%.*g\n" % (precision, i / 7, precision, v)
                                           for i, v in enumerate(values)]
    df = read_vec(write("p.vec", "".join(text)))
    # what C's strtod makes of the text: Python's float() rounds correctly too
    expected = [float("%.*g" % (precision, v)) for v in values]
    assert df["value"].tolist() == expected
    assert df["time"].tolist() == [float("%.*g" % (precision, i / 7)) for i in range(len(values))]
    if precision == 3:
        assert "0\t0.143\t" in "".join(text)  # the text is as short as the precision says


def test_special_values(write):
    df = read_vec(write("s.vec", 'vector 0  "m"  "v"  1\n0\t1\tinf\n0\t2\t-inf\n0\t3\tnan\n0\t4\t-nan\n'
                                 '0\t5\t1.8e+308\n'))
    v = df["value"].tolist()
    assert v[:2] == [math.inf, -math.inf] and math.isnan(v[2]) and math.isnan(v[3])
    assert v[4] == math.inf  # DBL_MAX printed with 3 digits rounds beyond the range
    df = read_sca(write("s.sca", 'run 1 "n"\nscalar "m" \t"x" \tnan\nscalar "m" \t"y" \t1e+300\n'))
    assert math.isnan(df["value"].iloc[0]) and df["value"].iloc[1] == 1e300


def test_crlf_line_ends_are_accepted(write):
    df = read_vec(write("w.vec", ONE_RUN_VEC.replace("\n", "\r\n")))
    assert df["value"].tolist() == [1, 2.5, 3, 0.001, -4e-05]
    assert read_sca(write("w.sca", SEVERAL_RUNS_SCA.replace("\n", "\r\n")))["value"].iloc[4] == 6


# (file name, content, line of the error, words of the message)
MALFORMED = [
    ("a.vec", "0\t1\t2\n", 1, "not declared"),
    ("a.vec", 'vector 0  "m"  "v"  1\n0\t1\t2\n1\t1\t2\n', 3, "vector 1, which is not declared"),
    ("a.vec", '0\t1\t2\nvector 0  "m"  "v"  1\n', 1, "not declared"),
    ("a.vec", 'vector 0  "m"  "v"  1\n0\t1\t2\n\n0\t2\t3\n', 3, "empty line"),
    ("a.vec", 'vector 0  "m"  "v"  1\n0\t1\n', 2, "expected 3 tab-separated fields, found 2"),
    ("a.vec", 'vector 0  "m"  "v"  1\n0\t1\t2\t3\n', 2, "expected 3 tab-separated fields, found 4"),
    ("a.vec", 'vector 0  "m"  "v"  1\n0\t1\t2\t3\n0\t2\t3\t4\n', 2, "found 4"),
    ("a.vec", 'vector 0  "m"  "v"  2\n0\t1\t2\t3\n0\t2\t3\n', 3, "expected 4 tab-separated fields, found 3"),
    ("a.vec", 'vector 0  "m"  "v"  2\n0\t1\t2\t\n', 2, "malformed number `'"),
    ("a.vec", 'vector 0  "m"  "v"  1\n0\t1\t\n', 2, "malformed number `'"),
    ("a.vec", 'vector 0  "m"  "v"  1\n0\t1\tx2\n', 2, "malformed number `x2'"),
    ("a.vec", 'vector 0  "m"  "v"  1\n0\t1\t"2"\n', 2, "malformed number"),
    ("a.vec", 'vector 0  "m"  "v"  1\n0\t1\t2\x003\n', 2, "malformed number"),
    ("a.vec", 'vector 0  "m"  "v"  1\n0.5\t1\t2\n', 2, "malformed vector id `0.5'"),
    ("a.vec", 'vector 0  "m"  "v"  1\n# note\n', 2, "neither a vector declaration nor a data line"),
    ("a.vec", 'vector 0  "m"  "v"  1\n0\t1\t2\r3\n', 2, "malformed number"),
    ("a.vec", 'vector 0  "m"  "v"\n0\t1\t2\n', 1, "malformed vector declaration"),
    ("a.vec", 'vector 0  "m"  "v"  3\n', 1, "tuple size 3"),
    ("a.vec", 'vector 0  "m"  "v"  1\nvector 0  "m"  "w"  1\n', 2, "declared again (first on line 1)"),
    ("a.sca", 'scalar "m" \t"x" \t1\n', 1, "before the first run line"),
    ("a.sca", 'run 1 "n"\nscalar "m" \t"x"\n', 2, "malformed scalar line"),
    ("a.sca", 'run 1 "n"\nscalar "m" \t"x" \t1.2.3\n', 2, "malformed number `1.2.3'"),
    ("a.sca", 'run one "n"\n', 1, "malformed run line"),
    ("a.sca", 'run 1 "n"\n\nscalar "m" \t"x" \t1\n', 2, "empty line"),
    ("a.sca", 'run 1 "n"\nstatistic "m" \t"x"\n', 2, "neither a run line nor a scalar line"),
]


@pytest.mark.parametrize("name,content,line,words", MALFORMED)
def test_malformed_line_is_an_error(write, name, content, line, words):
    path = write(name, content)
    reader = read_vec if name.endswith(".vec") else read_sca
    with pytest.raises(ResultFileError) as err:
        reader(path)
    assert str(err.value).startswith("%s:%d: " % (path, line))
    assert words in str(err.value)
    assert err.value.line == line


@pytest.mark.parametrize("name,content,rows,line", [
    ("a.vec", ONE_RUN_VEC + "1\t3.5\t12", 5, 9),
    ("a.vec", ONE_RUN_VEC + 'vector 3  "net.c"  "q', 5, 9),
    ("a.vec", "0\t1", 0, 1),
    ("a.sca", SEVERAL_RUNS_SCA + 'scalar "net.a" \t"#rec', 5, 9),
])
def test_partial_last_line_is_left_out_with_a_warning(write, name, content, rows, line):
    path = write(name, content)
    reader = read_vec if name.endswith(".vec") else read_sca
    with pytest.warns(ResultFileWarning, match=r"%s:%d: last line is incomplete .* read up to line %d"
                      % (path, line, line - 1)):
        df = reader(path)
    assert len(df) == rows
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert len(reader(write("whole" + name, content[:content.rfind("\n") + 1]))) == rows


@pytest.mark.parametrize("content", [ONE_RUN_VEC, EMPTY_VECTOR_VEC, ONE_RUN_VEC.replace("\n", "\r\n"),
                                     ONE_RUN_VEC.replace("\t3\n", "\t3.0000000000000004\n"), ""])
def test_fast_reader_agrees_with_line_by_line_reader(content):
    data = content.encode()
    fast = readers._parse_vec_fast("x.vec", data)
    slow = readers._parse_vec_slow("x.vec", data)
    for a, b in zip(fast, slow):
        pd.testing.assert_frame_equal(a, b, check_dtype=False, check_index_type=False)


@pytest.mark.parametrize("name,content", [n_c[:2] for n_c in MALFORMED if n_c[0].endswith(".vec")])
def test_fast_reader_hands_every_malformed_file_to_the_line_by_line_reader(name, content):
    with pytest.raises(readers._Fallback):
        readers._parse_vec_fast(name, content.encode())


def test_file_kind(write):
    assert file_kind(write("corvex.vec.pc1.4242", ONE_RUN_VEC)) == "vec"
    assert file_kind(write("results.txt", SEVERAL_RUNS_SCA)) == "sca"
    assert file_kind(write("x.vec", "")) == "vec"
    assert file_kind(write("x.sca.host.1", "")) == "sca"
    with pytest.raises(ResultFileError, match="neither an output vector file nor an output scalar file"):
        file_kind(write("notes.txt", "hello\n"))
