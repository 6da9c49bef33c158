"""Plots of vectors and scalars with matplotlib.

Each function takes a DataFrame as read_vec() or read_sca() return it (an
optional "file" column tells several files apart) and returns a
matplotlib Figure; fig.savefig("x.png") writes it as PNG, SVG or PDF by the
name's extension. Figures are built without pyplot, so they need no
display and leave no global state behind.
"""

import numpy as np
import pandas as pd
from matplotlib.figure import Figure

__all__ = ["plot_vectors", "plot_histogram", "plot_scalars", "run_labels"]

TIME_LABEL = "simulation time [s]"

# Integer-valued data with at most this many distinct values gets one bar
# per value instead of binned bars.
_MAX_DISCRETE = 40


def _palette(n):
    from matplotlib import colormaps
    cmap = colormaps["tab10" if n <= 10 else "tab20"]
    return [cmap(i % cmap.N) for i in range(n)]


def _figure(size, dpi):
    fig = Figure(figsize=size, dpi=dpi, layout="constrained")
    return fig


def _series(df):
    """(key, label parts, rows) per vector in order of first appearance; the
    label carries the name and the file only when they differ between series."""
    keys = ["file", "module", "name"] if "file" in df else ["module", "name"]
    groups = df.groupby(keys, sort=False, observed=True)
    many_names = df["name"].nunique() > 1
    many_files = "file" in df and df["file"].nunique() > 1
    out = []
    for key, rows in groups:
        key = dict(zip(keys, key))
        label = str(key["module"])
        if many_names:
            label += " " + str(key["name"])
        if many_files:
            label += " (%s)" % key["file"]
        out.append((key, label, rows))
    return out


def _module_colours(df):
    modules = list(pd.unique(df["module"].astype(str)))
    return dict(zip(modules, _palette(len(modules))))


def _legend(ax, n):
    # beside the plot, where it hides no data; the layout makes room for it
    if n > 1:
        ax.legend(fontsize="small", ncols=1 if n <= 16 else 2, loc="upper left",
                  bbox_to_anchor=(1.01, 1.0), borderaxespad=0.0, frameon=False)


def _default_title(df, what):
    names = list(pd.unique(df["name"].astype(str)))
    title = ", ".join(names[:3]) + (", ..." if len(names) > 3 else "")
    if "file" in df:
        files = list(pd.unique(df["file"].astype(str)))
        title += " \u2014 " + ", ".join(files[:2]) + (", ..." if len(files) > 2 else "")
    return title or what


def plot_vectors(df, step=False, mean=None, title=None, ylabel=None, size=(8, 4.5), dpi=100):
    """Each vector's values over simulation time: one colour per module (line
    styles tell apart several names or files), a legend when there is more
    than one line. step=True holds each value until the next one; mean=w
    (seconds) plots the mean of each window [k*w, (k+1)*w) instead of the
    values, which makes dense vectors readable."""
    if mean is not None and not mean > 0:
        raise ValueError("the mean window must be a positive number of seconds")
    fig = _figure(size, dpi)
    ax = fig.add_subplot()
    colours = _module_colours(df)
    series = _series(df)
    styles = ["-", "--", ":", "-."]
    style_of = {}
    many = len(series) > 1
    for key, label, rows in series:
        variant = (key.get("name"), key.get("file"))
        style = style_of.setdefault(variant, styles[len(style_of) % len(styles)])
        t = rows["time"].to_numpy()
        v = rows["value"].to_numpy()
        drawstyle = "steps-post" if step else "default"
        if mean is not None and len(t):
            window = np.floor(t / mean)
            means = pd.Series(v).groupby(window).mean()
            # the last window ends with the last value, not after it
            t = np.append(means.index.to_numpy() * mean, min((means.index[-1] + 1) * mean, t.max()))
            v = np.append(means.to_numpy(), means.iloc[-1])
            drawstyle = "steps-post"
        ax.plot(t, v, drawstyle=drawstyle,
                color=colours[str(key["module"])], linestyle=style,
                linewidth=1.5 if mean is not None else (1.0 if many else 1.2),
                alpha=0.85 if many and mean is None else 1.0,
                marker="." if len(t) <= 60 and mean is None else None, label=label)
    ax.set_xlabel(TIME_LABEL)
    label = ylabel or _value_label(df)
    if mean is not None:
        label += " (mean per %g s)" % mean
    ax.set_ylabel(label)
    ax.set_title(title or _default_title(df, "vectors"))
    ax.grid(True, alpha=0.3)
    if mean is None and _is_discrete(df["value"].to_numpy()):
        ax.yaxis.get_major_locator().set_params(integer=True)
    _legend(ax, len(series))
    return fig


def _value_label(df):
    names = list(pd.unique(df["name"].astype(str)))
    return names[0] if len(names) == 1 else "value"


def _is_discrete(values):
    finite = values[np.isfinite(values)]
    if not len(finite) or not np.all(finite == np.round(finite)):
        return False
    return len(np.unique(finite)) <= _MAX_DISCRETE and np.ptp(finite) <= 4 * _MAX_DISCRETE


