#!/usr/bin/env python3
"""A door intercom for the demo: calls the demo user through the test server's SIP relay.

A small SIP user agent over UDP on the standard library alone. It registers at the
relay with its login and password (digest), calls the demo user's SIP account and
waits. Answered, it sends a tone for a few seconds (μ-law, 8000 Hz) and hangs up,
then says how many RTP packets it sent and received ("RTP: sent N, received M");
Ctrl+C before the answer cancels the call, after it hangs up at once. Run it while
`bash tools/demo.sh` runs; the client rings with camera 4 "Домофон".

    python3 tools/demo_door.py [--relay 127.0.0.1:PORT] [--seconds 5]

Without --relay the port is the one tools/demo.sh wrote into build/demo-data/users.json.
"""
import argparse
import hashlib
import json
import math
import os
import random
import select
import signal
import socket
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO_USERS = os.path.join(HERE, "..", "build", "demo-data", "users.json")
HOST = "127.0.0.1"
MAX_DATAGRAM = 65535
RETRANSMIT_S = 0.5  # first retransmission of a request without any answer
MAX_SENDS = 7


def token(n=10):
    return "".join(random.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(n))


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


class Message:
    """A parsed SIP message: the start line, the headers (lower-case names, in order)
    and the body."""

    def __init__(self, data):
        text = data.decode("utf-8", "replace")
        head, _, self.body = text.partition("\r\n\r\n")
        lines = head.split("\r\n")
        self.start = lines[0]
        self.headers = []
        for line in lines[1:]:
            if line[:1] in (" ", "\t") and self.headers:
                name, value = self.headers[-1]
                self.headers[-1] = (name, value + " " + line.strip())
                continue
            name, _, value = line.partition(":")
            self.headers.append((name.strip().lower(), value.strip()))
        parts = self.start.split(" ", 2)
        self.status = int(parts[1]) if parts[0] == "SIP/2.0" and len(parts) > 1 and parts[1].isdigit() else 0
        self.method = "" if self.status else parts[0]

    def header(self, name):
        for n, v in self.headers:
            if n == name:
                return v
        return ""

    def all(self, name):
        return [v for n, v in self.headers if n == name]

    def cseq_method(self):
        return self.header("cseq").split(" ")[-1].upper()


def uri_in(value):
    """The URI of a header value: "<sip:a@b:1>;tag=x" or "sip:a@b:1"."""
    if "<" in value:
        return value[value.index("<") + 1:value.index(">")]
    return value.split(";")[0].strip()


def host_port(uri):
    rest = uri.split(":", 1)[1] if ":" in uri else uri
    rest = rest.split(";")[0].split("@")[-1]
    host, _, port = rest.partition(":")
    return host, int(port) if port.isdigit() else 5060


def param(value, name):
    for piece in value.split(";")[1:]:
        key, _, v = piece.partition("=")
        if key.strip().lower() == name:
            return v.strip()
    return ""


def digest_items(value):
    value = value.split(" ", 1)[1] if " " in value else ""
    items = {}
    for piece in value.split(","):
        key, _, v = piece.strip().partition("=")
        items[key.strip().lower()] = v.strip().strip('"')
    return items


def ulaw(sample):
    """One 16-bit sample in G.711 μ-law."""
    bias, clip = 0x84, 32635
    sign = 0x80 if sample < 0 else 0
    sample = min(abs(sample), clip) + bias
    exponent = 7
    mask = 0x4000
    while exponent > 0 and not sample & mask:
        exponent -= 1
        mask >>= 1
    mantissa = (sample >> (exponent + 3)) & 0x0F
    return ~(sign | (exponent << 4) | mantissa) & 0xFF


