#!/usr/bin/env python3
"""Writes a large, realistic TRIDICKA input set into a folder.

    generate.py FOLDER --megabytes 10 --libraries 200 [--new-files 255] [--seed N]

FOLDER gets SEZNAM.TXT (the source listing), TRIDICKA.LIB (about half the
libraries, in mixed letter case) and NOVE.TXT (full paths of files that the
listing holds). Every byte follows from the arguments: the same arguments give
the same files on any machine. Lines end with CR LF.

The listing: a header block closed by a separator line, then one entry line per
file (name in columns 1-13, library in 14-22, size in 23-27, date in 28-33,
description from 34 to about column 75) with 0 to 3 continuation lines, the
libraries mixed at random with uneven shares, one entry in twenty filed under
its library's name in lower case.
"""

import argparse
import itertools
import os
import random
import sys

CRLF = b"\r\n"

# Base names of libraries; numbered copies make up larger catalogues.
LIBRARY_WORDS = [
    "GAMES", "UTIL", "DEMO", "TEXTY", "GRAFIKA", "HUDBA", "DOS", "WINDOWS", "OS2", "LINUX",
    "FORTRAN", "C", "ASM", "BASIC", "SITE", "KOMUNIK", "ANTIVIR", "ARCHIV", "DATABAZE", "SKOLA",
    "FIDO", "BBS", "TISK", "FONTY", "OBRAZKY", "ZVUK", "VIDEO", "DRIVERS", "SHARE", "MODEM",
    "EDITOR", "TABULKY", "JAZYKY", "MATIKA", "FYZIKA", "CHEMIE", "MAPY", "HRY", "SACHY", "NOVINY",
]

NAME_WORDS = [
    "ARJ", "PKZ", "LHA", "DOOM", "CHESS", "EDIT", "TP", "BC", "VGA", "SB", "FONT", "PIC", "GIF",
    "MOD", "XM", "TERM", "MAIL", "FIX", "NC", "VC", "DISK", "SCAN", "TOOL", "CAD", "TEX", "DICT",
    "KAM", "CS", "KBD", "NET", "IPX", "TCP", "WIN", "DRV", "GAME", "QUAK", "DUNE", "TETR",
]

EXTENSIONS = ["ZIP"] * 8 + ["ARJ"] * 4 + ["LZH", "RAR", "TXT", "EXE", "GIF", "DOC", "PAS", "C"]

DESCRIPTION_WORDS = (
    "program pro praci se soubory archivy novou verzi opravena chyba podpora pameti EMS XMS "
    "graficky editor textovy prohlizec hra strategie akcni logicka pro dva hrace s grafikou VGA "
    "SVGA zvukem Sound Blaster Gravis ovladac tiskarny LaserJet jehlicky fonty ceske klavesnice "
    "kodovani Kamenickych Latin2 prevodnik sitova podpora Novell NetWare komunikacni terminal "
    "modem Zmodem Hydra mailer FidoNet echomail utilita disku defragmentace zaloha obnova antivirovy "
    "test databaze kartoteka ucetnictvi skladu faktury slovnik anglicko cesky verze shareware "
    "freeware demo plna registrace autor zdrojove texty Fortran C assembler knihovna rutin "
    "navod dokumentace v cestine anglictine vyzaduje 386 486 Pentium 4MB RAM Windows OS/2"
).split()

HEADER = [
    "Orvanix BBS - kompletni seznam souboru ve vsech knihovnach",
    "Seznam je generovan automaticky kazdou noc, posledni aktualizace viz datum souboru.",
    "",
    "Soubory z knihoven oznacenych jako volne si mohou stahnout i anonymni uzivatele.",
    "Pripominky k seznamu posilejte sysopovi na adresu sysop@orvanix.cz.",
    "",
    "Soubor       Knihovna Velik Datum Popis",
    "============================================================================",
]


def library_names(count, rng):
    """`count` distinct names of at most nine characters, with MAIN and a sysop library."""
    names = ["MAIN", "_SYSOP"][: min(count, 2)]
    serial = 0
    while len(names) < count:
        word = LIBRARY_WORDS[serial % len(LIBRARY_WORDS)]
        copy = serial // len(LIBRARY_WORDS)
        name = word if copy == 0 else (word[: 9 - len(str(copy))] + str(copy))
        if name not in names:
            names.append(name)
        serial += 1
    rng.shuffle(names)
    return names


def base36(n, width):
    digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    out = []
    for _ in range(width):
        out.append(digits[n % 36])
        n //= 36
    return "".join(reversed(out))


