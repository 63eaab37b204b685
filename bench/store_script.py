#!/usr/bin/python3
"""The weighing path as a plain pyserial script does it, for bench/script_store_latency.

Reads the scale's ten-byte records (each followed by one further byte) from the serial
port named by the first argument, and stores each stable weight in ^PESAGEM(1,"T01") as
the program does: a kill, then a set, through one GT.M direct-mode process (the second
argument is its mumps; its environment is ours). Prints "ready" once it reads the port,
then after each store the CLOCK_MONOTONIC time in nanoseconds at which the set had run.
Ends at the line's end.
"""
import os
import subprocess
import sys
import time

import serial

RECORD = 10
PROMPT = b"GTM>"


def run(gtm, line):
    """Sends one line to GT.M and waits for the prompt that follows its run."""
    os.write(gtm.stdin.fileno(), line)
    seen = b""
    while not seen.endswith(PROMPT):
        chunk = os.read(gtm.stdout.fileno(), 4096)
        if not chunk:
            sys.exit("GT.M ended")
        seen += chunk


def main():
    port = serial.Serial(sys.argv[1], 115200)
    gtm = subprocess.Popen([sys.argv[2], "-direct"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    run(gtm, b"")
    print("ready", flush=True)
    record = b""
    while True:
        try:
            data = port.read(max(1, port.in_waiting))
        except (serial.SerialException, OSError):
            break
        for byte in data:
            record += bytes((byte,))
            if len(record) > RECORD:
                record = b""
            if len(record) != RECORD or record[:1] != b"2":
                continue
            weight = record[1:8].strip().replace(b",", b"")
            run(gtm, b'K ^PESAGEM(1,"T01")\n')
            run(gtm, b'S ^PESAGEM(1,"T01")=' + str(int(weight) * 10).encode() + b"\n")
            print(time.clock_gettime_ns(time.CLOCK_MONOTONIC), flush=True)
    gtm.stdin.close()
    gtm.wait()


main()
