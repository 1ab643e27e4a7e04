#!/usr/bin/env python3
"""Turns the renderer's help text into a section 1 man page.

Usage: help-to-man.py HELP.txt VERSION OUT.1

The help text's layout is the input: a heading at the left margin starts a section; text indented
by four spaces is a paragraph, or an item (an option or an exit status) when a run of two spaces
divides its tag from its text or deeper-indented lines follow; deeper lines continue the item.
SYNOPSIS and EXAMPLES keep their lines as they are.
"""
import re
import sys

VERBATIM = {"SYNOPSIS", "EXAMPLES"}


def escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def tag(text):
    if not text.startswith("-"):
        return escape(text)
    words = []
    for word in text.split(" "):
        comma = "," if word.endswith(",") else ""
        word = word.rstrip(",")
        font = "B" if word.startswith("-") else "I"
        words.append(f"\\f{font}{escape(word)}\\fR{comma}")
    return " ".join(words)


def indent(line):
    return len(line) - len(line.lstrip(" "))


def convert(lines, version):
    out = [f'.TH QUILLON\\-VOICE 1 "" "Quillon Voice {version}" "User Commands"']
    section = None
    state = None  # "para", "item" or None (after a heading or a blank line)
    for number, line in enumerate(lines):
        following = lines[number + 1] if number + 1 < len(lines) else ""
        if not line.strip():
            if section in VERBATIM:
                continue
            state = None
            continue
        if indent(line) == 0:
            if section in VERBATIM:
                out.append(".fi")
            section = line.strip()
            out.append(f".SH {escape(section)}")
            if section in VERBATIM:
                out.append(".nf")
            state = None
            continue
        text = line.strip()
        if section in VERBATIM:
            out.append(escape(text))
            continue
        if indent(line) > 4 and state == "item":
            out.append(escape(text))
            continue
        split = re.match(r"(\S.*?)  +(\S.*)$", text)
        if split is None and following.strip() and indent(following) > 4:
            split = re.match(r"(\S+) (.*)$", text)
        if split:
            out += [".TP", tag(split.group(1)), escape(split.group(2))]
            state = "item"
        else:
            if state != "para":
                out.append(".PP")
            out.append(escape(text))
            state = "para"
    if section in VERBATIM:
        out.append(".fi")
    return "\n".join(out) + "\n"


def main():
    source, version, target = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        lines = f.read().splitlines()
    with open(target, "w", encoding="utf-8") as f:
        f.write(convert(lines, version))


if __name__ == "__main__":
    main()
