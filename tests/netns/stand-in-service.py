#!/usr/bin/env python3
"""A push-mail service of the tests' own: it owns the port, logs each digest it reads with the
time it read it, drops every Nth datagram after reading it (it writes those to a file of their
own instead) and logs every 41st of the others twice (those in a file of their own too). It ends
after a second without a datagram once one has come.
usage: stand-in-service.py ADDRESS PORT EVERY LOG DROPPED READY [DOUBLED]"""
import datetime
import socket
import sys

address, port, every, log_path, dropped_path, ready_path = sys.argv[1:7]
doubled_path = sys.argv[7] if len(sys.argv) > 7 else "/dev/null"
every = int(every)
service = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
service.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
service.bind((address, int(port)))
with open(ready_path, "w") as ready:
    ready.write("ready\n")
read = 0
with open(log_path, "w") as log, open(dropped_path, "w") as dropped, \
        open(doubled_path, "w") as doubled:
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
        line = now.strftime("%Y-%m-%dT%H:%M:%S.%fZ") + " read " + text + " from client\n"
        log.write(line)
        if read % 41 == 0:
            log.write(line)
            doubled.write(text + "\n")