class Descriptions:
    """Description texts cut to end near a target column, drawn from a fixed pool."""

    def __init__(self, rng):
        self.pool = []
        for _ in range(4096):
            words = []
            length = 0
            while length < 60:
                word = rng.choice(DESCRIPTION_WORDS)
                words.append(word)
                length += len(word) + 1
            self.pool.append(" ".join(words))
        self.rng = rng

    def text(self, width):
        words = self.rng.choice(self.pool)
        if len(words) > width:
            cut = words.rfind(" ", 0, width + 1)
            words = words[: cut if cut > 0 else words.find(" ")]
        return words


def generate(folder, megabytes, library_count, new_file_count, seed):
    rng = random.Random(seed)
    names = library_names(library_count, rng)
    # Uneven shares: a few large libraries, many small ones.
    weights = [rng.lognormvariate(0.0, 1.0) for _ in names]
    cumulative = list(itertools.accumulate(weights))
    population = range(len(names))
    descriptions = Descriptions(rng)
    target = int(megabytes * 1000 * 1000)
    chosen = []  # reservoir of (library, file name) for NOVE.TXT
    entries = 0
    written = 0
    with open(os.path.join(folder, "SEZNAM.TXT"), "wb") as out:
        chunk = []
        for line in HEADER:
            chunk.append(line.encode("ascii") + CRLF)
            written += len(line) + 2
        # Every library at least once, so the catalogue has exactly `library_count` names.
        order = list(range(len(names)))
        rng.shuffle(order)
        pending = order
        while written < target or pending:
            library = pending.pop() if pending else rng.choices(population, cum_weights=cumulative)[0]
            stem = rng.choice(NAME_WORDS)
            file_name = stem + base36(entries, 8 - len(stem)) + "." + rng.choice(EXTENSIONS)
            size = rng.randrange(1, 99999) if rng.random() < 0.05 else rng.randrange(1, 2000)
            date = " %02d-%02d" % (rng.randrange(1, 13), rng.randrange(90, 100))
            field = names[library].lower() if rng.random() < 0.05 else names[library]
            head = file_name.ljust(13) + field.ljust(9) + ("%5d" % size) + date + " "
            line = head + descriptions.text(rng.randrange(42, 76) - len(head))
            chunk.append(line.encode("ascii") + CRLF)
            written += len(line) + 2
            for _ in range(rng.choices((0, 1, 2, 3), (40, 30, 20, 10))[0]):
                line = " " * 33 + descriptions.text(rng.randrange(20, 43))
                chunk.append(line.encode("ascii") + CRLF)
                written += len(line) + 2
            entries += 1
            if len(chosen) < new_file_count:
                chosen.append((library, file_name))
            else:
                slot = rng.randrange(entries)
                if slot < new_file_count:
                    chosen[slot] = (library, file_name)
            if len(chunk) >= 4096:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))

    free = [name for name in names if rng.random() < 0.5]
    with open(os.path.join(folder, "TRIDICKA.LIB"), "wb") as out:
        for name in free:
            out.write((name.lower() if rng.random() < 0.3 else name).encode("ascii") + CRLF)

    rng.shuffle(chosen)
    with open(os.path.join(folder, "NOVE.TXT"), "wb") as out:
        for library, file_name in chosen:
            path = "C:\\BBS\\FILES\\" + names[library] + "\\" + file_name
            out.write((path.lower() if rng.random() < 0.2 else path).encode("ascii") + CRLF)
    return written, entries


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder")
    parser.add_argument("--megabytes", type=float, required=True, help="listing size, in 10^6 bytes")
    parser.add_argument("--libraries", type=int, required=True, help="distinct libraries, 1 to 255")
    parser.add_argument("--new-files", type=int, default=255, help="paths in NOVE.TXT, at most 255")
    parser.add_argument("--seed", type=int, default=1995)
    args = parser.parse_args()
    if not 1 <= args.libraries <= 255 or not 0 <= args.new_files <= 255:
        parser.error("--libraries must be 1..255 and --new-files 0..255")
    os.makedirs(args.folder, exist_ok=True)
    seed = args.seed * 1_000_003 + args.libraries * 1009 + int(args.megabytes * 1000)
    size, entries = generate(args.folder, args.megabytes, args.libraries, args.new_files, seed)
    print("%s: %d bytes, %d entries, %d libraries" % (args.folder, size, entries, args.libraries), file=sys.stderr)


if __name__ == "__main__":
    main()
