#!/usr/bin/env python3
"""Writes the constants of the engine's own exp, exp2, pow, sin, cos, tan and tan_pi.

Every number is worked out with mpmath at 256 bits and rounded once to the nearest
double; they are printed as hexadecimal floating-point literals, so the compiler reads
back exactly these bits.

- Split constants: ln 2, ln 2 / 64, pi/2 and pi cut into parts with short leading parts,
  so that a product of a part with a small integer, or with a number of few bits, is
  exact.
- Tail polynomials, coefficients lowest degree first, each a Chebyshev fit on an
  interval a little wider than the reduced arguments reach:
    exp:  (e^r - 1 - r) / r^2                          in r,       |r| <= 0.35
    sin:  (sin r - r) / r^3                            in z = r^2,  z <= 0.62
    cos:  (cos r - 1 + r^2/2) / r^4                    in z = r^2,  z <= 0.62
    log:  (2 atanh s - 2 s) / s^3                      in z = s^2,  z <= 0.0295
    cot:  (3 - z - 3 x cot x) / z^2                    in z = x^2,  z <= 0.62
    exp by 64ths: (e^r - 1 - r) / r^2                  in r,       |r| <= ln 2 / 128
  Each tail carries only a small share of its function's value, so its own error is
  scaled down by that share. Each fit is checked on a fine grid, before and after its
  coefficients are rounded, against bounds relative to the tail's value; the script
  stops if one misses them.
- The table of 2^(j/64), j = 0..63, for the exponential: each entry as a double whose bit
  pattern is the nearest double's less j 2^46 (so that adding k 2^46 for k = 64 m + j
  gives 2^m 2^(j/64)), and the rest of the entry relative to that nearest double.

Usage: gen_maths_constants.py [output path]   (default: src/maths/maths_constants.h)
Needs mpmath (Debian package python3-mpmath).
"""
import os
import struct
import sys

try:
    import mpmath as mp
except ImportError:
    sys.exit("gen_maths_constants.py needs mpmath: apt-get install python3-mpmath")

mp.mp.prec = 256
GRID = 4000
EXP_TABLE_BITS = 6
EXP_TABLE_SIZE = 1 << EXP_TABLE_BITS
# A hair beyond ln 2 / 128, as the rounded k and the split of ln 2 / 64 may leave it.
EXP_REDUCED_BOUND = mp.log(2) / (2 * EXP_TABLE_SIZE) * mp.mpf("1.001")


def to_double(x):
    return float(mp.mpf(x))


def to_bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def from_bits(b):
    return struct.unpack("<d", struct.pack("<Q", b % (1 << 64)))[0]


def round_to_bits(x, bits):
    """x rounded to the nearest number with `bits` significant bits."""
    x = mp.mpf(x)
    e = mp.floor(mp.log(abs(x), 2))
    unit = mp.mpf(2) ** (e - bits + 1)
    return to_double(mp.nint(x / unit) * unit)


def exp_tail(r):
    return mp.mpf(1) / 2 if r == 0 else (mp.exp(r) - 1 - r) / r**2


def sin_tail(z):
    if z == 0:
        return -mp.mpf(1) / 6
    r = mp.sqrt(z)
    return (mp.sin(r) - r) / (z * r)


def cos_tail(z):
    if z == 0:
        return mp.mpf(1) / 24
    r = mp.sqrt(z)
    return (mp.cos(r) - 1 + z / 2) / (z * z)


def cot_tail(z):
    if z < mp.mpf(10) ** -20:
        return mp.mpf(1) / 15 + 2 * z / 315
    x = mp.sqrt(z)
    return (3 - z - 3 * x * mp.cot(x)) / (z * z)


def log_tail(z):
    if z == 0:
        return mp.mpf(2) / 3
    s = mp.sqrt(z)
    return (2 * mp.atanh(s) - 2 * s) / (z * s)


# The fit itself must lie far below a double's last bit; rounding its coefficients may
# cost about one last bit of the tail, no more.
FIT_BOUND_LOG2 = -58
ROUNDED_BOUND_LOG2 = -52


