#!/usr/bin/env python3
"""Live events for the demo: pushes plausible events into the test server's event stream.

Each event is one of motion, a line crossing, a licence plate or a face, on a demo
camera that may have it, stamped now; the last three carry a picture cut from that
camera's demo clip at a random moment (around the white box that crosses it).
`tools/demo.sh` runs it with --every 20 40 while the client runs; run alone, while
the demo runs, it pushes one event at once:

    python3 tools/demo_live.py [--kind motion|line|plate|face] [--camera N]

The server's address comes from build/demo-server.log (or --server), the pictures
from build/demo-media, the event numbers follow those of build/demo-data/events.json.
"""
import argparse
import base64
import json
import os
import random
import subprocess
import sys
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "..", "build")
# The demo clips' size and the box that crosses them (tools/demo_media.py).
WIDTH, HEIGHT, BOX, BOX_SPEED = 640, 360, 40, 120
CLIP_SECONDS = 170

# Kind: subject, cameras that have it, picture crop (width, height; None: the whole
# frame at half size; no entry: no picture).
KINDS = {
    "motion": {"subject": 126, "cameras": [1, 2, 3, 4]},
    "line": {"subject": 533, "cameras": [1, 3], "crop": None},
    "plate": {"subject": 514, "cameras": [2], "crop": (240, 100)},
    "face": {"subject": 515, "cameras": [1, 4], "crop": (160, 160)},
}
PLATE_LETTERS = "АВЕКМНОРСТУХ"
CLASSES = ["человек", "автомобиль", "велосипед"]


