#!/usr/bin/env python3
# Prints "K<TAB>PATH" for each path on standard input (one a line): the part of N that
# quillon-voice --shard puts it in, FNV-1a 64 over the path's UTF-8 bytes modulo N, worked out here
# on its own. Usage: part-of.py N < paths
import sys

count = int(sys.argv[1])
for line in sys.stdin:
    path = line.rstrip("\n")
    if path:
        key = 0xCBF29CE484222325
        for byte in path.encode():
            key = ((key ^ byte) * 0x100000001B3) % 2**64
        print(f"{key % count}\t{path}")
