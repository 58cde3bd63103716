#!/usr/bin/env python3
"""Names every C++ function in the folders given that is longer than the limit (60 lines, from
the first line of its head to its closing brace) and exits 1 if there is one. MD5's four rounds,
written out step by step as RFC 1321 writes them, are the one exception."""
import pathlib
import re
import sys

LIMIT = 60
EXEMPT = {("md5ansi.cpp", "DigestTransform")}
CONTROL = re.compile(r"^\s*(if|for|while|switch|catch|else|do|try|namespace|class|struct|union|enum)\b")
FUNCTION_HEAD = re.compile(r"\)\s*(const|noexcept|override|final|mutable|->[^{;]*|\s)*$", re.S)


def code_only(text):
    """The text with comments, strings and characters blanked, line breaks kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) + len(m.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end]))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def long_functions(path):
    code = code_only(path.read_text(encoding="utf-8", errors="replace"))
    stack, head_start = [], 0  # each open brace: (is a function, its head's line, its name)
    for i, c in enumerate(code):
        if c == "{":
            head = code[head_start:i]
            inside = any(kind for kind, _, _ in stack)
            is_function = (not inside and not CONTROL.match(head) and "=" not in head.split("(")[0]
                           and FUNCTION_HEAD.search(head.split(":")[0] if re.search(r"\)\s*:[^:]", head) else head) is not None)
            name = re.findall(r"([~\w]+)\s*\(", head)
            first = head_start + (len(head) - len(head.lstrip()))
            stack.append((is_function, code.count("\n", 0, first) + 1, name[0] if name else "?"))
            head_start = i + 1
        elif c == "}":
            if stack:
                kind, line, name = stack.pop()
                if kind:
                    last = code.count("\n", 0, i) + 1
                    if last - line + 1 > LIMIT and (path.name, name) not in EXEMPT:
                        yield name, line, last - line + 1
            head_start = i + 1
        elif c == ";":
            head_start = i + 1


def main(folders):
    found = False
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            for name, line, length in long_functions(path):
                print(f"{path}:{line}: {name} is {length} lines long; at most {LIMIT}")
                found = True
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