def server_address(log_path):
    try:
        with open(log_path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("listening on "):
                    return line[len("listening on "):].strip()
    except OSError:
        pass
    return None


def post(url, body):
    request = urllib.request.Request(url, json.dumps(body).encode(), {"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read())


def open_streams(address):
    with urllib.request.urlopen("http://%s/_control/events" % address, timeout=10) as answer:
        return json.loads(answer.read()).get("open", 0)


def picture(media, camera, crop, rng):
    """A JPEG of the camera's clip at a random second: the region around the box
    (crop), or the whole frame at half size; None when ffmpeg cannot make it."""
    clip = os.path.join(media, "camera%d.flv" % camera)
    if not os.path.exists(clip):
        return None
    second = rng.uniform(1, CLIP_SECONDS)
    if crop is None:
        graph = "scale=%d:%d" % (WIDTH // 2, HEIGHT // 2)
    else:
        # The box's left edge at that second, as the clip's overlay places it.
        box_x = (second * BOX_SPEED) % (WIDTH - BOX)
        x = int(min(max(box_x + BOX / 2 - crop[0] / 2, 0), WIDTH - crop[0]))
        y = int(min(max(HEIGHT / 2 - crop[1] / 2, 0), HEIGHT - crop[1]))
        graph = "crop=%d:%d:%d:%d" % (crop[0], crop[1], x, y)
    command = ["ffmpeg", "-hide_banner", "-v", "error", "-ss", "%.2f" % second, "-i", clip,
               "-frames:v", "1", "-vf", graph, "-q:v", "4", "-f", "mjpeg", "-"]
    try:
        out = subprocess.run(command, check=True, capture_output=True, timeout=30).stdout
    except (OSError, subprocess.SubprocessError):
        return None
    return out or None


class Numbers:
    """Event numbers after those of the stored events: ten a second from the newest
    stored event on, so that the numbers of the demo's loop and of a push at will
    differ, and bookmarks (numbered from the highest stored one up) do not reach them."""

    def __init__(self, events_path):
        self.base, self.since = 0, time.time()
        try:
            with open(events_path, encoding="utf-8") as f:
                events = json.load(f)
            self.base = max((int(e.get("ID", 0)) for e in events), default=0)
            self.since = max((int(e.get("CTS", 0)) for e in events), default=int(self.since))
        except (OSError, ValueError, TypeError):
            pass
        self.last = 0

    def next(self):
        number = self.base + 1000 + int((time.time() - self.since) * 10)
        self.last = max(number, self.last + 1)
        return self.last


def subject_names(events_path):
    """The subjects' names of the demo data (event_subjects.json beside events.json)."""
    try:
        with open(os.path.join(os.path.dirname(events_path), "event_subjects.json"), encoding="utf-8") as f:
            return {int(s["ID"]): str(s["Name"]) for s in json.load(f)}
    except (OSError, ValueError, KeyError, TypeError):
        return {}


def make_event(kind, camera, number, media, rng, names):
    shape = KINDS[kind]
    now = int(time.time())
    event = {"ID": number, "CameraID": camera, "EventSubjectID": shape["subject"], "CTS": now, "Time": now}
    # As the service sends them: the subject's name with the event.
    if shape["subject"] in names:
        event["EventSubjectName"] = names[shape["subject"]]
    param = {}
    if kind == "plate":
        param["PlateNumber"] = "%s%03d%s%s%d" % (rng.choice(PLATE_LETTERS), rng.randint(1, 999),
                                                rng.choice(PLATE_LETTERS), rng.choice(PLATE_LETTERS),
                                                rng.choice([77, 97, 99, 177, 199, 777]))
    elif kind == "line":
        param["ClassName"] = rng.choice(CLASSES)
    if "crop" in shape:
        image = picture(media, camera, shape["crop"], rng)
        if image:
            param["Image"] = base64.b64encode(image).decode("ascii")
    if param:
        event["Param"] = param
    return event


def push(address, event):
    data = "data: %s\n\n" % json.dumps(event, ensure_ascii=False)
    return post("http://%s/_control/events/push" % address, {"data": data}).get("streams", 0)


def describe(event):
    kind = next(k for k, v in KINDS.items() if v["subject"] == event["EventSubjectID"])
    extra = event.get("Param", {}).get("PlateNumber") or event.get("Param", {}).get("ClassName") or ""
    picture_text = ", with a picture" if "Image" in event.get("Param", {}) else ""
    return "event %d: %s on camera %d%s%s" % (event["ID"], kind, event["CameraID"],
                                              " (%s)" % extra if extra else "", picture_text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", help="the test server's host:port (default: from build/demo-server.log)")
    parser.add_argument("--media", default=os.path.join(BUILD, "demo-media"))
    parser.add_argument("--events", default=os.path.join(BUILD, "demo-data", "events.json"))
    parser.add_argument("--kind", choices=sorted(KINDS), help="the kind of the event (default: any)")
    parser.add_argument("--camera", type=int, help="the camera (default: one that has the kind)")
    parser.add_argument("--every", nargs=2, type=float, metavar=("MIN", "MAX"),
                        help="push one event every MIN to MAX seconds (at random) until stopped, "
                             "from the moment the client's event stream is open")
    args = parser.parse_args()

    address = args.server or server_address(os.path.join(BUILD, "demo-server.log"))
    if not address:
        parser.error("no demo server: start bash tools/demo.sh first, or give --server")
    # The kinds to choose from: those the camera has.
    kinds = [k for k in sorted(KINDS) if (not args.kind or k == args.kind)
             and (args.camera is None or args.camera in KINDS[k]["cameras"])]
    if not kinds:
        having = sorted({c for k in KINDS if not args.kind or k == args.kind for c in KINDS[k]["cameras"]})
        parser.error("camera %d has no %s events; they come on camera%s %s"
                     % (args.camera, args.kind or "live", "s" if len(having) > 1 else "",
                        ", ".join(map(str, having))))
    rng = random.Random()
    numbers = Numbers(args.events)
    names = subject_names(args.events)

    def one():
        kind = rng.choice(kinds)
        camera = args.camera if args.camera is not None else rng.choice(KINDS[kind]["cameras"])
        event = make_event(kind, camera, numbers.next(), args.media, rng, names)
        streams = push(address, event)
        print("%s, to %d stream%s" % (describe(event), streams, "" if streams == 1 else "s"), flush=True)
        return streams

    try:
        if not args.every:
            return 0 if one() > 0 else 1
        low, high = sorted(args.every)
        while open_streams(address) == 0:
            time.sleep(1)
        while True:
            time.sleep(rng.uniform(low, high))
            one()
    except (urllib.error.URLError, ConnectionError) as e:
        print("the demo server at %s does not answer: %s" % (address, e), file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main())
