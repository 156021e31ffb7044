# Listens on N free loopback ports and prints them on one line; with "1" as
# the second argument it ignores SIGTERM (a server that survives a stop).
import signal
import socket
import sys
import time

count, stubborn = int(sys.argv[1]), sys.argv[2] == "1"
if stubborn:
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
sockets = []
for _ in range(count):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen()
    sockets.append(s)
print(" ".join(str(s.getsockname()[1]) for s in sockets), flush=True)
while True:
    time.sleep(60)
