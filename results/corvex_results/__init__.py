"""Reading, plotting and exporting Corvex result files.

    import corvex_results as cr
    vec = cr.read_vec("corvex.vec")   # vectorid, module, name, time, value
    sca = cr.read_sca("corvex.sca")   # run, network, block, module, name, value

Both take module= and name= patterns with the rules of ini-file keys
("**.TVR*", "hop count.*"). The plot_* functions turn such frames into
matplotlib figures; the corvex-results command wraps it all.
"""

__version__ = "0.1"

from .pattern import PatternError, PatternMatcher  # noqa: E402
from .readers import (  # noqa: E402
    ResultFileError, ResultFileWarning, file_kind, list_vectors, read_sca, read_vec, select)


def __getattr__(name):
    # matplotlib is imported only when a plot is asked for
    if name in ("plot_vectors", "plot_histogram", "plot_scalars"):
        from . import plots
        return getattr(plots, name)
    raise AttributeError(name)


__all__ = [
    "PatternError", "PatternMatcher", "ResultFileError", "ResultFileWarning",
    "file_kind", "list_vectors", "read_sca", "read_vec", "select",
    "plot_vectors", "plot_histogram", "plot_scalars",
]