class Door:
    def __init__(self, relay, user, password, callee, seconds):
        self.relay = relay
        self.user = user
        self.password = password
        self.callee = callee
        self.seconds = seconds
        self.sip = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sip.bind((HOST, 0))
        self.rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.rtp.bind((HOST, 0))
        self.port = self.sip.getsockname()[1]
        self.domain = "%s:%d" % relay
        self.contact = "<sip:%s@%s:%d>" % (user, HOST, self.port)
        self.cseq = 0
        self.stopping = False
        self.hung_up = False
        self.rtp_sent = 0
        self.rtp_received = 0

    # Sending and receiving.

    def request(self, method, uri, to, call_id, from_tag, extra=(), body="", cseq=None, branch=None):
        if cseq is None:
            self.cseq += 1
            cseq = self.cseq
        branch = branch or "z9hG4bK" + token()
        lines = [
            "%s %s SIP/2.0" % (method, uri),
            "Via: SIP/2.0/UDP %s:%d;branch=%s;rport" % (HOST, self.port, branch),
            "Max-Forwards: 70",
            "From: <sip:%s@%s>;tag=%s" % (self.user, self.domain, from_tag),
            "To: %s" % to,
            "Call-ID: %s" % call_id,
            "CSeq: %d %s" % (cseq, method),
            "Contact: %s" % self.contact,
            "User-Agent: velunar-demo-door",
        ]
        lines.extend(extra)
        if body:
            lines.append("Content-Type: application/sdp")
        lines.append("Content-Length: %d" % len(body.encode()))
        return "\r\n".join(lines) + "\r\n\r\n" + body, branch, cseq

    def send(self, text, address):
        self.sip.sendto(text.encode(), address)

    def receive(self, timeout):
        ready, _, _ = select.select([self.sip], [], [], max(0.0, timeout))
        if not ready:
            return None
        data, source = self.sip.recvfrom(MAX_DATAGRAM)
        message = Message(data)
        if message.method:
            self.answer_request(message, source)
            return None
        return message

    def answer_request(self, message, source):
        """Requests the other side sends: its BYE ends the call; others are taken."""
        if message.method == "ACK":
            return
        lines = ["SIP/2.0 200 OK"]
        lines += ["Via: %s" % v for v in message.all("via")]
        for name in ("from", "to", "call-id", "cseq"):
            lines.append("%s: %s" % (name.title(), message.header(name)))
        lines.append("Content-Length: 0")
        via = message.all("via")[0] if message.all("via") else ""
        target = (param(via, "received") or source[0], int(param(via, "rport") or source[1]))
        self.send("\r\n".join(lines) + "\r\n\r\n", target)
        if message.method == "BYE":
            print("The operator hung up.")
            self.hung_up = True

    def transaction(self, text, branch, method, address, until=lambda m: m.status >= 200, deadline_s=32.0):
        """Sends a request until an answer comes; returns the first answer `until` takes."""
        sends, wait, next_send = 0, RETRANSMIT_S, 0.0
        started = time.monotonic()
        answered = False
        while time.monotonic() - started < deadline_s:
            now = time.monotonic()
            if not answered and now >= next_send and sends < MAX_SENDS:
                self.send(text, address)
                sends += 1
                next_send = now + wait
                wait = min(wait * 2, 4.0)
            message = self.receive(0.1)
            if message is None or param(message.all("via")[0] if message.all("via") else "", "branch") != branch:
                continue
            if message.cseq_method() != method:
                continue
            answered = True
            if until(message):
                return message
        return None

    # The steps of a call.

    def register(self, expires):
        call_id = token(16) + "@" + HOST
        tag = token()
        to = "<sip:%s@%s>" % (self.user, self.domain)
        uri = "sip:%s" % self.domain
        authorization = ()
        for _ in range(2):
            text, branch, _ = self.request("REGISTER", uri, to, call_id, tag,
                                           ("Expires: %d" % expires,) + authorization)
            answer = self.transaction(text, branch, "REGISTER", self.relay)
            if answer is None:
                raise SystemExit("The relay at %s does not answer." % self.domain)
            if answer.status == 200:
                return
            if answer.status != 401 or authorization:
                raise SystemExit("The relay refused the registration: %s" % answer.start)
            challenge = digest_items(answer.header("www-authenticate"))
            realm, nonce = challenge.get("realm", ""), challenge.get("nonce", "")
            ha1 = md5("%s:%s:%s" % (self.user, realm, self.password))
            ha2 = md5("REGISTER:%s" % uri)
            response = md5("%s:%s:%s" % (ha1, nonce, ha2))
            authorization = ('Authorization: Digest username="%s", realm="%s", nonce="%s", uri="%s", '
                             'response="%s", algorithm=MD5' % (self.user, realm, nonce, uri, response),)

    def offer(self):
        port = self.rtp.getsockname()[1]
        session = str(random.randint(1000, 9999))
        return ("v=0\r\no=%s %s %s IN IP4 %s\r\ns=door\r\nc=IN IP4 %s\r\nt=0 0\r\n"
                "m=audio %d RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
                "a=sendrecv\r\n" % (self.user, session, session, HOST, HOST, port))

    def call(self):
        self.hung_up = False
        call_id = token(16) + "@" + HOST
        tag = token()
        uri = "sip:%s@%s" % (self.callee, self.domain)
        to = "<%s>" % uri
        text, branch, cseq = self.request("INVITE", uri, to, call_id, tag, body=self.offer())
        print("Calling %s through the relay at %s; Ctrl+C cancels." % (self.callee, self.domain))

        ringing_said = False
        answer = None
        sends, wait, next_send = 0, RETRANSMIT_S, 0.0
        provisional = False
        while answer is None:
            if self.stopping:
                return self.cancel(uri, to, call_id, tag, cseq, branch)
            now = time.monotonic()
            if not provisional and now >= next_send and sends < MAX_SENDS:
                self.send(text, self.relay)
                sends += 1
                next_send = now + wait
                wait = min(wait * 2, 4.0)
            elif not provisional and sends >= MAX_SENDS and now >= next_send:
                print("No answer from the relay.")
                return 1
            try:
                message = self.receive(0.1)
            except InterruptedError:
                continue
            if message is None or message.cseq_method() != "INVITE":
                continue
            if message.status < 200:
                provisional = True
                if message.status in (180, 183) and not ringing_said:
                    print("Ringing...")
                    ringing_said = True
                continue
            answer = message

        to_answered = answer.header("to")
        if answer.status >= 300:
            self.ack_failure(uri, to_answered, call_id, tag, cseq, branch)
            print("The call ended: %s" % answer.start.split(" ", 1)[1])
            return 1

        # Answered: ACK to the operator's contact, then the tone, then BYE.
        remote = uri_in(answer.header("contact")) or uri
        target = host_port(remote)
        ack, _, _ = self.request("ACK", remote, to_answered, call_id, tag, cseq=cseq)
        self.send(ack, target)
        print("Answered. Hanging up in %d s (Ctrl+C: at once)." % self.seconds)
        self.play_tone(answer.body)
        if not self.hung_up:
            bye, bye_branch, _ = self.request("BYE", remote, to_answered, call_id, tag)
            self.transaction(bye, bye_branch, "BYE", target, deadline_s=8.0)
            print("Hung up.")
        print("RTP: sent %d, received %d" % (self.rtp_sent, self.rtp_received))
        return 0

    def cancel(self, uri, to, call_id, tag, cseq, branch):
        text, _, _ = self.request("CANCEL", uri, to, call_id, tag, cseq=cseq, branch=branch)
        print("Cancelling.")
        # The CANCEL gets its 200 and the INVITE ends with 487 (or, crossed by an
        # answer, with 200); both share the INVITE's branch.
        cancelled, final = False, None
        sends, next_send = 0, 0.0
        started = time.monotonic()
        while final is None and time.monotonic() - started < 8.0:
            if not cancelled and time.monotonic() >= next_send and sends < MAX_SENDS:
                self.send(text, self.relay)
                sends += 1
                next_send = time.monotonic() + RETRANSMIT_S * sends
            message = self.receive(0.1)
            if message is None:
                continue
            if message.cseq_method() == "CANCEL":
                cancelled = True
            elif message.cseq_method() == "INVITE" and message.status >= 200:
                final = message
        if final is not None and final.status >= 300:
            self.ack_failure(uri, final.header("to"), call_id, tag, cseq, branch)
        elif final is not None:
            remote = uri_in(final.header("contact")) or uri
            ack, _, _ = self.request("ACK", remote, final.header("to"), call_id, tag, cseq=cseq)
            self.send(ack, host_port(remote))
            bye, bye_branch, _ = self.request("BYE", remote, final.header("to"), call_id, tag)
            self.transaction(bye, bye_branch, "BYE", host_port(remote), deadline_s=8.0)
        print("Cancelled.")
        return 0

    def ack_failure(self, uri, to, call_id, tag, cseq, branch):
        # A failure's ACK belongs to the INVITE's transaction: its branch, to the relay.
        ack, _, _ = self.request("ACK", uri, to, call_id, tag, cseq=cseq, branch=branch)
        self.send(ack, self.relay)

    def play_tone(self, sdp):
        """A 425 Hz tone to the operator's audio port for the call's seconds."""
        address, port = HOST, 0
        for line in sdp.split("\r\n"):
            if line.startswith("c=IN IP4 "):
                address = line.split()[-1]
            elif line.startswith("m=audio "):
                port = int(line.split()[1])
        samples = [ulaw(int(8000 * math.sin(2 * math.pi * 425 * n / 8000))) for n in range(8000)]
        sequence, stamp, ssrc = random.randint(0, 65535), random.randint(0, 1 << 31), random.randint(0, 1 << 31)
        started = time.monotonic()
        packet = 0
        while not self.stopping and not self.hung_up and time.monotonic() - started < self.seconds:
            if port:
                payload = bytes(samples[(packet * 160 + i) % 8000] for i in range(160))
                head = bytes([0x80, 0x00]) + sequence.to_bytes(2, "big") + stamp.to_bytes(4, "big") + \
                    ssrc.to_bytes(4, "big")
                self.rtp.sendto(head + payload, (address, port))
                self.rtp_sent += 1
                sequence = (sequence + 1) & 0xFFFF
                stamp = (stamp + 160) & 0xFFFFFFFF
            packet += 1
            # Incoming requests (the operator's BYE) are answered meanwhile.
            try:
                self.receive(max(0.0, started + packet * 0.02 - time.monotonic()))
            except InterruptedError:
                pass
            while select.select([self.rtp], [], [], 0)[0]:
                data, _ = self.rtp.recvfrom(MAX_DATAGRAM)
                # RTP (version 2, payload types below 72), not RTCP on the same port.
                if len(data) >= 12 and data[0] >> 6 == 2 and (data[1] & 0x7F) < 72:
                    self.rtp_received += 1


