#!/usr/bin/env python3
"""An operator's console run of the real program, with sound, for an hour (or MINUTES).

The test server with the demo data (its SIP relay, the four demo cameras playing
their clips), a private PulseAudio server whose one null sink "speaker" is the
program's only output (heard through its monitor), an X server of its own (Xvfb),
and the program (launcher and application, under `nice`) signed in as the demo user
with an alarm screen shown (every event, sound on, the built-in alarm). Meanwhile:
events on the event stream at 5 a second, with a burst of 200 a second for
BURST_S seconds every BURST_EVERY_S seconds; a door call (tools/demo_door.py as
camera 4's door) every CALL_EVERY_S seconds, answered in the call window (its
accept button clicked with xdotool) and hung up by the door after CALL_S seconds.

Each minute it prints a line: the application's resident memory, threads, the
thread with the most CPU time in that minute (ms), the sink inputs on the sound
server, the speaker's loudness (RMS of a 1 s recording), the events pushed, the
calls made and answered with the ring's loudness while it rang, and the lines
"different thread" so far. At the end, with the pushes stopped: one alarm (a single
event) and one ring (a door call left ringing) recorded on the speaker with their
RMS, the CPU each thread takes over 10 quiet seconds (a thread spinning shows
here), the sink inputs left, the resident memory, and the log's warnings of Qt
objects across threads, of sounds that could not play and of lost streams.

Not a test: run by hand, from the repository, after building velunar,
velunar_testserver:

    nice -n 10 python3 tools/console_hour.py [--minutes 60] [--out build/console-hour]

Everything it makes (data, media, settings, logs, recordings) stays under --out.
"""
import argparse
import array
import json
import math
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

RATE = 5              # events a second
BURST_RATE = 200      # events a second in a burst
BURST_S = 10
BURST_EVERY_S = 300
CALL_EVERY_S = 180
CALL_S = 20           # an answered call lasts this long, then the door hangs up
RING_BEFORE_ANSWER_S = 4
SPEAKER_RATE = 8000

# Event kinds of the demo: subject and the cameras that have it.
KINDS = [(126, [1, 2, 3, 4]), (533, [1, 3]), (514, [2]), (515, [1, 4])]


def log(text):
    print(time.strftime("%H:%M:%S ") + text, flush=True)


