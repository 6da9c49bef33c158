"""Wildcard patterns with the matching rules of ini-file keys.

The same syntax that selects modules and vectors in corvex.ini selects them
here, so that a pattern copied from an ini file means the same thing:

* ``**`` matches any sequence of characters; ``*`` matches any sequence that
  does not cross a ``.`` (in dotted-path mode, the default);
* ``?`` matches one character (not ``.`` in dotted-path mode);
* ``{a-z_}`` and ``{^0-9}`` are character sets and negated sets;
* ``{3..5}``, ``{..9}`` and ``[3..5]`` after a literal match a decimal number
  in the range (``node[3..5]`` matches ``node[4]``);
* a backslash takes the next character literally.

Matching works on characters of a Python string; module paths and names are
ASCII in practice, and case folding (``casesensitive=False``) only folds
ASCII letters, as the simulator does.
"""

__all__ = ["PatternError", "PatternMatcher", "compile_pattern"]

LITERAL, ANY_CHAR, CHAR_BUT_DOT, CHAR_SET, NEGATED_CHAR_SET, NUMBER_RANGE, \
    ANY_SEQUENCE, SEQUENCE_WITHOUT_DOT, END = range(9)

# Numbers in patterns and texts saturate at the simulator's long.
_LONG_MAX = 2**63 - 1


class PatternError(ValueError):
    """A pattern that cannot be compiled (a character set without its "}")."""


def _upper(c):
    return c.upper() if "a" <= c <= "z" else c


def _read_number(s, i):
    """The decimal number at s[i:] (saturating) and the index after it."""
    j = i
    while j < len(s) and "0" <= s[j] <= "9":
        j += 1
    return min(int(s[i:j]), _LONG_MAX), j


def _parse_num_range(s, i, closing):
    """(lo, hi, end) when s[i] opens a number range closed by `closing`, else
    None. -1 stands for an open side. end is after "}" but on "]": the
    closing bracket is matched literally as the start of the next literal."""
    j = i + 1
    lo = hi = -1
    if j < len(s) and "0" <= s[j] <= "9":
        lo, j = _read_number(s, j)
    if s[j:j + 2] != "..":
        return None
    j += 2
    if j < len(s) and "0" <= s[j] <= "9":
        hi, j = _read_number(s, j)
    if j >= len(s) or s[j] != closing:
        return None
    return lo, hi, (j + 1 if closing == "}" else j)


class _Elem:
    __slots__ = ("kind", "text", "lo", "hi")

    def __init__(self, kind, text="", lo=-1, hi=-1):
        self.kind, self.text, self.lo, self.hi = kind, text, lo, hi


