#!/usr/bin/env python3
"""What a user might write instead: read the listing once into memory, group its
lines by library and write the sections. Same listings as TRIDICKA for a
well-formed listing; no news file.   peer.py SOURCE COMPLETE ANONYMOUS"""
import sys

source, complete, anonymous = sys.argv[1:4]
with open(source, "rb") as f:
    lines = f.read().split(b"\r\n")
start = next(i for i, line in enumerate(lines) if line[:12] == b"=" * 12) + 1
body = lines[start:-1] if lines[-1] == b"" else lines[start:]
with open("TRIDICKA.LIB", "rb") as f:
    free = {line[:9].ljust(9).upper() for line in f.read().split(b"\r\n")}
sections = {}
section = None
for line in body:
    if section is None or line[:1] != b" ":
        section = sections.setdefault(line[13:22].upper(), [])
    section.append(line + b"\r\n")
names = sorted({field.upper() for field in sections if field and field[:2] != b"  "})
with open(complete, "wb") as all_out, open(anonymous, "wb") as free_out:
    for name in names:
        text = b"Knihovna " + name + b"\r\n" + b"=" * 18 + b"\r\n\r\n" + b"".join(sections.get(name, [])) + b"\r\n\r\n"
        all_out.write(text)
        if name in free:
            free_out.write(text)