def relative_error_log2(f, coefficients, lo, hi):
    worst = mp.mpf(0)
    for i in range(GRID + 1):
        x = mp.mpf(lo) + (mp.mpf(hi) - lo) * i / GRID
        p = mp.mpf(0)
        for c in reversed(coefficients):
            p = p * x + c
        worst = max(worst, abs(p / f(x) - 1))
    return float(mp.log(worst, 2)) if worst > 0 else -1000.0


def fit(name, f, lo, hi, terms, share_log2=0, fit_bound_log2=FIT_BOUND_LOG2):
    """Chebyshev fit with `terms` coefficients, rounded to doubles and checked.

    share_log2 bounds the tail's share of the function's value where that share is far
    below one: the bounds then hold for the tail's error scaled by its share.
    fit_bound_log2 loosens the fit's own bound where a shorter polynomial is worth a
    few hundredths of a last bit."""
    exact = list(reversed(mp.chebyfit(f, [lo, hi], terms)))  # lowest degree first
    coefficients = [to_double(c) for c in exact]
    fit_log2 = relative_error_log2(f, exact, lo, hi)
    rounded_log2 = relative_error_log2(f, [mp.mpf(c) for c in coefficients], lo, hi)
    fit_bound = fit_bound_log2 - share_log2
    rounded_bound = ROUNDED_BOUND_LOG2 - share_log2
    if fit_log2 > fit_bound or rounded_log2 > rounded_bound:
        sys.exit(f"{name}: relative fit error 2^{fit_log2:.1f}, rounded 2^{rounded_log2:.1f}; "
                 f"the bounds are 2^{fit_bound} and 2^{rounded_bound}")
    return coefficients, fit_log2, rounded_log2