class PatternMatcher:
    """A compiled pattern: PatternMatcher("**.TVR*").matches("net.TVRA")."""

    def __init__(self, pattern="", dottedpath=True, fullstring=True, casesensitive=True):
        self.pattern = pattern
        self.casesensitive = casesensitive
        self._elems = self._compile(pattern, dottedpath, fullstring)
        self._sequences = sum(e.kind in (ANY_SEQUENCE, SEQUENCE_WITHOUT_DOT) for e in self._elems)

    # -- compiling --------------------------------------------------------
    def _compile(self, s, dottedpath, fullstring):
        elems = []
        i, n = 0, len(s)
        while i < n:
            c = s[i]
            if s.startswith("**", i):
                elems.append(_Elem(ANY_SEQUENCE))
                i += 2
            elif c == "*":
                elems.append(_Elem(SEQUENCE_WITHOUT_DOT if dottedpath else ANY_SEQUENCE))
                i += 1
            elif c == "?":
                elems.append(_Elem(CHAR_BUT_DOT if dottedpath else ANY_CHAR))
                i += 1
            elif c == "{" and _parse_num_range(s, i, "}"):
                lo, hi, i = _parse_num_range(s, i, "}")
                elems.append(_Elem(NUMBER_RANGE, lo=lo, hi=hi))
            elif c == "{":
                i = self._parse_set(s, i, elems)
            elif c == "[" and elems and elems[-1].kind == LITERAL and _parse_num_range(s, i, "]"):
                lo, hi, i = _parse_num_range(s, i, "]")
                elems.append(_Elem(NUMBER_RANGE, lo=lo, hi=hi))
            else:
                i = self._parse_literal(s, i, elems)
        if not fullstring:
            if not elems or elems[-1].kind != ANY_SEQUENCE:
                elems.append(_Elem(ANY_SEQUENCE))
            if elems[0].kind != ANY_SEQUENCE:
                elems.insert(0, _Elem(ANY_SEQUENCE))
        elems.append(_Elem(END))
        return elems

    @staticmethod
    def _parse_literal(s, i, elems):
        out = []
        n = len(s)
        while i < n and s[i] not in "*?{":
            c = s[i]
            if c == "\\":
                # an escaped "[" opens no range; a lone trailing backslash is itself
                out.append(s[i + 1] if i + 1 < n else "\\")
                i += 2 if i + 1 < n else 1
                continue
            if c == "[" and _parse_num_range(s, i, "]"):
                # the bracket is matched literally, the range is the next element
                out.append("[")
                break
            out.append(c)
            i += 1
        elems.append(_Elem(LITERAL, "".join(out)))
        return i

    def _parse_set(self, s, i, elems):
        i += 1  # "{"
        kind = CHAR_SET
        if i < len(s) and s[i] == "^":
            kind = NEGATED_CHAR_SET
            i += 1
        pairs = []
        first = True  # a "}" right after the opening is a member
        n = len(s)
        while i < n and (s[i] != "}" or first):
            first = False
            lo = hi = s[i]
            if i + 2 < n and s[i + 1] == "-" and s[i + 2] != "}":
                hi = s[i + 2]
                i += 3
            else:
                i += 1
            if not self.casesensitive:
                lo, hi = _upper(lo), _upper(hi)
            pairs.append(lo + hi)
        if i >= n:
            raise PatternError("unmatched '}' in expression")
        elems.append(_Elem(kind, "".join(pairs)))
        return i + 1

    # -- matching ---------------------------------------------------------
    def matches(self, text):
        """True when the whole text (or, for fullstring=False, a part of it) matches."""
        elems = self._elems
        if self.casesensitive and len(elems) >= 2 and len(text) >= 2:
            last = elems[-2]
            if last.kind == LITERAL and len(last.text) >= 2 and not text.endswith(last.text[-2:]):
                return False
        # with several sequences plain backtracking can take exponential
        # time; remembering failed (element, position) pairs bounds it
        failed = set() if self._sequences >= 3 else None
        return self._match(text, 0, 0, failed)

    def _in_set(self, c, pairs):
        if not self.casesensitive:
            c = _upper(c)
        return any(pairs[k] <= c <= pairs[k + 1] for k in range(0, len(pairs) - 1, 2))

    def _match(self, s, pos, i, failed):
        elems = self._elems
        n = len(s)
        while True:
            e = elems[i]
            k = e.kind
            if k == LITERAL:
                lit = e.text
                part = s[pos:pos + len(lit)]
                if self.casesensitive:
                    if part != lit:
                        return False
                elif len(part) != len(lit) or any(_upper(a) != _upper(b) for a, b in zip(part, lit)):
                    return False
                pos += len(lit)
            elif k == ANY_CHAR:
                if pos >= n:
                    return False
                pos += 1
            elif k == CHAR_BUT_DOT:
                if pos >= n or s[pos] == ".":
                    return False
                pos += 1
            elif k in (CHAR_SET, NEGATED_CHAR_SET):
                if pos >= n or self._in_set(s[pos], e.text) != (k == CHAR_SET):
                    return False
                pos += 1
            elif k == NUMBER_RANGE:
                if pos >= n or not "0" <= s[pos] <= "9":
                    return False
                num, pos = _read_number(s, pos)
                if (e.lo >= 0 and num < e.lo) or (e.hi >= 0 and num > e.hi):
                    return False
            elif k in (ANY_SEQUENCE, SEQUENCE_WITHOUT_DOT):
                stop_at_dot = k == SEQUENCE_WITHOUT_DOT
                if elems[i + 1].kind == END:
                    return not stop_at_dot or "." not in s[pos:]
                if failed is not None and (i, pos) in failed:
                    return False
                p = pos
                while True:
                    if self._match(s, p, i + 1, failed):
                        return True
                    if p >= n or (stop_at_dot and s[p] == "."):
                        break
                    p += 1
                if failed is not None:
                    failed.add((i, pos))
                return False
            else:  # END
                return pos == n
            i += 1

    def dump(self):
        """The compiled elements as text, in the simulator's dump() notation."""
        out = []
        for e in self._elems:
            out.append({
                LITERAL: lambda: '"%s"' % e.text,
                ANY_CHAR: lambda: "?!",
                CHAR_BUT_DOT: lambda: "?",
                CHAR_SET: lambda: "SET(%s)" % e.text,
                NEGATED_CHAR_SET: lambda: "NEGSET(%s)" % e.text,
                NUMBER_RANGE: lambda: "%d..%d" % (e.lo, e.hi),
                ANY_SEQUENCE: lambda: "**",
                SEQUENCE_WITHOUT_DOT: lambda: "*",
                END: lambda: "",
            }[e.kind]())
        return " ".join(out) + " "

    def __repr__(self):
        return "PatternMatcher(%r)" % self.pattern


def compile_pattern(pattern):
    """A matcher for a filter pattern, or None (match everything) for None.
    Filters use the rules of ini keys: dotted paths, whole string, case-sensitive."""
    if pattern is None:
        return None
    try:
        return PatternMatcher(pattern, True, True, True)
    except PatternError as e:
        raise PatternError("pattern `%s': %s" % (pattern, e)) from None
