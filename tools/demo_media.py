#!/usr/bin/env python3
"""Makes the demo cameras' clips and checks that each one moves.

One look per camera, a few minutes each, FLV with H.264 whose parameter sets come
again at every key frame; over every look a white box crosses the picture, so that
also a still look (camera 4's colour bars) visibly plays. A clip made before is kept
when it moves; one that stands still (frames 1 s apart alike) is made again.

    python3 tools/demo_media.py --folder build/demo-media [--seconds 180]
"""
import argparse
import os
import subprocess
import sys

WIDTH, HEIGHT = 640, 360
LOOKS = [
    "testsrc2=size=640x360",
    "cellauto=size=640x360:rule=110:random_fill_ratio=0.5:scroll=1",
    "life=size=640x360:mold=10:ratio=0.1:death_color=#203040:life_color=#60c080",
    "smptebars=size=640x360",
]
# Pixels that must change between frames 1 s apart: the box alone changes 3200.
MIN_CHANGED = 1000


def make_clip(look, seconds, path):
    part = path + ".part"
    # The box's place is computed per frame by overlay (drawbox would take it once).
    # Across the middle, where every look (colour bars too) differs from white.
    graph = ("[0:v]scale=%d:%d[bg];[bg][1:v]overlay=x='mod(t*120,%d)':y=%d:shortest=1"
             % (WIDTH, HEIGHT, WIDTH - 40, (HEIGHT - 40) // 2))
    command = ["ffmpeg", "-hide_banner", "-v", "error", "-y",
               "-f", "lavfi", "-i", look + ":rate=25",
               "-f", "lavfi", "-i", "color=c=white:size=40x40:rate=25",
               "-t", str(seconds), "-filter_complex", graph,
               "-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p",
               "-bsf:v", "dump_extra=freq=keyframe", "-f", "flv", part]
    subprocess.run(command, check=True, timeout=max(120, seconds * 4))
    os.replace(part, path)


def frame(path, second):
    """The grey picture of the clip at that second, WIDTH x HEIGHT bytes."""
    command = ["ffmpeg", "-hide_banner", "-v", "error", "-ss", str(second), "-i", path,
               "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"]
    out = subprocess.run(command, check=True, capture_output=True, timeout=60).stdout
    if len(out) != WIDTH * HEIGHT:
        raise ValueError("%s: no %dx%d frame at %s s" % (path, WIDTH, HEIGHT, second))
    return out


def changed_pixels(path):
    a, b = frame(path, 1), frame(path, 2)
    return sum(1 for x, y in zip(a, b) if abs(x - y) > 16)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--folder", required=True, help="where the clips camera1.flv to camera4.flv go")
    parser.add_argument("--seconds", type=int, default=180, help="length of a new clip (at least 3)")
    args = parser.parse_args()
    if args.seconds < 3:
        parser.error("--seconds must be at least 3")
    os.makedirs(args.folder, exist_ok=True)
    still = []
    for number, look in enumerate(LOOKS, start=1):
        path = os.path.join(args.folder, "camera%d.flv" % number)
        changed = 0
        if os.path.isfile(path) and os.path.getsize(path) > 0:
            try:
                changed = changed_pixels(path)
            except (subprocess.SubprocessError, ValueError):
                changed = 0
        if changed < MIN_CHANGED:
            make_clip(look, args.seconds, path)
            changed = changed_pixels(path)
        print("camera%d.flv: %d pixels change in 1 s" % (number, changed))
        if changed < MIN_CHANGED:
            still.append(path)
    if still:
        print("clips that stand still: " + ", ".join(still), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
