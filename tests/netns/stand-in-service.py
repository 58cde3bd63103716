#!/usr/bin/env python3
"""A push-mail service of the tests' own: it owns the port, logs each digest it reads with the
time it read it, and drops every Nth datagram after reading it (it writes those to a file of
their own instead). It ends after a second without a datagram once one has come.
usage: stand-in-service.py ADDRESS PORT EVERY LOG DROPPED READY"""
import datetime
import socket
import sys

address, port, every, log_path, dropped_path, ready_path = sys.argv[1:7]
every = int(every)
service = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
service.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
service.bind((address, int(port)))
with open(ready_path, "w") as ready:
    ready.write("ready\n")
read = 0
with open(log_path, "w") as log, open(dropped_path, "w") as dropped:
    log.write("service listening on %s:%s\n" % (address, port))
    while True:
        service.settimeout(1 if read else 30)
        try:
            payload = service.recv(2048)
        except socket.timeout:
            break
        read += 1
        text = payload.decode("ascii", "replace")
        if read % every == 0:
            dropped.write(text + "\n")
            continue
        now = datetime.datetime.now(datetime.timezone.utc)
        log.write(now.strftime("%Y-%m-%dT%H:%M:%S.%fZ") + " read " + text + " from client\n")
