#!/usr/bin/env python3
"""Fails when a list of the effects outside the code drifts from the effect
table: a list that leaves an effect out, a count ("eight effects") that is no
longer the number of effects, the user guide's table of effects, or the
effects `lumelo-trace --help` offers.

    check_effect_lists.py SOURCE_DIR EFFECT_TABLE LUMELO_TRACE
"""
import pathlib
import re
import subprocess
import sys

NUMBERS = "zero one two three four five six seven eight nine ten eleven twelve".split()

# Files with prose or word lists naming the effects; each holds at least one
# list of them.
LISTS = [
    "README.md",
    "docs/guide.md",
    "app/lumelo.h2m",
    "data/com.quarnfield.lumelo.metainfo.xml.in",
    "cmake/Packaging.cmake",
    "app/completions/lumelo.bash",
    "app/completions/_lumelo",
    "app/completions/lumelo.fish",
]
# A paragraph naming this many effects is taken for a list of them (fewer
# are prose, such as the pictures' captions).
LIST_THRESHOLD = 5


def names_in(text, names):
    return {name for name in names if re.search(rf"(?<![\w-]){re.escape(name)}(?![\w-])", text)}


def check_lists(path, text, names, problems):
    """Every paragraph that names several effects names all of them."""
    lists = 0
    for piece in re.split(r"\n\s*\n", text):
        found = names_in(piece, names)
        if len(found) >= LIST_THRESHOLD:
            lists += 1
            missing = [name for name in names if name not in found]
            if missing:
                where = next(line for line in piece.splitlines() if names_in(line, found))
                problems.append(f"{path}: a list of effects lacks {', '.join(missing)}: "
                                f"{where.strip()[:70]}…")
    if lists == 0:
        problems.append(f"{path}: no list of the effects found")


def check_counts(path, text, count, problems):
    for match in re.finditer(r"\b(\w+)\s+(?:light\s+)?effects\b", text, re.IGNORECASE):
        word = match.group(1).lower()
        if word in NUMBERS and NUMBERS.index(word) != count:
            problems.append(f'{path}: says "{match.group(0)}", the table has {count}')


def check_guide_table(path, text, table, problems):
    block = re.search(r"<!-- effects.*?-->\n(.*?)<!-- end of effects -->", text, re.S)
    if not block:
        problems.append(f"{path}: no table of effects between <!-- effects --> markers")
        return
    rows = []
    for line in block.group(1).splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) == 4 and cells[0].startswith("`"):
            rows.append((cells[0].strip("`"), cells[1], cells[2], cells[3]))
    if rows != table:
        problems.append(f"{path}: the table of effects differs from the effect table:\n"
                        f"  guide: {rows}\n  table: {table}")


def check_trace_help(trace, names, problems):
    help_text = subprocess.run([trace, "--help"], capture_output=True, text=True,
                               check=True).stdout
    match = re.search(r"--effect NAME\s+(.*)", help_text)
    offered = [name.strip() for name in match.group(1).split(",")] if match else []
    if offered != names:
        problems.append(f"lumelo-trace --help offers {offered}, the table has {names}")


def main():
    root = pathlib.Path(sys.argv[1])
    output = subprocess.run([sys.argv[2]], capture_output=True, text=True, check=True).stdout
    table = [tuple(line.split("\t")) for line in output.splitlines()]
    names = [row[0] for row in table]
    problems = []
    for relative in LISTS:
        text = (root / relative).read_text(encoding="utf-8")
        check_lists(relative, text, names, problems)
        check_counts(relative, text, len(names), problems)
    check_guide_table("docs/guide.md", (root / "docs/guide.md").read_text(encoding="utf-8"),
                      table, problems)
    check_trace_help(sys.argv[3], names, problems)
    for problem in problems:
        print(problem, file=sys.stderr)
    print(f"{len(names)} effects; {len(LISTS)} files and lumelo-trace --help checked, "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