def literal(x):
    return float.hex(x)


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "src", "maths", "maths_constants.h")

    ln2 = mp.log(2)
    half_pi = mp.pi / 2

    ln2_hi = round_to_bits(ln2, 42)
    half_pi_1 = round_to_bits(half_pi, 33)
    half_pi_2 = round_to_bits(half_pi - half_pi_1, 33)

    scalars = [
        ("kLn2", to_double(ln2), "ln 2, nearest double"),
        ("kLn2Tail", to_double(ln2 - to_double(ln2)), "ln 2 - kLn2"),
        ("kLn2Hi", ln2_hi, "ln 2 in 42 bits, exact times |k| < 2^11"),
        ("kLn2Lo", to_double(ln2 - ln2_hi), "ln 2 - kLn2Hi"),
        ("kInvLn2", to_double(1 / ln2), "1 / ln 2"),
        ("kTwoOverPi", to_double(2 / mp.pi), "2 / pi"),
        ("kHalfPi1", half_pi_1, "pi/2 in 33 bits, exact times |k| < 2^20"),
        ("kHalfPi2", half_pi_2, "the next 33 bits of pi/2"),
        ("kHalfPi3", to_double(half_pi - half_pi_1 - half_pi_2), "the rest of pi/2"),
        ("kSqrtHalf", to_double(mp.sqrt(mp.mpf(1) / 2)), "sqrt(1/2): log mantissas start here"),
    ]

    tables = [
        ("kExpTail", "(e^r - 1 - r) / r^2 in r, |r| <= 0.35",
         fit("exp", exp_tail, -0.35, 0.35, 11)),
        ("kSinTail", "(sin r - r) / r^3 in z = r^2, z <= 0.62",
         fit("sin", sin_tail, 0, 0.62, 7)),
        ("kCosTail", "(cos r - 1 + r^2/2) / r^4 in z = r^2, z <= 0.62",
         fit("cos", cos_tail, 0, 0.62, 7)),
        ("kLogTail", "(2 atanh s - 2 s) / s^3 in z = s^2, z <= 0.0295",
         fit("log", log_tail, 0, 0.0295, 8)),
    ]

    # tan(pi f): pi in 12 bits, so that its product with the 13 leading bits of a turn
    # has 25 bits and that product's square is exact; 3 times it in 14 bits, whose
    # product with those 13 bits has 27; and 3 x cot x = 3 - z - z^2 W(z), from which
    # both tan x and cot x follow by one quotient.
    pi_short = round_to_bits(mp.pi, 12)
    scalars += [
        ("kPi", to_double(mp.pi), "pi, nearest double"),
        ("kPiShort", pi_short, "pi in 12 bits: exact times a number of 13 bits"),
        ("kPiShortRest", to_double(mp.pi - pi_short), "pi - kPiShort"),
        ("kThreePiShort", 3 * pi_short, "3 kPiShort, in 14 bits"),
    ]
    # z^2 W(z) is under 1/80 of 3 x cot x.
    tables += [
        ("kCotTail", "(3 - z - 3 x cot x) / z^2 in z = x^2, z <= 0.62",
         fit("cot", cot_tail, 0, 0.62, 9, share_log2=-6)),
    ]

    # exp by 64ths of ln 2: k ln 2 / 64 in 36 bits is exact times |k| < 2^17, which covers
    # every k of |x| < 710; the reduced argument r lies within ln 2 / 128.
    ln2_64 = ln2 / EXP_TABLE_SIZE
    ln2_64_hi = round_to_bits(ln2_64, 36)
    scalars += [
        ("kSixtyFourOverLn2", to_double(EXP_TABLE_SIZE / ln2), "64 / ln 2"),
        ("kLn2By64Hi", ln2_64_hi, "ln 2 / 64 in 36 bits, exact times |k| < 2^17"),
        ("kLn2By64Lo", to_double(ln2_64 - ln2_64_hi), "ln 2 / 64 - kLn2By64Hi"),
    ]
    # The tail's share of e^r is under r^2/2 < 2^-16. Four coefficients leave at most
    # 2^-57 of the result (a sixteenth of its last bit), one fewer multiply-add than five.
    tables += [
        ("kExpTailBy64ths", "(e^r - 1 - r) / r^2 in r, |r| <= ln 2 / 128",
         fit("exp by 64ths", exp_tail, -EXP_REDUCED_BOUND, EXP_REDUCED_BOUND, 4,
             share_log2=-16, fit_bound_log2=-57)),
    ]
    steps = []
    rests = []
    for j in range(EXP_TABLE_SIZE):
        power = mp.mpf(2) ** (mp.mpf(j) / EXP_TABLE_SIZE)
        nearest = to_double(power)
        steps.append(from_bits(to_bits(nearest) - (j << (52 - EXP_TABLE_BITS))))
        rests.append(to_double((power - nearest) / nearest))
    lookups = [
        ("kExpTableScale", "2^(j/64) rounded, its bit pattern less j 2^46", steps),
        ("kExpTableRest", "(2^(j/64) - its nearest double) / that double", rests),
    ]

    lines = [
        "// Generated by tools/gen_maths_constants.py; do not edit by hand.",
        "// Split constants, tail polynomials and tables of the engine's exp, exp2, pow, sin, cos, tan and tan_pi.",
        "#pragma once",
        "",
        "// The layout is the generator's.",
        "// clang-format off",
        "namespace maths::constants {",
        "",
    ]
    for name, value, what in scalars:
        lines.append(f"inline constexpr double {name} = {literal(value)};  // {what}")
    for name, what, (coefficients, fit_log2, rounded_log2) in tables:
        lines.append("")
        lines.append(f"// {what}, lowest degree first;")
        lines.append(f"// relative error 2^{fit_log2:.1f}, with the coefficients rounded 2^{rounded_log2:.1f}")
        lines.append(f"inline constexpr double {name}[] = {{")
        for c in coefficients:
            lines.append(f"    {literal(c)},")
        lines.append("};")
    for name, what, values in lookups:
        lines.append("")
        lines.append(f"// {what}, for j = 0..{len(values) - 1}")
        lines.append(f"alignas(64) inline constexpr double {name}[] = {{")
        for v in values:
            lines.append(f"    {literal(v)},")
        lines.append("};")
    lines += ["", "}  // namespace maths::constants", "// clang-format on", ""]

    with open(out_path, "w", encoding="ascii") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
