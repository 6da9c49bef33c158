"""The tool's wildcard matcher against the simulator's own (cPatternMatcher,
through the patternprobe program): a table of keys with expected results,
and a few thousand generated cases that must agree in result and in the
compiled elements."""
import random

import pytest

from conftest import built_program, run
from corvex_results.pattern import PatternError, PatternMatcher, compile_pattern

# (pattern, text, expected, flags "dotted fullstring casesensitive")
TABLE = [
    # module paths as the results hold them
    ("**.TVR*", "tavel01.TVR", True, "111"),
    ("**.TVR*", "tavel01.TVRKL", True, "111"),
    ("**.TVR*", "tavel01.TVR.sub", False, "111"),
    ("*.TVR", "tavel01.TVR", True, "111"),
    ("*.TVR", "net.sub.TVR", False, "111"),
    ("**.TVR", "net.sub.TVR", True, "111"),
    ("tavel01.TVR?", "tavel01.TVRA", True, "111"),
    ("tavel01.TVR?", "tavel01.TVR", False, "111"),
    ("hop count.*", "hop count.mean", True, "111"),
    ("hop count.*", "hop count", False, "111"),
    ("#*", "#sent", True, "111"),
    ("**.HopCount", "tavel01.TVR.HopCount", True, "111"),
    ("HopCount", "hopcount", False, "111"),
    ("HopCount", "hopcount", True, "110"),
    # number ranges
    ("net.node[3..5]", "net.node[4]", True, "111"),
    ("net.node[3..5]", "net.node[6]", False, "111"),
    ("node[..]", "node[12]", True, "111"),
    ("node[..]", "node[]", False, "111"),
    ("x{3..5}", "x04", True, "111"),
    ("x{3..5}", "x45", False, "111"),
    ("[1..2]", "[1]", True, "111"),
    ("a\\[1..2]", "a[1..2]", True, "111"),
    ("node[99999999999999999999..]", "node[5]", False, "111"),
    ("x{..}", "x99999999999999999999999", True, "111"),
    # sets, escapes, substring mode, the empty pattern
    ("{a-c}x", "bx", True, "111"),
    ("{^a-c}x", "bx", False, "111"),
    ("{a-c}x", "Bx", True, "110"),
    ("{}a}", "}", True, "111"),
    ("{a-}", "-", True, "111"),
    ("a\\*b", "a*b", True, "111"),
    ("a\\*b", "axb", False, "111"),
    ("ab\\", "ab\\", True, "111"),
    ("ode", "node", True, "101"),
    ("*", "a.b", False, "111"),
    ("*", "a.b", True, "011"),
    ("?", ".", False, "111"),
    ("", "", True, "111"),
    ("", "a", False, "111"),
    ("**a**a**a**a**a**b", "a" * 60 + "c", False, "111"),
]


def probe(cases):
    """[(result, dump) or ("error", message)] from the simulator's matcher."""
    prog = built_program("CORVEX_PATTERNPROBE")
    lines = "".join("%s\t%s\t%s\n" % (flags, pattern, text) for pattern, text, flags in cases)
    proc = run([prog], input=lines)
    assert proc.returncode == 0, proc.stderr
    out = proc.stdout.split("\n")[:-1]
    assert len(out) == len(cases)
    return [tuple(line.split("\t", 1)) for line in out]


def ours(pattern, text, flags):
    try:
        m = PatternMatcher(pattern, flags[0] == "1", flags[1] == "1", flags[2] == "1")
    except PatternError as e:
        return ("error", str(e))
    return ("1" if m.matches(text) else "0", m.dump())


@pytest.mark.parametrize("pattern,text,expected,flags", TABLE)
def test_table(pattern, text, expected, flags):
    m = PatternMatcher(pattern, flags[0] == "1", flags[1] == "1", flags[2] == "1")
    assert m.matches(text) == expected


def test_unclosed_set_is_an_error():
    with pytest.raises(PatternError, match="unmatched '}' in expression"):
        PatternMatcher("ab{cd")
    with pytest.raises(PatternError, match="pattern `{x': unmatched"):
        compile_pattern("{x")
    assert compile_pattern(None) is None


def generated_cases(n, seed=23):
    rnd = random.Random(seed)
    tokens = ["a", "b", "x", "1", "2", ".", ".", "-", "[", "]", "^", "}", "\\", "\\*", "\\[",
              "*", "*", "**", "?", "{a-c}", "{^.}", "{}b}", "{^a-}", "{1..3}", "{..2}", "{2..}",
              "[0..2]", "[..]", "[1..]", "node", "net.", "{", "{a..b}", "A", "{A-Z}"]
    alphabet = "ab.x12[]-AB}"
    cases = []
    for _ in range(n):
        pattern = "".join(rnd.choice(tokens) for _ in range(rnd.randint(0, 6)))
        flags = "".join(rnd.choice("0111") for _ in range(3))
        if rnd.random() < 0.5:
            text = "".join(rnd.choice(alphabet) for _ in range(rnd.randint(0, 10)))
        else:
            # text shaped like the pattern, so that a good share of cases match
            text = pattern.replace("\\", "")
            for old, new in (("**", rnd.choice(["", "a.b", "x"])), ("*", rnd.choice(["", "ab", "a.b"])),
                             ("?", rnd.choice(["a", ".", ""])), ("{1..3}", rnd.choice(["2", "4", "02"])),
                             ("[0..2]", rnd.choice(["[1]", "[3]"])), ("{a-c}", rnd.choice(["b", "d", "B"]))):
                text = text.replace(old, new)
        cases.append((pattern, text, flags))
    return cases


def test_agrees_with_the_simulator():
    cases = [(p, t, f) for p, t, _, f in TABLE] + generated_cases(3000)
    theirs = probe(cases)
    mismatches = [(c, ours(*c), r) for c, r in zip(cases, theirs) if ours(*c) != r]
    assert not mismatches, "\n".join("%r: ours %r, simulator %r" % m for m in mismatches[:20])
    # the generated cases exercise both outcomes and the error
    results = {r[0] for r in theirs}
    assert results == {"0", "1", "error"}
