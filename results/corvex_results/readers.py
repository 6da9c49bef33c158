"""Readers for the simulator's output vector (.vec) and scalar (.sca) files.

A .vec file holds declaration lines and data lines, the data of different
vectors interleaved in recording order:

    vector 0  "net.node[2]"  "queue length"  1
    0\t0.5\t3

A .sca file holds run blocks, each a header line followed by its scalars;
later runs and later invocations append further blocks:

    run 1 "net"
    scalar "net.node[2]" \t"#sent" \t42

Numbers are C "%g" text at the configured precision; they are read with
correct rounding, so that a file written with 17 digits reads back the exact
doubles. A malformed line raises ResultFileError naming the file and line.
A last line without its line feed (a file still being written) is left out
with a ResultFileWarning.
"""

import csv
import io
import os
import re
import warnings

import numpy as np
import pandas as pd

from .pattern import compile_pattern

__all__ = [
    "ResultFileError", "ResultFileWarning", "file_kind",
    "read_vec", "list_vectors", "read_sca", "select",
]


class ResultFileError(ValueError):
    """A result file that cannot be read; str() is "file:line: cause"."""

    def __init__(self, path, line, cause):
        self.path, self.line, self.cause = path, line, cause
        where = "%s:%d" % (path, line) if line else str(path)
        super().__init__("%s: %s" % (where, cause))


class ResultFileWarning(UserWarning):
    """Something in a result file that was read around (an incomplete last line)."""


# The texts C's "%g" produces, including glibc's inf and nan with their signs.
_NUMBER = r"[-+]?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|inf|nan)"
_NUMBER_RE = re.compile(_NUMBER + r"\Z")
_DECL_RE = re.compile(r'vector +(\d+) +"([^"]*)" +"(.*)" +(\d+) *\Z')
_RUN_RE = re.compile(r'run +(\d+) +"(.*)" *\Z')
_SCALAR_RE = re.compile(r'scalar[ \t]+"([^"]*)"[ \t]+"(.*)"[ \t]+(\S+)\Z')

VEC_COLUMNS = ["vectorid", "module", "name", "time", "value"]
SCA_COLUMNS = ["run", "network", "block", "module", "name", "value"]


def _number(text):
    if not _NUMBER_RE.match(text):
        raise ValueError(text)
    # beyond the range of a double (a value near the largest one printed
    # with few digits rounds up) reads as infinity, as strtod has it
    return float(text)


