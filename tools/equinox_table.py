#!/usr/bin/env python3
"""Writes the equinox days of 1900-2099 that the game's calendar uses, one per line:
"YYYY-MM-DD W" (W the weekday, 0 Sunday). The day of a year y is
floor(f * y - floor(y / 4) + c), with f, c = 0.24242, 35.84 in March and 0.24204, 39.01 in
September, evaluated here in exact rational arithmetic; the weekday comes from datetime.
Usage: equinox_table.py > tests/engine/data/equinox_days.txt"""
import datetime
import math
from fractions import Fraction

RULES = [(3, Fraction(24242, 100000), Fraction(3584, 100)), (9, Fraction(24204, 100000), Fraction(3901, 100))]

for year in range(1900, 2100):
    for month, factor, offset in RULES:
        day = math.floor(factor * year - year // 4 + offset)
        d = datetime.date(year, month, day)
        print(f"{d.isoformat()} {(d.weekday() + 1) % 7}")