def relay_from_demo():
    try:
        with open(DEMO_USERS, encoding="utf-8") as f:
            users = json.load(f)
    except (OSError, ValueError):
        return None
    for user in users:
        port = user.get("Settings", {}).get("SipServerTCPPort")
        if isinstance(port, int) and port > 0:
            return HOST, port
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--relay", help="the relay's address, 127.0.0.1:PORT (default: the demo's)")
    parser.add_argument("--user", default="door-3", help="the door's SIP login (camera 4's door)")
    parser.add_argument("--password", default="door-3-secret")
    parser.add_argument("--to", default="sip-demo", help="the SIP account called (the demo user's)")
    parser.add_argument("--seconds", type=int, default=5, help="how long an answered call lasts")
    args = parser.parse_args()

    if args.relay:
        host, _, port = args.relay.rpartition(":")
        if host not in ("127.0.0.1", "localhost") or not port.isdigit():
            parser.error("--relay must be 127.0.0.1:PORT")
        relay = (HOST, int(port))
    else:
        relay = relay_from_demo()
        if relay is None:
            parser.error("no demo data in build/demo-data: start bash tools/demo.sh first, or give --relay")

    door = Door(relay, args.user, args.password, args.to, max(1, args.seconds))

    def stop(*_):
        door.stopping = True

    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGTERM, stop)
    door.register(300)
    try:
        return 0 if door.stopping else door.call()
    finally:
        door.stopping = False
        door.register(0)


if __name__ == "__main__":
    sys.exit(main())