def free_port(kind=socket.SOCK_STREAM):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def post(url, body):
    request = urllib.request.Request(url, json.dumps(body).encode(), {"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        return json.loads(answer.read() or b"{}")


def get(url):
    with urllib.request.urlopen(url, timeout=30) as answer:
        return json.loads(answer.read() or b"{}")


def rms(raw):
    samples = array.array("h")
    samples.frombytes(raw[: len(raw) // 2 * 2])
    if not samples:
        return 0.0
    return math.sqrt(sum(float(s) * s for s in samples) / len(samples))


def loudest_block(raw, block=SPEAKER_RATE // 10):
    samples = array.array("h")
    samples.frombytes(raw[: len(raw) // 2 * 2])
    best = 0.0
    for start in range(0, len(samples) - block + 1, block):
        part = samples[start:start + block]
        best = max(best, math.sqrt(sum(float(s) * s for s in part) / block))
    return best


class Console:
    def __init__(self, args):
        self.args = args
        self.out = os.path.abspath(args.out)
        self.build = os.path.abspath(args.build)
        self.children = []
        self.pulse = None
        self.pulse_socket = os.path.join(self.out, "pulse", "native")
        self.env = dict(os.environ)
        self.pushed = 0
        self.stop_push = threading.Event()
        self.push_paused = threading.Event()
        self.number = 90000000
        self.number_lock = threading.Lock()
        self.calls = []  # (minute, window seen, answered, ring RMS, door's RTP line)
        self.app_pid = None
        self.last_ticks = {}

    # --- processes -------------------------------------------------------------

    def start(self, command, output, env=None, nice=False, pass_fds=()):
        if nice:
            command = ["nice", "-n", "10"] + command
        f = open(os.path.join(self.out, output), "ab")
        p = subprocess.Popen(command, stdout=f, stderr=subprocess.STDOUT, env=env or self.env,
                             start_new_session=True, pass_fds=pass_fds)
        self.children.append(p)
        return p

    def stop_all(self):
        for p in reversed(self.children):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except OSError:
                    pass
        deadline = time.time() + 10
        for p in reversed(self.children):
            try:
                p.wait(max(0.1, deadline - time.time()))
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except OSError:
                    pass

    def start_pulse(self):
        folder = os.path.join(self.out, "pulse")
        os.makedirs(folder, exist_ok=True)
        env = dict(self.env)
        env["HOME"] = folder
        env.pop("XDG_RUNTIME_DIR", None)
        if os.path.exists(self.pulse_socket):
            os.unlink(self.pulse_socket)
        self.pulse = self.start(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                 "--high-priority=yes", "--use-pid-file=no",
                                 "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % self.pulse_socket,
                                 "-L", "module-null-sink sink_name=speaker rate=%d channels=1" % SPEAKER_RATE],
                                "pulse.log", env=env)
        for _ in range(200):
            if os.path.exists(self.pulse_socket):
                return
            time.sleep(0.05)
        raise RuntimeError("the private PulseAudio server did not start (see pulse.log)")

    def pactl(self, *arguments):
        env = dict(self.env)
        env["PULSE_SERVER"] = "unix:" + self.pulse_socket
        r = subprocess.run(["pactl"] + list(arguments), env=env, capture_output=True, text=True, timeout=30)
        return r.stdout if r.returncode == 0 else ""

    def sink_inputs(self):
        return [line for line in self.pactl("list", "short", "sink-inputs").splitlines() if line.strip()]

    def record(self, seconds):
        env = dict(self.env)
        env["PULSE_SERVER"] = "unix:" + self.pulse_socket
        p = subprocess.Popen(["parec", "--device=speaker.monitor", "--raw", "--format=s16le",
                              "--rate=%d" % SPEAKER_RATE, "--channels=1", "--latency-msec=50"],
                             stdout=subprocess.PIPE, env=env)
        data = b""
        deadline = time.time() + seconds
        os.set_blocking(p.stdout.fileno(), False)
        while time.time() < deadline:
            chunk = p.stdout.read()
            if chunk:
                data += chunk
            time.sleep(0.05)
        p.terminate()
        rest, _ = p.communicate(timeout=10)
        return data + (rest or b"")

    def start_x(self):
        r, w = os.pipe()
        self.start(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x900x24", "-nolisten", "tcp"], "xvfb.log",
                   pass_fds=(w,))
        os.close(w)
        number = b""
        deadline = time.time() + 20
        while time.time() < deadline and not number.endswith(b"\n"):
            number += os.read(r, 16)
        os.close(r)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def start_server(self):
        data = os.path.join(self.out, "data")
        shutil.rmtree(data, ignore_errors=True)
        shutil.copytree(os.path.join(ROOT, "tools", "testserver", "demo"), data)
        subprocess.run([sys.executable, os.path.join(HERE, "demo_events.py"), os.path.join(data, "events.json")],
                       check=True)
        self.sip_port = free_port(socket.SOCK_DGRAM)
        users_path = os.path.join(data, "users.json")
        with open(users_path, encoding="utf-8") as f:
            users = json.load(f)
        for user in users:
            if "SipServerHost" in user.get("Settings", {}):
                user["Settings"]["SipServerTCPPort"] = self.sip_port
        with open(users_path, "w", encoding="utf-8") as f:
            json.dump(users, f, ensure_ascii=False, indent=2)
        server_log = os.path.join(self.out, "server.log")
        if os.path.exists(server_log):
            os.unlink(server_log)
        self.start([os.path.join(self.build, "tools", "testserver", "velunar_testserver"), "--host", "127.0.0.1",
                    "--port", "0", "--sip-port", str(self.sip_port), "--data", data], "server.log")
        self.address = None
        for _ in range(200):
            with open(server_log, encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith("listening on "):
                        self.address = line[len("listening on "):].strip()
            if self.address:
                break
            time.sleep(0.1)
        if not self.address:
            raise RuntimeError("the test server did not start (see server.log)")
        base = "http://%s" % self.address
        for account in ({"login": "sip-demo", "password": "sip-secret-7"},
                        {"login": "door-3", "password": "door-3-secret"}):
            post(base + "/_control/sip/account", account)
        media = self.args.media or os.path.join(self.out, "media")
        if not self.args.media:
            subprocess.run([sys.executable, os.path.join(HERE, "demo_media.py"), "--folder", media,
                            "--seconds", "60"], check=True)
        post(base + "/_control/media", {"folder": os.path.abspath(media),
                                        "cameras": {str(i): "camera%d.flv" % i for i in range(1, 5)}})
        log("test server http://%s, SIP relay udp 127.0.0.1:%d" % (self.address, self.sip_port))

    def write_user_file(self):
        config = os.path.join(self.out, "config")
        shutil.rmtree(config, ignore_errors=True)
        self.env["XDG_CONFIG_HOME"] = config
        self.env["XDG_DATA_HOME"] = os.path.join(self.out, "local")
        self.env["XDG_CACHE_HOME"] = os.path.join(self.out, "cache")
        user_file = os.path.join(config, "Велунар", "velunar.user.json")
        subprocess.run([sys.executable, os.path.join(HERE, "demo_user.py"), "--server", self.address,
                        "--file", user_file], check=True)
        with open(user_file, encoding="utf-8") as f:
            user = json.load(f)
        account = user["accounts"][0]
        self.logs = os.path.join(self.out, "logs")
        shutil.rmtree(self.logs, ignore_errors=True)
        os.makedirs(self.logs)
        account["logging"] = {"enable": True, "directory": self.logs}
        with open(user_file, "w", encoding="utf-8") as f:
            json.dump(user, f, ensure_ascii=False, indent=4)
        os.chmod(user_file, 0o600)

    def start_program(self):
        env = dict(self.env)
        env["PULSE_SERVER"] = "unix:" + self.pulse_socket
        env["QT_QPA_PLATFORM"] = "xcb"
        if os.getuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        program = os.path.join(self.build, "src", "velunar")
        self.launcher = self.start([program, "--connection", "demo:demo@http://%s" % self.address, "--force-login"],
                                   "program.log", env=env, nice=True)
        deadline = time.time() + 120
        while time.time() < deadline and not self.app_pid and self.launcher.poll() is None:
            for pid in self.descendants(self.launcher.pid):
                try:
                    with open("/proc/%d/cmdline" % pid, "rb") as f:
                        if b"--app" in f.read().split(b"\0"):
                            self.app_pid = pid
                except OSError:
                    pass
            time.sleep(0.5)
        if not self.app_pid:
            raise RuntimeError("the application process did not start (see program.log)")
        # Signed in once the event stream is open.
        deadline = time.time() + 120
        while time.time() < deadline:
            try:
                if get("http://%s/_control/events" % self.address).get("open", 0) > 0:
                    break
            except OSError:
                pass
            time.sleep(1)
        else:
            raise RuntimeError("the program opened no event stream in 120 s (see program.log)")
        log("application pid %d signed in" % self.app_pid)

    @staticmethod
    def descendants(pid):
        found, todo = [], [pid]
        while todo:
            p = todo.pop()
            try:
                for task in os.listdir("/proc/%d/task" % p):
                    with open("/proc/%d/task/%s/children" % (p, task)) as f:
                        for child in f.read().split():
                            found.append(int(child))
                            todo.append(int(child))
            except OSError:
                pass
        return found

    # --- the application's figures ---------------------------------------------

    def rss_mb(self):
        try:
            with open("/proc/%d/status" % self.app_pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1]) / 1024.0
        except OSError:
            pass
        return -1

    def thread_ticks(self):
        ticks = {}
        folder = "/proc/%d/task" % self.app_pid
        try:
            tasks = os.listdir(folder)
        except OSError:
            return ticks
        for task in tasks:
            try:
                with open("%s/%s/stat" % (folder, task), "rb") as f:
                    line = f.read()
                with open("%s/%s/comm" % (folder, task), "rb") as f:
                    name = f.read().decode(errors="replace").strip()
            except OSError:
                continue
            fields = line[line.rindex(b")") + 2:].split()
            ticks[task] = (name, int(fields[11]) + int(fields[12]))
        return ticks

    def busiest_since(self, before, after, seconds):
        """(name, tid, ms of CPU a second) of the thread that used the most CPU."""
        hz = os.sysconf("SC_CLK_TCK")
        best = ("", "", 0.0)
        for tid, (name, t) in after.items():
            used = (t - before.get(tid, (name, 0))[1]) * 1000.0 / hz / seconds
            if used > best[2]:
                best = (name, tid, used)
        return best

    def log_count(self, text):
        count = 0
        for folder in (self.logs,):
            for name in os.listdir(folder):
                if name.startswith("velunar_"):
                    with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                        count += sum(1 for line in f if text in line)
        with open(os.path.join(self.out, "program.log"), encoding="utf-8", errors="replace") as f:
            count += sum(1 for line in f if text in line)
        return count

    # --- events and calls -------------------------------------------------------

    def next_number(self):
        with self.number_lock:
            self.number += 1
            return self.number

    def event_data(self, count, rng):
        lines = []
        now = int(time.time())
        for _ in range(count):
            subject, cameras = rng.choice(KINDS)
            event = {"ID": self.next_number(), "CameraID": rng.choice(cameras), "EventSubjectID": subject,
                     "CTS": now, "Time": now}
            lines.append("data: %s\n\n" % json.dumps(event))
        return "".join(lines)

    def push(self, count, rng):
        post("http://%s/_control/events/push" % self.address, {"data": self.event_data(count, rng)})
        self.pushed += count

    def pusher(self):
        rng = random.Random(131)
        start = time.time()
        tick = 0
        while not self.stop_push.is_set():
            tick += 1
            due = start + tick * 0.1
            wait = due - time.time()
            if wait > 0:
                self.stop_push.wait(wait)
            if self.push_paused.is_set():
                continue
            elapsed = time.time() - start
            in_burst = elapsed % BURST_EVERY_S >= BURST_EVERY_S - BURST_S
            try:
                # Ten pushes a second: 20 events each in a burst, else one every other.
                if in_burst:
                    self.push(BURST_RATE // 10, rng)
                elif tick % (10 // RATE) == 0:
                    self.push(1, rng)
            except OSError as e:
                log("push failed: %s" % e)

    def call_window(self):
        r = subprocess.run(["xdotool", "search", "--name", "^Входящий звонок$"], env=self.env,
                           capture_output=True, text=True)
        ids = r.stdout.split()
        return ids[0] if ids else None

    def grab(self, x, y, w, h):
        """The screen's pixels in that rectangle, rgb24 rows."""
        r = subprocess.run(["ffmpeg", "-hide_banner", "-v", "error", "-f", "x11grab", "-video_size", "%dx%d" % (w, h),
                            "-i", "%s+%d,%d" % (self.env["DISPLAY"], x, y), "-frames:v", "1", "-f", "rawvideo",
                            "-pix_fmt", "rgb24", "-"], env=self.env, capture_output=True, timeout=30)
        return r.stdout

    def click_accept(self, window):
        r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                           capture_output=True, text=True)
        geometry = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
        x, y = int(geometry["X"]), int(geometry["Y"])
        w, h = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        # The accept button is the green circle of the bottom row: its pixels' middle.
        top = y + h * 2 // 3
        pixels = self.grab(x, top, w, y + h - top)
        xs, ys = [], []
        for i in range(0, len(pixels) - 2, 3):
            red, green, blue = pixels[i], pixels[i + 1], pixels[i + 2]
            if green > 120 and red < 60 and 60 < blue < 160 and green > blue + 30:
                xs.append((i // 3) % w)
                ys.append((i // 3) // w)
        if len(xs) < 50:
            log("no accept button found in the call window")
            return False
        cx, cy = x + sum(xs) // len(xs), top + sum(ys) // len(ys)
        subprocess.run(["xdotool", "mousemove", str(cx), str(cy), "click", "1"], env=self.env)
        return True

    def show_alarm_screen(self):
        """Opens the alarm screen from the tree: "Экраны" unfolded, its first element
        clicked (the window's first show selects the element remembered, when it does)."""
        if self.log_count("Switched to nav element 1:") > 0:
            return
        r = subprocess.run(["xdotool", "search", "--name", "^Велунар$"], env=self.env, capture_output=True, text=True)
        for window in r.stdout.split():
            g = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                               capture_output=True, text=True).stdout
            geometry = dict(line.split("=", 1) for line in g.split() if "=" in line)
            if int(geometry.get("WIDTH", 0)) < 800:
                continue
            x, y = int(geometry["X"]), int(geometry["Y"])
            # "+" of "Экраны": a new alarm screen of every event with the sound on.
            subprocess.run(["xdotool", "mousemove", str(x + 213), str(y + 72), "click", "1"], env=self.env)
            time.sleep(1.5)
            # Its name as given, then the element clicked: the screen opens.
            subprocess.run(["xdotool", "key", "Return"], env=self.env)
            time.sleep(1)
            subprocess.run(["xdotool", "mousemove", str(x + 100), str(y + 215), "click", "1"], env=self.env)
            time.sleep(2)
            time.sleep(2)
            break
        log("alarm screen shown: %s" % (self.log_count("Switched to nav element 1:") > 0))

    def screenshot(self, name):
        subprocess.run(["ffmpeg", "-hide_banner", "-v", "error", "-y", "-f", "x11grab", "-video_size", "1600x900",
                        "-i", self.env["DISPLAY"], "-frames:v", "1", os.path.join(self.out, name)], env=self.env)

    def door_call(self, answer=True, seconds=CALL_S):
        """One call of camera 4's door; answered in the window when asked. Returns
        (window seen, answered, RMS of the speaker while it rang, door's last line)."""
        door = subprocess.Popen([sys.executable, os.path.join(HERE, "demo_door.py"), "--relay",
                                 "127.0.0.1:%d" % self.sip_port, "--seconds", str(seconds)],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                start_new_session=True)
        window = None
        deadline = time.time() + 30
        while time.time() < deadline and not window:
            window = self.call_window()
            if not window:
                time.sleep(0.3)
        ring = b""
        if window:
            ring = self.record(RING_BEFORE_ANSWER_S)
            if answer:
                self.click_accept(window)
        if not answer or not window:
            os.killpg(door.pid, signal.SIGINT)
        try:
            output, _ = door.communicate(timeout=seconds + 60)
        except subprocess.TimeoutExpired:
            os.killpg(door.pid, signal.SIGKILL)
            output, _ = door.communicate()
        lines = [line for line in output.splitlines() if line.strip()]
        last = lines[-1] if lines else ""
        answered = "RTP:" in output and "received 0" not in output
        return window is not None, answered, loudest_block(ring), last

    # --- the run ----------------------------------------------------------------

    def minute_line(self, minute, seconds):
        after = self.thread_ticks()
        name, tid, ms = self.busiest_since(self.last_ticks, after, seconds)
        self.last_ticks = after
        speaker = self.record(1)
        calls = len(self.calls)
        answered = sum(1 for c in self.calls if c[2])
        rings = [c[3] for c in self.calls[-3:]]
        log("min %3d rss %.0f MB threads %d busiest %s(%s) %.0f ms/s sink-inputs %d speaker %.0f "
            "pushed %d calls %d answered %d last rings %s different-thread %d"
            % (minute, self.rss_mb(), len(after), name, tid, ms, len(self.sink_inputs()), rms(speaker),
               self.pushed, calls, answered, " ".join("%.0f" % r for r in rings),
               self.log_count("different thread")))

    def run(self):
        os.makedirs(self.out, exist_ok=True)
        self.start_x()
        self.start_pulse()
        self.start_server()
        self.write_user_file()
        self.start_program()
        time.sleep(5)
        self.show_alarm_screen()
        self.screenshot("start.png")
        if self.args.only_start:
            return
        pusher = threading.Thread(target=self.pusher, daemon=True)
        pusher.start()
        self.last_ticks = self.thread_ticks()
        begin = time.time()
        next_call = begin + 60
        next_minute = begin + 60
        minute = 0
        end = begin + self.args.minutes * 60
        while time.time() < end:
            if self.launcher.poll() is not None or not os.path.exists("/proc/%d" % self.app_pid):
                log("the program ended: exit %s" % self.launcher.poll())
                break
            now = time.time()
            if now >= next_call:
                next_call += CALL_EVERY_S
                seen, answered, ring, last = self.door_call()
                self.calls.append((int((now - begin) / 60), seen, answered, ring, last))
                log("call %d: window %s, answered %s, ring loudest %.0f; door: %s"
                    % (len(self.calls), seen, answered, ring, last))
            elif now >= next_minute:
                minute += 1
                self.minute_line(minute, now - (next_minute - 60))
                next_minute += 60
            else:
                time.sleep(min(1.0, max(0.05, min(next_call, next_minute) - now)))
        self.finish(begin)

    def finish(self, begin):
        log("the end after %.1f min: pushes stopped" % ((time.time() - begin) / 60))
        self.stop_push.set()
        time.sleep(35)  # the alarm screen's sounds and the events drain
        quiet_before = self.thread_ticks()
        time.sleep(10)
        quiet_after = self.thread_ticks()
        hz = os.sysconf("SC_CLK_TCK")
        spinning = []
        for tid, (name, t) in quiet_after.items():
            used = (t - quiet_before.get(tid, (name, 0))[1]) * 1000.0 / hz / 10
            if used > 100:
                spinning.append("%s(%s) %.0f ms/s" % (name, tid, used))
        inputs_quiet = self.sink_inputs()
        # One alarm: a single event on the alarm screen.
        rec = []
        t = threading.Thread(target=lambda: rec.append(self.record(6)))
        t.start()
        time.sleep(0.5)
        self.push(1, random.Random(7))
        t.join()
        alarm_raw = rec[0]
        # One ring: a door call left ringing for a few seconds, then cancelled.
        seen, _, ring_rms, _ = self.door_call(answer=False)
        time.sleep(3)
        inputs_after = self.sink_inputs()
        with open(os.path.join(self.out, "alarm.raw"), "wb") as f:
            f.write(alarm_raw)
        answered = sum(1 for c in self.calls if c[2])
        silent_rings = [c for c in self.calls if c[1] and c[3] < 1000]
        print()
        print("== console run: %.1f min, %d events pushed, %d door calls (%d answered, %d windows, "
              "%d rang silent)" % ((time.time() - begin) / 60, self.pushed, len(self.calls), answered,
                                    sum(1 for c in self.calls if c[1]), len(silent_rings)))
        print("alarm at the end: loudest 100 ms RMS %.0f (whole 6 s %.0f)" % (loudest_block(alarm_raw), rms(alarm_raw)))
        print("ring at the end: window %s, loudest 100 ms RMS %.0f" % (seen, ring_rms))
        print("threads over 100 ms/s in 10 quiet s: %s" % (", ".join(spinning) or "none"))
        print("sink inputs: %d when quiet, %d after the last ring" % (len(inputs_quiet), len(inputs_after)))
        for line in inputs_after:
            print("  " + line)
        print("resident memory %.0f MB, threads %d" % (self.rss_mb(), len(quiet_after)))
        for text in ("different thread", "Unable to play", "failed to flush", "no audio output", "QSoundEffect"):
            print("log lines with \"%s\": %d" % (text, self.log_count(text)))
        if silent_rings:
            print("silent rings at minutes: %s" % " ".join(str(c[0]) for c in silent_rings))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "console-hour"))
    parser.add_argument("--only-start", action="store_true", help="stop once the program is up (a screenshot)")
    parser.add_argument("--media", help="a folder with the demo clips camera1.flv to camera4.flv (default: made)")
    args = parser.parse_args()
    console = Console(args)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        console.run()
    finally:
        console.stop_push.set()
        console.stop_all()
    return 0


if __name__ == "__main__":
    sys.exit(main())
