"""The corvex-results command: list, plot and export result files."""

import argparse
import json
import math
import os
import re
import sys
import warnings

import numpy as np
import pandas as pd

from . import __version__
from .pattern import PatternError
from .readers import ResultFileError, ResultFileWarning, file_kind, list_vectors, read_sca, read_vec

PROG = "corvex-results"

DESCRIPTION = """\
Looks at the result files of Corvex runs: output vector files (.vec) and
output scalar files (.sca).

Patterns select modules and vectors or scalars with the rules of ini-file
keys: "**" matches anything, "*" and "?" do not cross a ".", {a-z} is a
character set, {3..5} and [3..5] match numbers in a range. A name pattern is
matched against the name and against "module.name", so both "HopCount" and
"**.TVR.HopCount" select vectors. Quote patterns for the shell.
"""

EPILOG = """\
examples:
  corvex-results list corvex.vec corvex.sca
  corvex-results list corvex.sca --name 'hop count.*'
  corvex-results plot corvex.vec --vector HopCount --module '**.TVR*' -o hops.png
  corvex-results plot corvex.vec --vector HopCount --hist -o hops-hist.svg
  corvex-results plot corvex.sca --scalar '#sent' -o sent.pdf
  corvex-results export corvex.vec corvex.sca --csv -o results.csv
"""


class UsageError(Exception):
    pass


