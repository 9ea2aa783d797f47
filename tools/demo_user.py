#!/usr/bin/env python3
"""Writes the client's user file for the demo account.

The file holds one account, login "demo" on the given server address, whose views
are the demo's saved views (tools/testserver/demo/client_views.json). It is written
in the client's current format, so the client asks no upgrade question.

    python3 tools/demo_user.py --server 127.0.0.1:8080 --file <config>/velunar.user.json
"""
import argparse
import json
import os
import sys
import tempfile

FORMAT_VERSION = 3
HERE = os.path.dirname(os.path.abspath(__file__))
VIEWS = os.path.join(HERE, "testserver", "demo", "client_views.json")


def stored_address(address):
    # The form the login window stores: lower case, no "http://", no trailing "/".
    text = address.strip().lower().rstrip("/")
    if text.startswith("http://"):
        text = text[len("http://"):]
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True, help="the test server's address, host:port")
    parser.add_argument("--file", required=True, help="path of the user file to write")
    parser.add_argument("--login", default="demo")
    args = parser.parse_args()

    with open(VIEWS, encoding="utf-8") as f:
        views = json.load(f)
    account = {"login": args.login, "password": "", "server": stored_address(args.server)}
    user = {
        "accounts": [{"account": account, "views": views}],
        "current": account,
        "identity": "",
        "version": FORMAT_VERSION,
    }

    folder = os.path.dirname(os.path.abspath(args.file))
    os.makedirs(folder, mode=0o700, exist_ok=True)
    # Written beside its place and moved there, owner-only, as the client does.
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".velunar.user.")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump(user, f, ensure_ascii=False, indent=4)
        os.chmod(temporary, 0o600)
        os.replace(temporary, args.file)
    except BaseException:
        os.unlink(temporary)
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main())
