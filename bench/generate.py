#!/usr/bin/env python3
"""Writes a teachers list of N teachers to standard output, the same bytes for the same N.

Every third teacher is an executive; the others carry executive="false" or no attribute.
    generate.py N > teachers.xml
"""
import random
import sys

FIRST = ("Anna Bernd Clara David Elena Felix Greta Hanna Ivan Jana Karl Lena Marco Nina Oskar "
         "Paula Quirin Rosa Stefan Tanja Ulrich Vera Walter Xenia Yusuf Zoe").split()
LAST = ("Adler Bauer Conrad Dietrich Engel Fischer Graf Huber Imhof Jung Keller Lang Maier "
        "Neumann Otto Peters Quast Richter Schmidt Thomas Ulrich Vogel Weber Zimmermann").split()
DOMAINS = ("school.example", "college.example", "academy.example", "uni.example")


def main() -> None:
    count = int(sys.argv[1])
    rng = random.Random(20261221)
    out = sys.stdout
    out.write('<?xml version="1.0" encoding="ISO-8859-1"?>\n')
    out.write("<!-- generated teachers list -->\n<example>\n")
    for i in range(count):
        first, last = rng.choice(FIRST), rng.choice(LAST)
        if i % 3 == 0:
            opening = '  <teacher executive="true">\n'
        elif i % 3 == 1:
            opening = '  <teacher executive="false">\n'
        else:
            opening = "  <teacher>\n"
        out.write(opening)
        out.write(f"    <etrid>{100000 + i}</etrid>\n")
        out.write(f"    <name>{first} {last}</name>\n")
        out.write(f"    <email>{first.lower()}.{last.lower()}{i % 97}@{rng.choice(DOMAINS)}</email>\n")
        out.write("  </teacher>\n")
    out.write("</example>\n")


if __name__ == "__main__":
    main()
