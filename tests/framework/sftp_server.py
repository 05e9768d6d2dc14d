#!/usr/bin/env python3
# An SFTP server for the tests of the library upload, on paramiko, serving
# one local folder as the server's whole file system (remote "/a/b" is
# <root>/a/b). Prints "READY <port>" once it listens.
#
#   sftp_server.py --address A --port P --root DIR --host-key FILE
#                  --client-key FILE.pub [--mode MODE] [--password-from-env NAME]
# MODE: normal; refuse-key (every login refused); close-mid-write (the
# connection is dropped at the second write of a file); deny (every file
# open is refused for permission).
import argparse
import os
import socket
import sys
import threading

import paramiko
from paramiko import SFTPAttributes, SFTPHandle, SFTPServer, SFTPServerInterface, ServerInterface
from paramiko.sftp import SFTP_FAILURE, SFTP_NO_SUCH_FILE, SFTP_OK, SFTP_PERMISSION_DENIED

args = None


def real(path):
    path = os.path.normpath("/" + path)
    return os.path.join(args.root, path.lstrip("/"))


def error_code(e):
    if isinstance(e, FileNotFoundError):
        return SFTP_NO_SUCH_FILE
    if isinstance(e, PermissionError):
        return SFTP_PERMISSION_DENIED
    return SFTP_FAILURE


class Server(ServerInterface):
    def __init__(self, transport, authorized):
        self.transport = transport
        self.authorized = authorized

    def get_allowed_auths(self, username):
        return "publickey,password" if args.password else "publickey"

    def check_auth_password(self, username, password):
        if args.mode != "refuse-key" and args.password and password == args.password:
            return paramiko.AUTH_SUCCESSFUL
        return paramiko.AUTH_FAILED

    def check_auth_publickey(self, username, key):
        if args.mode != "refuse-key" and key.get_base64() == self.authorized:
            return paramiko.AUTH_SUCCESSFUL
        return paramiko.AUTH_FAILED

    def check_channel_request(self, kind, chanid):
        return paramiko.OPEN_SUCCEEDED if kind == "session" else paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED


class Handle(SFTPHandle):
    def __init__(self, transport, flags):
        super().__init__(flags)
        self.transport = transport
        self.writes = 0

    def write(self, offset, data):
        self.writes += 1
        if args.mode == "close-mid-write" and self.writes == 2:
            self.transport.close()
            return SFTP_FAILURE
        return super().write(offset, data)


class Files(SFTPServerInterface):
    def __init__(self, server, *a, **k):
        super().__init__(server, *a, **k)
        self.transport = server.transport

    def open(self, path, flags, attr):
        if args.mode == "deny":
            return SFTP_PERMISSION_DENIED
        try:
            fd = os.open(real(path), flags, 0o644)
        except OSError as e:
            return error_code(e)
        mode = "wb" if flags & os.O_WRONLY else ("r+b" if flags & os.O_RDWR else "rb")
        handle = Handle(self.transport, flags)
        f = os.fdopen(fd, mode)
        handle.readfile = f
        handle.writefile = f
        return handle

    def stat(self, path):
        try:
            return SFTPAttributes.from_stat(os.stat(real(path)))
        except OSError as e:
            return error_code(e)

    lstat = stat

    def remove(self, path):
        try:
            os.remove(real(path))
        except OSError as e:
            return error_code(e)
        return SFTP_OK

    def rename(self, oldpath, newpath):
        try:
            os.replace(real(oldpath), real(newpath))
        except OSError as e:
            return error_code(e)
        return SFTP_OK

    posix_rename = rename

    def list_folder(self, path):
        try:
            return [SFTPAttributes.from_stat(os.stat(os.path.join(real(path), n)), n) for n in os.listdir(real(path))]
        except OSError as e:
            return error_code(e)


def serve(conn, host_key, authorized):
    transport = paramiko.Transport(conn)
    transport.add_server_key(host_key)
    transport.set_subsystem_handler("sftp", SFTPServer, Files)
    try:
        transport.start_server(server=Server(transport, authorized))
        while transport.is_active():
            transport.join(0.5)
    except Exception:
        pass
    finally:
        transport.close()


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--address", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--root", required=True)
    p.add_argument("--host-key", required=True)
    p.add_argument("--client-key", required=True)
    p.add_argument("--mode", default="normal")
    # the password login's password, read from the environment (never an argument)
    p.add_argument("--password-from-env", default="")
    args = p.parse_args()
    args.password = os.environ.get(args.password_from_env, "") if args.password_from_env else ""
    host_key = paramiko.Ed25519Key.from_private_key_file(args.host_key)
    with open(args.client_key) as f:
        authorized = f.read().split()[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.address, args.port))
    listener.listen(16)
    print("READY %d" % listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, host_key, authorized), daemon=True).start()


if __name__ == "__main__":
    main()