def plot_histogram(df, bins=None, density=False, title=None, xlabel=None, size=(8, 4.5), dpi=100):
    """The distribution of each vector's values, one colour per module.
    Integer-valued data with few distinct values gets a bar per value (the
    vectors side by side); other data shares one set of bins, drawn as
    outlines. density=True shows fractions instead of counts."""
    fig = _figure(size, dpi)
    ax = fig.add_subplot()
    colours = _module_colours(df)
    series = _series(df)
    values = df["value"].to_numpy()
    finite = values[np.isfinite(values)]
    ylabel = "fraction of values" if density else "number of values"
    if bins is None and _is_discrete(values):
        levels = np.unique(finite).astype(np.int64)
        width = 0.8 / len(series)
        for k, (key, label, rows) in enumerate(series):
            v = rows["value"].to_numpy()
            v = v[np.isfinite(v)].astype(np.int64)
            counts = np.array([np.count_nonzero(v == x) for x in levels], dtype=float)
            if density and len(v):
                counts /= len(v)
            ax.bar(levels + (k - (len(series) - 1) / 2) * width, counts, width=width,
                   color=colours[str(key["module"])], label=label,
                   edgecolor="white", linewidth=0.5)
        ax.set_xticks(levels)
    else:
        edges = np.histogram_bin_edges(finite, bins=bins if bins else "auto") if len(finite) else 10
        if not isinstance(edges, int) and len(edges) > 201:
            edges = np.histogram_bin_edges(finite, bins=200)
        for key, label, rows in series:
            v = rows["value"].to_numpy()
            ax.hist(v[np.isfinite(v)], bins=edges, density=density, histtype="step", linewidth=1.5,
                    color=colours[str(key["module"])], label=label)
    ax.set_xlabel(xlabel or _value_label(df))
    ax.set_ylabel(ylabel)
    ax.set_title(title or "Distribution of " + _default_title(df, "values"))
    ax.grid(True, axis="y", alpha=0.3)
    ax.set_axisbelow(True)
    _legend(ax, len(series))
    return fig


def run_labels(df):
    """A label per row naming its run: "run 1"; "run 1 (2nd block)" when the
    same run number was appended again; the file in front when there are
    several files."""
    many_files = "file" in df and df["file"].nunique() > 1
    labels = []
    seen = {}
    keys = df[["file", "block", "run"]] if "file" in df else df[["block", "run"]].assign(file="")
    for f, block, run in keys[["file", "block", "run"]].itertuples(index=False):
        k = (f, block)
        if k not in seen:
            nth = sum(1 for (f2, _), (r2, _) in seen.items() if f2 == f and r2 == run) + 1
            text = "run %d" % run + (" (%s block)" % _ordinal(nth) if nth > 1 else "")
            seen[k] = (run, (f + ": " if many_files else "") + text)
        labels.append(seen[k][1])
    return labels


def _bar_text(h):
    if np.isnan(h):
        return ""
    if h == int(h) and abs(h) < 1e9:
        return "%d" % h
    return "%.4g" % h


def _ordinal(n):
    return "%d%s" % (n, {1: "st", 2: "nd", 3: "rd"}.get(n if n < 20 else n % 10, "th"))


def plot_scalars(df, title=None, size=None, dpi=100):
    """Bar charts of scalars: one panel per scalar name, a bar per module,
    and bars of several runs side by side (one colour per run, in a legend)."""
    df = df.assign(runlabel=run_labels(df))
    names = list(pd.unique(df["name"].astype(str)))
    runs = list(pd.unique(df["runlabel"]))
    colours = dict(zip(runs, _palette(len(runs))))
    if size is None:
        size = (8, 1.2 + 2.6 * len(names))
    fig = _figure(size, dpi)
    axes = fig.subplots(len(names), 1, squeeze=False)[:, 0]
    for ax, name in zip(axes, names):
        part = df[df["name"].astype(str) == name]
        modules = list(pd.unique(part["module"].astype(str)))
        x = np.arange(len(modules))
        width = 0.8 / len(runs)
        few = len(modules) * len(runs) <= 24
        for k, run in enumerate(runs):
            rows = part[part["runlabel"] == run]
            # the last value counts when a run records a scalar twice
            values = rows.groupby(rows["module"].astype(str))["value"].last()
            heights = values.reindex(modules).to_numpy()
            bars = ax.bar(x + (k - (len(runs) - 1) / 2) * width, heights, width=width,
                          color=colours[run], label=run, edgecolor="white", linewidth=0.5)
            if few:
                ax.bar_label(bars, labels=[_bar_text(h) for h in heights],
                             fontsize="x-small", padding=2)
        ax.set_xticks(x, modules, rotation=30 if len(modules) > 4 else 0,
                      ha="right" if len(modules) > 4 else "center")
        ax.set_ylabel(name)
        ax.margins(y=0.15)
        ax.grid(True, axis="y", alpha=0.3)
        ax.set_axisbelow(True)
    axes[-1].set_xlabel("module")
    _legend(axes[0], len(runs))
    fig.suptitle(title or _default_title(df, "scalars"))
    return fig
