#!/usr/bin/env python3
"""A private print spooler for one test: its own cupsd, configured in a
temporary folder, and a loopback listener standing for a raw printer port
per queue (one connection is one job, its bytes kept in
jobs/QUEUE/job-N.bin, renamed from job-N.part when the connection closes). Python standard library only.

    testprinter.py DIR QUEUE[,QUEUE...] [DEFAULT]

makes the queues (raw: no driver) on their listeners, makes DEFAULT (or the
first queue) the default destination, writes DIR/ready holding the socket
path for CUPS_SERVER, then runs until it is ended (SIGTERM or SIGINT, or
standard input closed when it is not a terminal), and ends cupsd by its
process id. An empty queue list makes no queue. When cupsd cannot be
started, DIR/failed holds the reason and the exit code is 3.
"""
import os
import signal
import socket
import subprocess
import sys
import threading
import time


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


class Listener:
    def __init__(self, folder):
        self.folder = folder
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.count = 0
        self.lock = threading.Lock()
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self.lock:
                self.count += 1
                n = self.count
            threading.Thread(target=self.take, args=(conn, n), daemon=True).start()

    def take(self, conn, n):
        part = os.path.join(self.folder, "job-%d.part" % n)
        with open(part, "wb") as f:
            while True:
                data = conn.recv(1 << 16)
                if not data:
                    break
                f.write(data)
        conn.close()
        os.rename(part, os.path.join(self.folder, "job-%d.bin" % n))


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    base = os.path.abspath(argv[1])
    queues = [q for q in argv[2].split(",") if q]
    default = argv[3] if len(argv) > 3 else (queues[0] if queues else "")
    for sub in ["etc", "state", "cache", "spool", "spool/tmp", "log", "etc/ppd"] + ["jobs/" + q for q in queues]:
        os.makedirs(os.path.join(base, sub), exist_ok=True)
    os.chmod(os.path.join(base, "spool"), 0o755)
    os.chmod(os.path.join(base, "spool/tmp"), 0o1777)
    os.chmod(base, 0o755)
    sock = os.path.join(base, "cups.sock")
    if os.geteuid() != 0:
        write(os.path.join(base, "failed"), "the test spooler needs root (cupsd)")
        return 3
    write(os.path.join(base, "etc", "cupsd.conf"), "\n".join([
        "Listen " + sock,
        "LogLevel warn",
        "Browsing Off",
        "WebInterface No",
        "DefaultAuthType None",
        "JobRetryLimit 0",
        "ErrorPolicy abort-job",
        "MaxJobs 0",
        "PreserveJobFiles No",
        "<Location />",
        "  Order allow,deny",
        "  Allow all",
        "</Location>",
        "<Location /admin>",
        "  Order allow,deny",
        "  Allow all",
        "</Location>",
        "<Policy default>",
        "  <Limit All>",
        "    Order deny,allow",
        "  </Limit>",
        "</Policy>",
        ""]))
    write(os.path.join(base, "etc", "cups-files.conf"), "\n".join([
        "ServerRoot " + os.path.join(base, "etc"),
        "StateDir " + os.path.join(base, "state"),
        "CacheDir " + os.path.join(base, "cache"),
        "RequestRoot " + os.path.join(base, "spool"),
        "TempDir " + os.path.join(base, "spool/tmp"),
        "ServerBin /usr/lib/cups",
        "DataDir /usr/share/cups",
        "AccessLog " + os.path.join(base, "log", "access_log"),
        "ErrorLog " + os.path.join(base, "log", "error_log"),
        "PageLog " + os.path.join(base, "log", "page_log"),
        "SystemGroup root",
        "Sandboxing Relaxed",
        ""]))
    listeners = {q: Listener(os.path.join(base, "jobs", q)) for q in queues}
    try:
        cupsd = subprocess.Popen(
            ["/usr/sbin/cupsd", "-f", "-c", os.path.join(base, "etc", "cupsd.conf"),
             "-s", os.path.join(base, "etc", "cups-files.conf")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(os.path.join(base, "log", "cupsd.out"), "w"))
    except OSError as e:
        write(os.path.join(base, "failed"), "cupsd cannot be started: %s" % e)
        return 3
    env = dict(os.environ, CUPS_SERVER=sock)

    def stop(*_):
        if cupsd.poll() is None:
            os.kill(cupsd.pid, signal.SIGTERM)
            try:
                cupsd.wait(10)
            except subprocess.TimeoutExpired:
                os.kill(cupsd.pid, signal.SIGKILL)
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    for _ in range(100):
        if os.path.exists(sock) and cupsd.poll() is None:
            break
        time.sleep(0.05)
    if cupsd.poll() is not None or not os.path.exists(sock):
        write(os.path.join(base, "failed"), "cupsd did not start (see log/error_log)")
        stop()
        return 3
    for q in queues:
        r = subprocess.run(["/usr/sbin/lpadmin", "-p", q, "-E", "-v", "socket://127.0.0.1:%d" % listeners[q].port],
                           env=env, capture_output=True, text=True)
        if r.returncode != 0:
            write(os.path.join(base, "failed"), "lpadmin %s: %s" % (q, r.stderr))
            stop()
            return 3
    if default:
        subprocess.run(["/usr/sbin/lpadmin", "-d", default], env=env, capture_output=True)
    write(os.path.join(base, "ready.part"), sock)
    os.rename(os.path.join(base, "ready.part"), os.path.join(base, "ready"))
    while cupsd.poll() is None:
        time.sleep(0.2)
    write(os.path.join(base, "failed"), "cupsd ended")
    return 3


if __name__ == "__main__":
    sys.exit(main(sys.argv))
