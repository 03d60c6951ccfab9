#!/usr/bin/env python3
"""The same count done plainly, as a yardstick for bench/whole_run.sh.

Reads a USERS file 400 bytes at a time through a buffered file, counts the raw
city field (24 bytes at offset 25) of every record whose security level (the
byte at offset 107) reaches MIN_SECURITY with collections.Counter, and prints
the ranked list. No labels are made: this is the least work a script does for
the same pass.

usage: count_cities.py USERS MIN_SECURITY
"""

import collections
import sys

RECORD_SIZE = 400
CITY = slice(25, 49)
SECURITY = 107


def main():
    path, min_security = sys.argv[1], int(sys.argv[2])
    counts = collections.Counter()
    with open(path, "rb") as users:
        while True:
            record = users.read(RECORD_SIZE)
            if len(record) < RECORD_SIZE:
                break
            if record[SECURITY] >= min_security:
                counts[record[CITY]] += 1
    out = sys.stdout.buffer
    out.write(b"".join(b"%7d  %s\n" % (n, city) for city, n in counts.most_common()))
    out.write(b"%d cities found.\n" % len(counts))


if __name__ == "__main__":
    main()