def _time_range(text):
    """"A..B" in seconds (either side may be empty; units s, ms, us, ns)."""
    def one(part):
        part = part.strip()
        if not part:
            return None
        m = re.fullmatch(r"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*(s|ms|us|ns)?", part)
        if not m:
            raise argparse.ArgumentTypeError("bad time `%s' (a number of seconds, or with ms, us, ns)" % part)
        scale = {None: 1.0, "s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}[m.group(2)]
        return float(m.group(1)) * scale
    if ".." not in text:
        raise argparse.ArgumentTypeError("time range `%s' has no `..' (e.g. 0..10, 50.., ..1.5)" % text)
    lo, hi = text.split("..", 1)
    return one(lo), one(hi)


def _seconds(text):
    lo, _ = _time_range(text + "..")
    if lo is None or lo <= 0:
        raise argparse.ArgumentTypeError("`%s' is not a positive time (seconds, or with ms, us, ns)" % text)
    return lo


def _size(text):
    m = re.fullmatch(r"(\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)", text)
    if not m or float(m.group(1)) <= 0 or float(m.group(2)) <= 0:
        raise argparse.ArgumentTypeError("size `%s' is not WIDTHxHEIGHT in inches (e.g. 8x4.5)" % text)
    return float(m.group(1)), float(m.group(2))


def _parser():
    p = argparse.ArgumentParser(prog=PROG, description=DESCRIPTION, epilog=EPILOG,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--version", action="version", version="%(prog)s " + __version__)
    sub = p.add_subparsers(dest="command", metavar="COMMAND", required=True)

    def files_and_filters(sp, name_help):
        sp.add_argument("files", nargs="+", metavar="FILE", help=".vec and .sca files")
        sp.add_argument("-m", "--module", metavar="PATTERN", help="only modules whose path matches")
        if name_help:
            sp.add_argument("-n", "--name", metavar="PATTERN", help=name_help)

    sp = sub.add_parser("list", help="list the runs, modules, vectors and scalars in files, with counts",
                        description="Lists the vectors of .vec files (with their number of values and "
                                    "time range) and the runs and scalars of .sca files.")
    files_and_filters(sp, "only vectors and scalars whose name matches")

    sp = sub.add_parser("plot", help="plot vectors over time, their distribution, or scalars",
                        description="Plots to PNG, SVG or PDF (chosen by the output name).",
                        epilog=EPILOG, formatter_class=argparse.RawDescriptionHelpFormatter)
    files_and_filters(sp, None)
    what = sp.add_mutually_exclusive_group(required=True)
    what.add_argument("--vector", metavar="PATTERN", help="vectors to plot over simulation time")
    what.add_argument("--scalar", metavar="PATTERN", help="scalars to show as bars per module and run")
    sp.add_argument("--hist", action="store_true", help="with --vector: the distribution of the values instead")
    sp.add_argument("-o", "--output", required=True, metavar="FILE", help="image to write: .png, .svg or .pdf")
    sp.add_argument("--step", action="store_true", help="with --vector: draw steps (value held until the next one)")
    sp.add_argument("--mean", type=_seconds, metavar="SECONDS",
                    help="with --vector: the mean of each window of this length instead of every value "
                         "(makes dense vectors readable)")
    sp.add_argument("--time", type=_time_range, metavar="FROM..TO",
                    help="with --vector: only values in this simulation time range (seconds), e.g. 0..10")
    sp.add_argument("--bins", type=int, metavar="N", help="with --hist: N equal bins (default: automatic)")
    sp.add_argument("--density", action="store_true", help="with --hist: fractions instead of counts")
    sp.add_argument("--title", help="title (default: the names and files)")
    sp.add_argument("--ylabel", metavar="TEXT", help="label of the value axis, e.g. with its unit")
    sp.add_argument("--size", type=_size, metavar="WxH", help="figure size in inches (default 8x4.5)")
    sp.add_argument("--dpi", type=int, default=100, help="pixels per inch of a PNG (default 100)")

    sp = sub.add_parser("export", help="write the values as a tidy CSV or JSON table",
                        description="Writes one row per value: file, run, module, name, time, value "
                                    "(and value2 for two-value vectors). Vector rows have no run (a .vec "
                                    "file does not record it; tell runs apart by file); scalar rows have "
                                    "no time. Absent cells and NaN are empty in CSV and null in JSON.")
    files_and_filters(sp, "only vectors and scalars whose name matches")
    fmt = sp.add_mutually_exclusive_group(required=True)
    fmt.add_argument("--csv", action="store_true", help="comma-separated values with a header line")
    fmt.add_argument("--json", action="store_true", help="a JSON array of row objects")
    sp.add_argument("-o", "--output", metavar="FILE", help="file to write (default: standard output)")
    return p


def _load(files, module=None, name=None, kinds=("vec", "sca")):
    """[(path, kind, frame)] of the files of the wanted kinds, in the given order."""
    out = []
    for path in files:
        if not os.path.exists(path):
            raise UsageError("%s: no such file" % path)
        if os.path.isdir(path):
            raise UsageError("%s: is a directory" % path)
        kind = file_kind(path)
        if kind in kinds:
            reader = read_vec if kind == "vec" else read_sca
            out.append((path, kind, reader(path, module=module, name=name)))
    return out


def _with_file(frames):
    if not frames:
        return None
    parts = []
    for path, _, df in frames:
        df = df.copy()
        df.insert(0, "file", path)
        for col in ("module", "name"):
            df[col] = df[col].astype(str)
        parts.append(df)
    return pd.concat(parts, ignore_index=True)


# -- list ----------------------------------------------------------------------

def _fmt(x):
    if isinstance(x, float):
        if math.isnan(x):
            return "-"
        return "%.6g" % x
    return str(x)


def _table(rows, header, out, indent="  "):
    cells = [header] + [[_fmt(c) for c in r] for r in rows]
    numeric = [all(isinstance(r[i], (int, float)) for r in rows) for i in range(len(header))]
    widths = [max(len(c[i]) for c in cells) for i in range(len(header))]
    for c in cells:
        line = "  ".join(c[i].rjust(widths[i]) if numeric[i] else c[i].ljust(widths[i])
                         for i in range(len(header)))
        out.write(indent + line.rstrip() + "\n")


def _plural(n, word):
    return "%d %s%s" % (n, word, "" if n == 1 else "s")


def cmd_list(args, out):
    for path in args.files:
        if not os.path.exists(path):
            raise UsageError("%s: no such file" % path)
        kind = file_kind(path)
        if kind == "vec":
            vecs = list_vectors(path, module=args.module, name=args.name)
            modules = vecs["module"].nunique()
            out.write("%s: output vectors: %s of %s, %s\n" % (
                path, _plural(len(vecs), "vector"), _plural(modules, "module"),
                _plural(int(vecs["count"].sum()), "value")))
            rows = [(int(r.vectorid), r.module, r.name, int(r.tuple), int(r.count),
                     "-" if r.count == 0 else "%s .. %s" % (_fmt(r.start), _fmt(r.end)))
                    for r in vecs.itertuples()]
            if rows:
                _table(rows, ["id", "module", "name", "tuple", "values", "time [s]"], out)
        else:
            sca = read_sca(path, module=args.module, name=args.name)
            blocks = sca.groupby("block", sort=False)
            out.write("%s: output scalars: %s, %s of %s\n" % (
                path, _plural(sca["block"].nunique(), "run"), _plural(len(sca), "scalar"),
                _plural(sca["module"].nunique(), "module")))
            for _, part in blocks:
                first = part.iloc[0]
                out.write('  run %d "%s": %s\n' % (first["run"], first["network"], _plural(len(part), "scalar")))
                _table([(r.module, r.name, float(r.value)) for r in part.itertuples()],
                       ["module", "name", "value"], out, indent="    ")
    return 0


# -- plot ----------------------------------------------------------------------

def cmd_plot(args, out):
    ext = os.path.splitext(args.output)[1].lower()
    if ext not in (".png", ".svg", ".pdf"):
        raise UsageError("%s: the output name must end in .png, .svg or .pdf" % args.output)
    if args.scalar is not None:
        for opt, given in (("--hist", args.hist), ("--step", args.step), ("--time", args.time),
                           ("--mean", args.mean),
                           ("--bins", args.bins), ("--density", args.density)):
            if given:
                raise UsageError("%s goes with --vector, not with --scalar" % opt)
    elif not args.hist and (args.bins or args.density):
        raise UsageError("--bins and --density go with --hist")
    elif args.hist and (args.step or args.mean):
        raise UsageError("--step and --mean do not go with --hist")
    if args.bins is not None and args.bins < 1:
        raise UsageError("--bins must be at least 1")
    size = args.size or None
    from . import plots
    if args.vector is not None:
        kind, pattern = "vec", args.vector
    else:
        kind, pattern = "sca", args.scalar
    loaded = _load(args.files, module=args.module, name=pattern, kinds=(kind,))
    what = "vector" if kind == "vec" else "scalar"
    if not loaded:
        raise UsageError("none of the files is an output %s file (%s)" % (what, ".vec" if kind == "vec" else ".sca"))
    df = _with_file(loaded)
    if len(loaded) == 1:
        df = df.drop(columns="file")
    if kind == "vec" and args.time is not None:
        lo, hi = args.time
        if lo is not None:
            df = df[df["time"] >= lo]
        if hi is not None:
            df = df[df["time"] <= hi]
    if not len(df):
        raise UsageError("no %s matches `%s'%s%s in %s%s" % (
            what, pattern, " of modules `%s'" % args.module if args.module else "",
            " with values in the time range" if kind == "vec" and args.time else "",
            ", ".join(args.files), _available(args.files, kind)))
    if kind == "vec" and args.hist:
        fig = plots.plot_histogram(df, bins=args.bins, density=args.density, title=args.title,
                                   xlabel=args.ylabel, size=size or (8, 4.5), dpi=args.dpi)
    elif kind == "vec":
        fig = plots.plot_vectors(df, step=args.step, mean=args.mean, title=args.title, ylabel=args.ylabel,
                                 size=size or (8, 4.5), dpi=args.dpi)
    else:
        if args.ylabel:
            raise UsageError("--ylabel goes with --vector (scalar panels are labelled with their names)")
        fig = plots.plot_scalars(df, title=args.title, size=size, dpi=args.dpi)
    try:
        fig.savefig(args.output)
    except OSError as e:
        raise UsageError("%s: cannot write: %s" % (args.output, e.strerror or e))
    out.write("wrote %s\n" % args.output)
    return 0


def _available(files, kind):
    """A hint listing the names the files do hold."""
    names = []
    for path in files:
        try:
            if file_kind(path) != kind:
                continue
            frame = list_vectors(path) if kind == "vec" else read_sca(path)
        except (ResultFileError, OSError):
            continue
        names.extend(n for n in frame["name"].astype(str) if n not in names)
    if not names:
        return ""
    return " (names there: %s%s)" % (", ".join(names[:8]), ", ..." if len(names) > 8 else "")


# -- export --------------------------------------------------------------------

EXPORT_COLUMNS = ["file", "run", "module", "name", "time", "value"]


def _export_frame(files, module, name):
    loaded = _load(files, module=module, name=name)
    parts = []
    for path, _, df in loaded:
        cols = {"file": path,
                "run": pd.array(df["run"], dtype="Int64") if "run" in df else pd.array([None] * len(df), dtype="Int64"),
                "module": df["module"].astype(str).to_numpy(),
                "name": df["name"].astype(str).to_numpy(),
                "time": df["time"].to_numpy() if "time" in df else np.full(len(df), np.nan),
                "value": df["value"].to_numpy()}
        if "value2" in df:
            cols["value2"] = df["value2"].to_numpy()
        parts.append(pd.DataFrame(cols))
    if not parts:
        return pd.DataFrame(columns=EXPORT_COLUMNS)
    df = pd.concat(parts, ignore_index=True)
    if "value2" in df:
        df = df[EXPORT_COLUMNS + ["value2"]]
    return df


def _json_number(x):
    return "null" if (x != x or x in (math.inf, -math.inf)) else repr(x)


def _write_json(df, out):
    """A JSON array of row objects. Numbers are written in full (shortest
    text that reads back the same double); NaN and infinities are null."""
    cols = list(df.columns)
    columns = {c: df[c].tolist() for c in cols}
    encoded = {}  # strings repeat a lot: encode each once

    def enc(s):
        r = encoded.get(s)
        if r is None:
            r = encoded[s] = json.dumps(s, ensure_ascii=False)
        return r
    keys = {c: json.dumps(c) + ":" for c in cols}
    out.write("[")
    n = len(df)
    chunk = []
    for i in range(n):
        fields = []
        for c in cols:
            v = columns[c][i]
            if c in ("file", "module", "name"):
                fields.append(keys[c] + enc(v))
            elif c == "run":
                fields.append(keys[c] + ("null" if v is None or v is pd.NA else str(int(v))))
            else:
                fields.append(keys[c] + _json_number(v))
        chunk.append(("\n" if i == 0 else ",\n") + "{" + ",".join(fields) + "}")
        if len(chunk) >= 10000:
            out.write("".join(chunk))
            chunk = []
    out.write("".join(chunk))
    out.write("\n]\n" if n else "]\n")


def cmd_export(args, out):
    df = _export_frame(args.files, args.module, args.name)
    target = open(args.output, "w", encoding="utf-8", newline="") if args.output else out
    try:
        if args.csv:
            df.to_csv(target, index=False, na_rep="", lineterminator="\n")
        else:
            _write_json(df, target)
    finally:
        if args.output:
            target.close()
    return 0


# -- entry ---------------------------------------------------------------------

def _show_warning(message, category, filename, lineno, file=None, line=None):
    if issubclass(category, ResultFileWarning):
        sys.stderr.write("%s: warning: %s\n" % (PROG, message))
    else:
        sys.stderr.write(warnings.formatwarning(message, category, filename, lineno, line))


def main(argv=None, out=None):
    """Runs the command line; returns the exit code (0 ok, 1 error, 2 usage)."""
    out = out or sys.stdout
    args = _parser().parse_args(argv)
    warnings.showwarning = _show_warning
    commands = {"list": cmd_list, "plot": cmd_plot, "export": cmd_export}
    try:
        return commands[args.command](args, out)
    except (ResultFileError, PatternError, UsageError) as e:
        sys.stderr.write("%s: error: %s\n" % (PROG, e))
        return 1
    except BrokenPipeError:
        # the reader went away (| head): stop quietly
        sys.stdout = open(os.devnull, "w")
        return 0
    except OSError as e:
        where = getattr(e, "filename", None)
        sys.stderr.write("%s: error: %s%s\n" % (PROG, where + ": " if where else "", e.strerror or e))
        return 1
