#!/usr/bin/env python3
"""Writes the demo server's events ("events.json"): two days of events of the four demo
cameras up to now, so that the journal and the timelines have something to show.

    demo_events.py FILE
"""
import json
import random
import sys
import time


def main() -> None:
    path = sys.argv[1]
    now = int(time.time())
    rng = random.Random(7)
    events = []
    t = now - 2 * 24 * 3600
    number = 1
    while t < now - 60:
        camera = rng.choice([1, 2, 3, 4])
        subject = rng.choices([126, 121, 310], weights=[8, 1, 1])[0]
        if subject == 310 and camera != 4:
            camera = 4
        event = {"ID": number, "CameraID": camera, "EventSubjectID": subject, "CTS": t, "Time": t}
        if subject == 121:
            event["Message2"] = "Нет связи с камерой"
        events.append(event)
        number += 1
        t += rng.randint(120, 1500)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(events, f, ensure_ascii=False)


if __name__ == "__main__":
    main()
