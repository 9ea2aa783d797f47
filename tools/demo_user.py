#!/usr/bin/env python3
"""Writes the client's user file for the demo account.

The file holds one account, login "demo" on the given server address, whose views
are the demo's saved views (tools/testserver/demo/client_views.json), with one map
under "Карты и Планы" and notification rules that show the live events of the demo
(tools/demo_live.py) as popups. It is written in the client's current format, so the
client asks no upgrade question.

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


# The demo's map: a map element (view type 2) of one cell, the server's map page
# around these bounds.
MAP = {"type": 2, "id": 2, "name": "Карта района", "view_type": 2, "count": 1,
       "bounds": "55.7500,37.6100,55.7600,37.6300", "cameras": []}

# Subjects of the live events and the cameras that have them (as in
# tools/testserver/demo/event_subjects.json): each shows a popup and stays in the
# journal, without a sound.
POPUP_SUBJECTS = {126: [1, 2, 3, 4], 533: [1, 3], 514: [2], 515: [1, 4]}


def notification_rules():
    rules = []
    for subject, cameras in sorted(POPUP_SUBJECTS.items()):
        for camera in cameras:
            rules.append({"camera": {"id": camera, "guid": ""}, "subject": subject, "enabled": True,
                          "journal": True, "popup": True, "sound": False})
    return {"notifications": {"display_time": 30, "filter": rules, "sound": ""}}


def stored_address(address):
    # The form the login window stores: lower case, no trailing "/", and the scheme.
    # The test server speaks plain HTTP: the account names "http://" for it, as a
    # user's choice of http is kept (a bare address would be probed for TLS only).
    text = address.strip().lower().rstrip("/")
    if not text.startswith(("http://", "https://")):
        text = "http://" + text
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True, help="the test server's address, host:port or http://host:port")
    parser.add_argument("--file", required=True, help="path of the user file to write")
    parser.add_argument("--login", default="demo")
    args = parser.parse_args()

    with open(VIEWS, encoding="utf-8") as f:
        views = json.load(f)
    account = {"login": args.login, "password": "", "server": stored_address(args.server)}
    user = {
        "accounts": [{"account": account, "views": views, "maps": {"list": [MAP]},
                      "events": notification_rules()}],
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
