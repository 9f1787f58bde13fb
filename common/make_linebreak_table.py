#!/usr/bin/env python3
"""Writes linebreak_table.h and linebreak_table.cc beside this script: the
line-breaking class of every code point, from the Unicode Character
Database's LineBreak.txt, resolved and tailored as linebreak.h describes.

usage: make_linebreak_table.py [--check] [UNICODE_DIR]

UNICODE_DIR holds the database as Debian's unicode-data installs it
(default /usr/share/unicode): LineBreak.txt, EastAsianWidth.txt,
extracted/DerivedGeneralCategory.txt and emoji/emoji-data.txt. With --check
nothing is written: the exit status is 1 where the files differ from what
would be written.
"""
import os
import re
import sys

# The classes as linebreak.h's rules know them, in the order of the enum:
# Unicode's own, less those that LB1 resolves (AI, SG, XX, SA, CJ), and FS
# of the tailorings below.
CLASSES = ["BK", "CR", "LF", "NL", "SP", "ZW", "ZWJ", "CM", "WJ", "GL", "B2", "BA", "BB", "HY", "CB", "CL",
           "CP", "EX", "IN", "NS", "OP", "QU", "IS", "NU", "PO", "PR", "SY", "AL", "EB", "EM", "H2", "H3",
           "HL", "ID", "JL", "JV", "JT", "RI", "FS"]
WIDE = 0x40          # OP or CP of East Asian width F, W or H, which LB30 leaves out
PICTOGRAPHIC = 0x80  # an unassigned Extended_Pictographic code point, for LB30b
CODE_POINTS = 0x110000
BLOCK_BITS = 7

# The tailorings for a game's Japanese text box, each a range, its class and why.
TAILORINGS = [
    (0x3000, 0x3000, "SP", "the ideographic space is a space: a line breaks after a run of them, dropped there"),
    (0xFF10, 0xFF19, "NU", "full-width digits make numbers, as ASCII digits do"),
    (0xFF21, 0xFF3A, "AL", "full-width letters make words, as ASCII letters do"),
    (0xFF41, 0xFF5A, "AL", "full-width letters make words, as ASCII letters do"),
    (0xFF0C, 0xFF0C, "FS", "the full-width comma parts the digits of a number (IS) where it stands between two"),
    (0xFF0E, 0xFF0E, "FS", "the full-width full stop parts the digits of a number (IS) where it stands between two"),
    (0xFF5E, 0xFF5E, "NS", "Japanese Windows' code page gives the full-width tilde for the wave dash (NS)"),
]


def ranges(path, value_pattern=r"[^\s#;]+"):
    """Yields (first, last, value) for each data line of a UCD file."""
    line_form = re.compile(r"^([0-9A-F]{4,6})(?:\.\.([0-9A-F]{4,6}))?\s*;\s*(" + value_pattern + r")")
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = line_form.match(line)
            if m:
                first = int(m.group(1), 16)
                yield first, int(m.group(2), 16) if m.group(2) else first, m.group(3)


def version_of(path):
    with open(path, encoding="utf-8") as f:
        m = re.match(r"# LineBreak-(\d+\.\d+\.\d+)\.txt", f.readline())
    if not m:
        sys.exit(f"{path}: no version on its first line")
    return m.group(1)


def build(unicode_dir):
    path = lambda name: os.path.join(unicode_dir, name)
    line_break = ["XX"] * CODE_POINTS
    for first, last, value in ranges(path("LineBreak.txt")):
        line_break[first:last + 1] = [value] * (last - first + 1)
    category = ["Cn"] * CODE_POINTS
    for first, last, value in ranges(path("extracted/DerivedGeneralCategory.txt")):
        category[first:last + 1] = [value] * (last - first + 1)
    wide = bytearray(CODE_POINTS)
    for first, last, value in ranges(path("EastAsianWidth.txt")):
        if value in ("F", "W", "H"):
            wide[first:last + 1] = b"\1" * (last - first + 1)
    pictographic = bytearray(CODE_POINTS)
    for first, last, value in ranges(path("emoji/emoji-data.txt"), r"Extended_Pictographic\b"):
        pictographic[first:last + 1] = b"\1" * (last - first + 1)

    table = bytearray(CODE_POINTS)
    for c in range(CODE_POINTS):
        cls = line_break[c]
        # LB1: the classes that the rules do not take, resolved.
        if cls in ("AI", "SG", "XX"):
            cls = "AL"
        elif cls == "SA":
            cls = "CM" if category[c] in ("Mn", "Mc") else "AL"
        elif cls == "CJ":
            cls = "NS"  # the strict rules: no break before small kana or the long sound mark
        value = CLASSES.index(cls)
        if cls in ("OP", "CP") and wide[c]:
            value |= WIDE
        if pictographic[c] and category[c] == "Cn":
            value |= PICTOGRAPHIC
        table[c] = value
    for first, last, cls, _ in TAILORINGS:
        for c in range(first, last + 1):
            table[c] = CLASSES.index(cls)
    return table


