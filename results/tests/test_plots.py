"""Plots rendered headless (Agg): the image has the asked size, is not blank,
and shows a colour per module and a legend."""
import matplotlib
import numpy as np
import pytest

matplotlib.use("Agg")
from matplotlib import colormaps  # noqa: E402
from matplotlib.image import imread  # noqa: E402

from corvex_results import plot_histogram, plot_scalars, plot_vectors, read_sca, read_vec  # noqa: E402

TAB10 = [np.array(colormaps["tab10"](i)[:3]) for i in range(10)]


def vec_text(modules=("net.a", "net.b", "net.c"), n=400, discrete=True):
    rng = np.random.default_rng(7)
    lines = []
    for i, m in enumerate(modules):
        lines.append('vector %d  "%s"  "queue length"  1\n' % (i, m))
    for k in range(n):
        i = k % len(modules)
        v = rng.integers(0, 4) + i if discrete else rng.normal(i, 1.0)
        lines.append("%d\t%.12g\t%.12g\n" % (i, k * 0.01, v))
    return "".join(lines)


def render(fig, path):
    fig.savefig(path)
    return imread(path)


def palette_shares(img):
    """The share of the image's pixels drawn in each palette colour: every
    coloured (not grey) pixel counts for the nearest one, so that thin
    antialiased lines count too."""
    rgb = img[:, :, :3].reshape(-1, 3)
    coloured = rgb[rgb.max(axis=1) - rgb.min(axis=1) > 0.15]
    nearest = np.argmin([np.linalg.norm(coloured - c, axis=1) for c in TAB10], axis=0)
    return np.bincount(nearest, minlength=10) / len(rgb)


def check_image(img, width, height, colours):
    assert img.shape[:2] == (height, width)
    non_white = np.mean(np.any(img[:, :, :3] < 0.95, axis=2))
    assert 0.02 < non_white < 0.9  # drawn on, yet not a solid block
    shares = palette_shares(img)
    for c in colours:
        assert shares[c] > 0.002, "colour %d missing: %s" % (c, shares)


@pytest.mark.parametrize("kind", ["line", "step", "mean", "hist", "hist-continuous", "hist-density"])
def test_vector_plots(write, tmp_path, kind):
    df = read_vec(write("a.vec", vec_text(discrete=kind != "hist-continuous")))
    if kind.startswith("hist"):
        fig = plot_histogram(df, density=kind == "hist-density", size=(6, 4), dpi=80)
    else:
        fig = plot_vectors(df, step=kind == "step", mean=1.0 if kind == "mean" else None, size=(6, 4), dpi=80)
    ax = fig.axes[0]
    assert ax.get_xlabel() == ("queue length" if kind.startswith("hist") else "simulation time [s]")
    assert [t.get_text() for t in ax.get_legend().get_texts()] == ["net.a", "net.b", "net.c"]
    check_image(render(fig, str(tmp_path / "p.png")), 480, 320, [0, 1, 2])


def test_discrete_histogram_has_a_bar_per_value(write):
    df = read_vec(write("a.vec", vec_text(modules=("net.a",), n=50)))
    ax = plot_histogram(df).axes[0]
    assert [t for t in ax.get_xticks()] == sorted(set(df["value"].astype(int)))
    assert sum(p.get_height() for p in ax.patches) == 50


def test_scalar_bars_grouped_by_run(write, tmp_path):
    sca = write("c.sca", 'run 1 "net"\nscalar "net.a" \t"#sent" \t4\nscalar "net.b" \t"#sent" \t9\n'
                         'scalar "net.a" \t"#received" \t7\n'
                         'run 2 "net"\nscalar "net.a" \t"#sent" \t5\nscalar "net.b" \t"#sent" \t3\n'
                         'run 1 "net"\nscalar "net.a" \t"#sent" \t6\n')
    fig = plot_scalars(read_sca(sca), dpi=50)
    assert [ax.get_ylabel() for ax in fig.axes] == ["#sent", "#received"]
    legend = fig.axes[0].get_legend()
    assert [t.get_text() for t in legend.get_texts()] == ["run 1", "run 2", "run 1 (2nd block)"]
    heights = {(p.get_facecolor()[:3], round(p.get_x(), 3)): p.get_height() for p in fig.axes[0].patches}
    assert sorted(h for h in heights.values() if not np.isnan(h)) == [3, 4, 5, 6, 9]
    check_image(render(fig, str(tmp_path / "s.png")), 400, int(round(50 * (1.2 + 2.6 * 2))), [0, 1, 2])
