#!/usr/bin/python3
# A stand-in for the SFTP client of the library upload: records its
# arguments, prints scripted output on standard output and standard error
# and ends with a scripted exit code. Driven by environment variables:
#   UPLOAD_STANDIN_RECORD  file that gets one JSON array of arguments per run
#   UPLOAD_STANDIN_OUT1    printed on standard output first
#   UPLOAD_STANDIN_ERR     then on standard error (after the gate file "go1")
#   UPLOAD_STANDIN_OUT2    then on standard output (after "go2")
#   UPLOAD_STANDIN_GATE    folder of the gate files; without it no waiting
#   UPLOAD_STANDIN_EXIT    exit code (default 0)
# A gate file that does not appear within 60 s ends the wait.
import json
import os
import sys
import time

record = os.environ.get("UPLOAD_STANDIN_RECORD")
if record:
    with open(record, "a", encoding="utf-8") as f:
        f.write(json.dumps(sys.argv[1:]) + "\n")

gate = os.environ.get("UPLOAD_STANDIN_GATE")


def wait(name):
    if not gate:
        return
    path = os.path.join(gate, name)
    deadline = time.monotonic() + 60
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.02)


sys.stdout.write(os.environ.get("UPLOAD_STANDIN_OUT1", ""))
sys.stdout.flush()
wait("go1")
sys.stderr.write(os.environ.get("UPLOAD_STANDIN_ERR", ""))
sys.stderr.flush()
wait("go2")
sys.stdout.write(os.environ.get("UPLOAD_STANDIN_OUT2", ""))
sys.stdout.flush()
sys.exit(int(os.environ.get("UPLOAD_STANDIN_EXIT", "0")))