def split(table):
    """The table as blocks of 2^BLOCK_BITS classes, each kept once, and the
    block of each stretch of code points."""
    size = 1 << BLOCK_BITS
    blocks, index, where = [], [], {}
    for start in range(0, CODE_POINTS, size):
        block = bytes(table[start:start + size])
        if block not in where:
            where[block] = len(blocks)
            blocks.append(block)
        index.append(where[block])
    return blocks, index


def c_rows(values, per_row=24):
    values = list(values)
    return "\n".join("    " + " ".join(f"{v}," for v in values[i:i + per_row]) for i in range(0, len(values), per_row))


def render(version, table):
    blocks, index = split(table)
    index_type = "uint8_t" if len(blocks) <= 256 else "uint16_t"
    source = f"LineBreak.txt of Unicode {version}"
    enum = "\n".join(f"  k{name}," for name in CLASSES)
    tailorings = "\n".join(f"//   U+{first:04X}{'' if first == last else f'..U+{last:04X}'} {cls}: {why}"
                           for first, last, cls, why in TAILORINGS)
    header = f"""// Generated by make_linebreak_table.py from {source}: do not edit.
//
// The line-breaking class of every code point: two stages, the block of
// each {1 << BLOCK_BITS} code points and the classes of each block. LB1 is applied (AI,
// SG and XX are AL; SA is CM for the marks, else AL; CJ is NS, as the strict
// rules have it), and these tailorings:
{tailorings}
#pragma once

#include <cstdint>

#define LINEBREAK_UNICODE_VERSION "{version}"

enum class LineBreakClass : uint8_t {{
{enum}
}};

constexpr uint8_t kLineBreakClassBits = 0x3F;
constexpr uint8_t kLineBreakWide = 0x{WIDE:02X};          // OP or CP of East Asian width F, W or H
constexpr uint8_t kLineBreakPictographic = 0x{PICTOGRAPHIC:02X};  // an unassigned Extended_Pictographic code point
constexpr unsigned kLineBreakBlockBits = {BLOCK_BITS};

extern const {index_type} kLineBreakBlocks[{len(index)}];
extern const uint8_t kLineBreakClasses[{len(blocks) << BLOCK_BITS}];
"""
    code = f"""// Generated by make_linebreak_table.py from {source}: do not edit.
#include "linebreak_table.h"

const {index_type} kLineBreakBlocks[{len(index)}] = {{
{c_rows(index)}
}};

const uint8_t kLineBreakClasses[{len(blocks) << BLOCK_BITS}] = {{
{c_rows(b for block in blocks for b in block)}
}};
"""
    return header, code


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    unicode_dir = args[0] if args else "/usr/share/unicode"
    line_break = os.path.join(unicode_dir, "LineBreak.txt")
    if not os.path.exists(line_break):
        print(f"{line_break}: no such file; install Debian's unicode-data (bash setup.sh test)", file=sys.stderr)
        return 1
    version = version_of(line_break)
    header, code = render(version, build(unicode_dir))
    here = os.path.dirname(os.path.abspath(__file__))
    stale = []
    for name, text in (("linebreak_table.h", header), ("linebreak_table.cc", code)):
        target = os.path.join(here, name)
        if check:
            try:
                with open(target, encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(name)
            except FileNotFoundError:
                stale.append(name)
        else:
            with open(target, "w", encoding="utf-8") as f:
                f.write(text)
    if stale:
        print(f"{', '.join(stale)}: not what {unicode_dir} gives (Unicode {version}); "
              f"run common/make_linebreak_table.py", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