def _read_complete(path):
    """The bytes of the file up to its last line feed; warns about the rest."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.rfind(b"\n") + 1
    if end < len(data):
        line = data.count(b"\n", 0, end) + 1
        warnings.warn(
            "%s:%d: last line is incomplete (file still being written?); read up to line %d"
            % (path, line, line - 1), ResultFileWarning, stacklevel=3)
        data = data[:end]
    return data


def file_kind(path):
    """"vec" or "sca", from the first line of the file, else from its name
    (names may carry a host suffix: corvex.vec.pc1.4242)."""
    with open(path, "rb") as f:
        head = f.read(64).lstrip(b"\r\n")
    if head[:1].isdigit() or head.startswith(b"vector"):
        return "vec"
    if head.startswith(b"run") or head.startswith(b"scalar"):
        return "sca"
    base = os.path.basename(str(path))
    if not head:
        if ".vec" in base:
            return "vec"
        if ".sca" in base:
            return "sca"
    raise ResultFileError(path, 1 if head else 0,
                          "neither an output vector file nor an output scalar file")


def _lines(data):
    """(line number, text) for every line, a trailing carriage return dropped."""
    for lineno, raw in enumerate(data.split(b"\n")[:-1], 1):
        if raw.endswith(b"\r"):
            raw = raw[:-1]
        yield lineno, raw.decode("utf-8", "replace")


def _empty_vectors():
    return pd.DataFrame({
        "vectorid": pd.Series([], dtype=np.int64), "module": pd.Series([], dtype=object),
        "name": pd.Series([], dtype=object), "tuple": pd.Series([], dtype=np.int64),
        "line": pd.Series([], dtype=np.int64)})


# -- .vec ----------------------------------------------------------------------

def _parse_vec_slow(path, data):
    """Line by line; the reference that reports the first malformed line."""
    decls = {}  # id -> (module, name, tuple, line)
    ids, times, values, values2 = [], [], [], []
    for lineno, line in _lines(data):
        def fail(cause):
            raise ResultFileError(path, lineno, cause)
        if not line:
            fail("empty line")
        if line[0].isdigit():
            fields = line.split("\t")
            if not fields[0].isdigit() or not fields[0].isascii():
                fail("malformed vector id `%s'" % _shorten(fields[0]))
            vid = int(fields[0])
            decl = decls.get(vid)
            if decl is None:
                fail("data for vector %d, which is not declared before" % vid)
            if len(fields) != 2 + decl[2]:
                fail("vector %d has tuple size %d: expected %d tab-separated fields, found %d"
                     % (vid, decl[2], 2 + decl[2], len(fields)))
            try:
                nums = [_number(x.strip(" ")) for x in fields[1:]]
            except ValueError as e:
                fail("malformed number `%s'" % _shorten(e.args[0]))
            ids.append(vid)
            times.append(nums[0])
            values.append(nums[1])
            values2.append(nums[2] if len(nums) > 2 else np.nan)
        elif line.startswith("vector"):
            m = _DECL_RE.match(line)
            if not m:
                fail('malformed vector declaration (expected: vector <id>  "<module>"  "<name>"  <tuple size>)')
            vid, tup = int(m.group(1)), int(m.group(4))
            if vid in decls:
                fail("vector %d declared again (first on line %d)" % (vid, decls[vid][3]))
            if tup not in (1, 2):
                fail("vector %d: tuple size %d (1 or 2 expected)" % (vid, tup))
            decls[vid] = (m.group(2), m.group(3), tup, lineno)
        else:
            fail("neither a vector declaration nor a data line: `%s'" % _shorten(line))
    vectors = _vectors_frame(decls)
    columns = {
        "vectorid": np.array(ids, dtype=np.int64),
        "time": np.array(times, dtype=np.float64),
        "value": np.array(values, dtype=np.float64),
    }
    if any(d[2] == 2 for d in decls.values()):
        columns["value2"] = np.array(values2, dtype=np.float64)
    return vectors, pd.DataFrame(columns)


def _shorten(text, n=40):
    """The text for a message: cut to n characters, control characters escaped."""
    text = text if len(text) <= n else text[:n] + "..."
    return "".join(c if c.isprintable() else "\\x%02x" % ord(c) if ord(c) < 256 else "?" for c in text)


def _vectors_frame(decls):
    if not decls:
        return _empty_vectors()
    rows = [(vid, d[0], d[1], d[2], d[3]) for vid, d in decls.items()]
    return pd.DataFrame(rows, columns=["vectorid", "module", "name", "tuple", "line"])


class _Fallback(Exception):
    """The fast reader met something it does not vouch for."""


def _parse_vec_fast(path, data):
    """Declarations found with bytes searches, the data read by pandas' C
    reader in one go; any doubt raises _Fallback."""
    if b"\0" in data:
        raise _Fallback()  # binary junk, which the C reader would cut lines at

    # declaration lines: where they are, and how many data lines precede each
    starts = [0] if data.startswith(b"v") else []
    i = data.find(b"\nv")
    while i >= 0:
        starts.append(i + 1)
        i = data.find(b"\nv", i + 1)
    decls = {}  # id -> (module, name, tuple, line)
    rows_before = {}
    segments = []
    pos = 0  # start of the data segment before the next declaration
    lineno = 1  # line number at pos
    for start in starts:
        end = data.index(b"\n", start)
        seg_lines = data.count(b"\n", pos, start)
        lineno += seg_lines
        segments.append(data[pos:start])
        m = _DECL_RE.match(data[start:end].rstrip(b"\r").decode("utf-8", "replace"))
        if not m:
            raise _Fallback()
        vid, tup = int(m.group(1)), int(m.group(4))
        if vid in decls or tup not in (1, 2):
            raise _Fallback()
        decls[vid] = (m.group(2), m.group(3), tup, lineno)
        rows_before[vid] = lineno - 1 - (len(decls) - 1)
        lineno += 1
        pos = end + 1
    segments.append(data[pos:])
    body = b"".join(segments) if len(segments) > 1 else data
    del segments

    pairs = any(d[2] == 2 for d in decls.values())
    names = ["vectorid", "time", "value", "value2"] if pairs else ["vectorid", "time", "value"]
    nan_texts = ["nan", "-nan", "+nan"]
    na_values = {n: nan_texts for n in names[1:]}
    if pairs:
        # value2 is absent in the lines of single-value vectors: an empty
        # field reads as absent there, so empty fields must be ruled out first
        # (elsewhere they fail to convert)
        if (b"\t\t" in body or b"\t\n" in body or b"\t\r" in body or b"\n\t" in body
                or body.startswith(b"\t")):
            raise _Fallback()
        na_values["value2"] = nan_texts + [""]
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error", pd.errors.ParserWarning)
            df = pd.read_csv(
                io.BytesIO(body), sep="\t", header=None, names=names, index_col=False,
                dtype={n: (np.int64 if n == "vectorid" else np.float64) for n in names},
                engine="c", float_precision="round_trip", quoting=csv.QUOTE_NONE,
                lineterminator="\n", keep_default_na=False, na_values=na_values,
                skip_blank_lines=False, comment=None)
    except (ValueError, OverflowError, pd.errors.ParserWarning):
        raise _Fallback()  # ParserError is a ValueError
    del body

    ids = df["vectorid"].to_numpy()
    vectors = _vectors_frame(decls)
    if len(ids):
        if not decls:
            raise _Fallback()
        # every data line must follow the declaration of its vector
        decl_ids = vectors["vectorid"].to_numpy()
        order = np.argsort(decl_ids)
        decl_ids = decl_ids[order]
        pos = np.minimum(np.searchsorted(decl_ids, ids), len(decl_ids) - 1)
        if not (decl_ids[pos] == ids).all():
            raise _Fallback()
        rows_before_sorted = np.array([rows_before[v] for v in decl_ids.tolist()], dtype=np.int64)
        if (rows_before_sorted[pos] > np.arange(len(ids))).any():
            raise _Fallback()
        if pairs:
            # the number of fields of each line must fit its vector's tuple size
            tuples = vectors["tuple"].to_numpy()[order][pos]
            arr = np.frombuffer(data, dtype=np.uint8)
            nl = np.flatnonzero(arr == 10)
            tabs = np.flatnonzero(arr == 9)
            tabs_per_line = np.diff(np.searchsorted(tabs, nl), prepend=0)
            is_data = np.ones(len(nl), dtype=bool)
            is_data[np.array([d[3] - 1 for d in decls.values()], dtype=np.int64)] = False
            if (tabs_per_line[is_data] != tuples + 1).any():
                raise _Fallback()
    return vectors, df


def _parse_vec(path):
    data = _read_complete(path)
    try:
        return _parse_vec_fast(path, data)
    except _Fallback:
        return _parse_vec_slow(path, data)


def _name_mask(frame, module, name):
    """Rows whose module matches `module` and whose name, or "module.name"
    (the form of an ini key), matches `name`."""
    mask = np.ones(len(frame), dtype=bool)
    mod = compile_pattern(module)
    nam = compile_pattern(name)
    if mod is None and nam is None:
        return mask
    modules = frame["module"].astype(str).tolist()
    names = frame["name"].astype(str).tolist()
    for i, (m, n) in enumerate(zip(modules, names)):
        if mod is not None and not mod.matches(m):
            mask[i] = False
        elif nam is not None and not (nam.matches(n) or nam.matches(m + "." + n)):
            mask[i] = False
    return mask


def select(frame, module=None, name=None):
    """The rows of a results DataFrame whose module and name match the patterns."""
    if module is None and name is None:
        return frame
    # match each distinct (module, name) once: a vector's values share it
    keys = frame[["module", "name"]].drop_duplicates()
    keys = keys[_name_mask(keys, module, name)]
    idx = pd.MultiIndex.from_frame(keys.astype(str))
    rows = pd.MultiIndex.from_arrays([frame["module"].astype(str), frame["name"].astype(str)])
    return frame[rows.isin(idx)]


def list_vectors(path, module=None, name=None):
    """The declared vectors of a .vec file, one row each, vectors without
    values included: vectorid, module, name, tuple, count, start, end (the
    first and last recording time), line (of the declaration)."""
    vectors, values = _parse_vec(path)
    return _summarise(vectors, values)[lambda f: _name_mask(f, module, name)].reset_index(drop=True)


def _summarise(vectors, values):
    g = values.groupby("vectorid")["time"]
    out = vectors.copy()
    out["count"] = out["vectorid"].map(g.size()).fillna(0).astype(np.int64)
    out["start"] = out["vectorid"].map(g.min())
    out["end"] = out["vectorid"].map(g.max())
    return out[["vectorid", "module", "name", "tuple", "count", "start", "end", "line"]]


def read_vec(path, module=None, name=None):
    """The values of a .vec file, one row per recorded value, in file order.

    Columns: vectorid, module, name (categorical), time, value, and value2
    when the file declares two-value vectors. module and name select
    vectors by pattern (name is matched against the vector name and against
    "module.name"). df.attrs["vectors"] holds list_vectors() of the file."""
    vectors, values = _parse_vec(path)
    summary = _summarise(vectors, values)
    chosen = summary[_name_mask(summary, module, name)].reset_index(drop=True)
    if len(chosen) < len(summary):
        values = values[values["vectorid"].isin(chosen["vectorid"])].reset_index(drop=True)
    if "value2" in values and not (chosen["tuple"] == 2).any():
        values = values.drop(columns="value2")

    # module and name as categoricals, coded through the vector's row in `chosen`
    order = np.argsort(chosen["vectorid"].to_numpy(), kind="stable")
    sorted_ids = chosen["vectorid"].to_numpy()[order]
    rows = order[np.searchsorted(sorted_ids, values["vectorid"].to_numpy())] if len(values) else \
        np.zeros(0, dtype=np.int64)
    for at, col in ((1, "module"), (2, "name")):
        cats = pd.Index(pd.unique(chosen[col]))
        codes = cats.get_indexer(chosen[col].to_numpy())[rows] if len(rows) else rows
        values.insert(at, col, pd.Categorical.from_codes(codes, categories=cats))
    values.attrs["vectors"] = chosen
    return values


# -- .sca ----------------------------------------------------------------------

def read_sca(path, module=None, name=None):
    """The scalars of a .sca file, one row each, in file order.

    Columns: run (the run number), network, block (0 for the first run block
    of the file, 1 for the next, ...: the same run number appears again when
    a later invocation appended it), module, name, value."""
    data = _read_complete(path)
    rows = []
    run = network = None
    block = -1
    for lineno, line in _lines(data):
        if line.startswith("scalar"):
            m = _SCALAR_RE.match(line)
            if not m:
                raise ResultFileError(path, lineno, 'malformed scalar line (expected: scalar "<module>" "<name>" <value>)')
            if run is None:
                raise ResultFileError(path, lineno, 'scalar before the first run line (run <number> "<network>")')
            try:
                value = _number(m.group(3))
            except ValueError:
                raise ResultFileError(path, lineno, "malformed number `%s'" % _shorten(m.group(3))) from None
            rows.append((run, network, block, m.group(1), m.group(2), value))
        elif line.startswith("run"):
            m = _RUN_RE.match(line)
            if not m:
                raise ResultFileError(path, lineno, 'malformed run line (expected: run <number> "<network>")')
            run, network = int(m.group(1)), m.group(2)
            block += 1
        elif not line:
            raise ResultFileError(path, lineno, "empty line")
        else:
            raise ResultFileError(path, lineno, "neither a run line nor a scalar line: `%s'" % _shorten(line))
    df = pd.DataFrame(rows, columns=SCA_COLUMNS)
    df = df.astype({"run": np.int64, "block": np.int64, "value": np.float64})
    if module is not None or name is not None:
        df = df[_name_mask(df, module, name)].reset_index(drop=True)
    return df
