#!/usr/bin/python3
# SPDX-License-Identifier: LicenseRef-Quor
"""An intra-oral sensor on a pseudo-terminal, behaving like a real one on a bad day.

Written apart from the C++ stand-in of the tests. It speaks the sensor's serial protocol on
the master side of a pty and writes the slave's path to --link (again, with a new path,
after an unplug). Behaviours:

    --reply-delay-ms N     every command reply comes N ms late
    --data-delay-ms N      every data packet comes N ms late
    --late-packet K:N      the first answer to data packet K comes N ms late
    --late-every K:N       the first answer to every K-th data packet comes N ms late
    --pieces N             every reply is written in N pieces, --piece-gap-ms apart
    --noise-packet K       a few noise bytes come before the first answer to data packet K
    --unplug-packet K      half of packet K is sent, then the device goes (the pty closes);
                           after --replug-ms it comes back as another pty (another number)
    --size-packet K:S      the first answer to data packet K is S bytes instead of 512
    --exposure-ms N        the exposure signal comes N ms after arming (default 200)
    --sysfs DIR            keeps a stand-in sysfs tree in DIR as the kernel keeps /sys: while
                           plugged, class/tty/<name> (its uevent naming the pty, DEVNAME=pts/N)
                           under a USB device 10c4:ea60 with --usb-serial, bus --bus and a
                           device number that is new on every plug
    --detector-serial HEX  the 24 hex digits the sensor reports (default 0123456789ABCDEF01234567)
    SIGUSR1                unplugs the device now (it comes back after --replug-ms; never
                           when --replug-ms is negative)

The frame's samples are (row * 131 + column * 7 + 1000) % 65536, so the reader can check
every one of them. Writes "served N" lines to --events after each whole frame.
"""
import argparse
import os
import select
import shutil
import signal
import sys
import time
import tty

ROWS, COLS = 423, 288
SERIAL = bytes.fromhex("0123456789ABCDEF01234567")


def checksum(frame):
    s = sum(frame[:510]) & 0xFFFF
    frame[510] = s & 0xFF
    frame[511] = s >> 8
    return bytes(frame)


def reply(head):
    frame = bytearray(512)
    frame[:len(head)] = head
    return checksum(frame)


def frame_payload():
    payload = bytearray(250488)
    for r in range(ROWS):
        base = 1772 + 588 * r
        for j in range(144):
            a = (r * 131 + j * 7 + 1000) % 65536
            b = (r * 131 + (j + 144) * 7 + 1000) % 65536
            o = base + 4 * j
            payload[o:o + 4] = bytes([a & 0xFF, a >> 8, b & 0xFF, b >> 8])
    return payload


class Sensor:
    def __init__(self, a):
        self.a = a
        self.payload = frame_payload()
        self.packet = 0
        self.first_answered = set()
        self.armed_at = None
        self.served = 0
        self.devnum = 0
        self.entry = None
        self.unplug_now = False
        self.plug()

    @staticmethod
    def new_tty():
        # The slave end is set raw and closed again: the device's tty is the program's alone.
        master, slave = os.openpty()
        tty.setraw(slave)
        path = os.ttyname(slave)
        os.close(slave)
        return master, path

    def publish(self, path):
        with open(self.a.link + ".tmp", "w") as f:
            f.write(path)
        os.replace(self.a.link + ".tmp", self.a.link)
        self.buffer = b""

    def plug(self):
        self.master, path = self.new_tty()
        self.publish(path)
        self.add_entry(path)

    def add_entry(self, path):
        # What the kernel shows of a plugged bridge: its USB device and the tty below it.
        if not self.a.sysfs:
            return
        self.devnum += 1
        name = "ttyUSB" + path.rsplit("/", 1)[1]
        usb = os.path.join(self.a.sysfs, "devices", "usb%d" % self.a.bus, "%d-%d" % (self.a.bus, self.devnum))
        node = os.path.join(usb, "%d-%d:1.0" % (self.a.bus, self.devnum), name)
        os.makedirs(node)
        for key, value in (("idVendor", "10c4"), ("idProduct", "ea60"), ("serial", self.a.usb_serial),
                           ("busnum", str(self.a.bus)), ("devnum", str(self.devnum))):
            with open(os.path.join(usb, key), "w") as f:
                f.write(value + "\n")
        tty_dir = os.path.join(self.a.sysfs, "class", "tty", name)
        os.makedirs(tty_dir)
        with open(os.path.join(tty_dir, "uevent"), "w") as f:
            f.write("MAJOR=136\nMINOR=%s\nDEVNAME=%s\n" % (path.rsplit("/", 1)[1], path[len("/dev/"):]))
        os.symlink(node, os.path.join(tty_dir, "device"))
        self.entry = (tty_dir, usb)

    def remove_entry(self):
        if self.entry:
            tty_dir, usb = self.entry
            shutil.rmtree(tty_dir, ignore_errors=True)
            shutil.rmtree(usb, ignore_errors=True)
            self.entry = None

    def unplug(self):
        # The next device node is taken before the old one goes, so it gets another number.
        master, path = self.new_tty()
        os.close(self.master)
        self.remove_entry()
        self.event("unplugged")
        if self.a.replug_ms < 0:
            os.close(master)
            while True:
                time.sleep(3600)
        time.sleep(self.a.replug_ms / 1000)
        self.master = master
        self.packet = 0
        self.armed_at = None
        self.publish(path)
        self.add_entry(path)
        self.event("plugged")

    def event(self, text):
        if self.a.events:
            with open(self.a.events, "a") as f:
                f.write(text + "\n")

    def send(self, data, delay_ms=None):
        delay_ms = self.a.reply_delay_ms if delay_ms is None else delay_ms
        if delay_ms:
            time.sleep(delay_ms / 1000)
        pieces = max(1, self.a.pieces)
        step = (len(data) + pieces - 1) // pieces
        for i in range(0, len(data), step):
            os.write(self.master, data[i:i + step])
            if pieces > 1:
                time.sleep(self.a.piece_gap_ms / 1000)

    def data_packet(self, k):
        frame = bytearray(512)
        frame[0:4] = bytes([0xF8, 0xF8, 0x01, 0x00])
        frame[8] = k >> 8
        frame[9] = k & 0xFF
        chunk = self.payload[(k - 1) * 500:(k - 1) * 500 + 500]
        frame[10:10 + len(chunk)] = chunk
        return checksum(frame)

    def on_data_request(self, repeat):
        if not repeat:
            self.packet += 1
        k = self.packet
        packet = self.data_packet(k)
        first = k not in self.first_answered
        self.first_answered.add(k)
        if first and k == self.a.unplug_packet:
            os.write(self.master, packet[:256])
            time.sleep(0.05)
            self.a.unplug_packet = 0  # once
            self.unplug()
            return
        if first and k == self.a.noise_packet:
            os.write(self.master, b"\x00\x55\xAA\x13")
        if first and self.a.size_packet and k == self.a.size_packet[0]:
            size = self.a.size_packet[1]
            packet = (packet + bytes(max(0, size - 512)))[:size]
        delay = self.a.data_delay_ms
        if first and self.a.late_packet and k == self.a.late_packet[0]:
            delay = self.a.late_packet[1]
        if first and self.a.late_every and k % self.a.late_every[0] == 0:
            delay = self.a.late_every[1]
        self.send(packet, delay)
        if k == 501:
            self.served += 1
            self.event("served %d" % self.served)

    def command(self, cmd):
        h, code, sub = cmd[0], cmd[2], cmd[3]
        if h == 0xF4 and code in (0x04, 0x01):
            self.send(reply(bytes([0xF4, 0xF4, code, 0x00])))
        elif h == 0xFA and code == 0x02:
            head = bytearray(48)
            head[0:3] = bytes([0xFA, 0xFA, 0x02])
            head[3], head[4], head[5], head[6] = 8, 1, 6, 6
            head[10:22] = SERIAL
            head[46], head[47] = 2, 0
            self.send(reply(bytes(head)))
        elif h in (0xF4, 0xF5):
            head = bytearray([h, h, code, sub, 0, 0, 0, 0])
            if h == 0xF5 and sub == 0:
                head += bytes([0, 0, 0x20, 0x93])
            self.send(reply(bytes(head)))
        elif h == 0xF6 and code == 0x01:
            self.armed_at = time.monotonic()
            self.packet = 0
            self.first_answered = set()
        elif h == 0xF6 and code == 0x02:
            self.armed_at = None
            self.send(reply(bytes([0xF6, 0xF6, 0, 0, 0, 0, 0, 0, 0x01, 0xF2])))
        elif h == 0xF8 and code == 0x01:
            self.on_data_request(sub == 1)
        elif h == 0xF8 and code == 0x02:
            self.send(reply(bytes([0xF8, 0xF8, 0x02, 0, 0, 0, 0, 0])))

    def take_commands(self):
        while len(self.buffer) >= 10:
            if self.buffer[0] not in (0xF4, 0xF5, 0xF6, 0xF8, 0xFA) or self.buffer[1] != self.buffer[0]:
                self.buffer = self.buffer[1:]
                continue
            size = 14 + self.buffer[9]
            if len(self.buffer) < size:
                return
            cmd, self.buffer = self.buffer[:size], self.buffer[size:]
            self.command(cmd)

    def run(self):
        while True:
            timeout = 0.02 if self.armed_at else 1.0
            try:
                ready, _, _ = select.select([self.master], [], [], timeout)
            except InterruptedError:
                ready = []
            if self.unplug_now:
                self.unplug_now = False
                self.unplug()
                continue
            if self.armed_at and time.monotonic() - self.armed_at >= self.a.exposure_ms / 1000:
                self.armed_at = None
                self.send(reply(bytes([0xF6, 0xF6, 0x01, 0, 0, 0, 0, 0, 0x01, 0xF4])))
            if not ready:
                continue
            try:
                data = os.read(self.master, 4096)
            except OSError:
                time.sleep(0.01)
                continue
            self.buffer += data
            self.take_commands()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--link", required=True)
    ap.add_argument("--events")
    ap.add_argument("--reply-delay-ms", type=int, default=0)
    ap.add_argument("--pieces", type=int, default=1)
    ap.add_argument("--piece-gap-ms", type=int, default=2)
    ap.add_argument("--noise-packet", type=int, default=0)
    ap.add_argument("--unplug-packet", type=int, default=0)
    ap.add_argument("--replug-ms", type=int, default=300)
    ap.add_argument("--size-packet", type=lambda s: tuple(int(x) for x in s.split(":")), default=None)
    ap.add_argument("--exposure-ms", type=int, default=200)
    ap.add_argument("--data-delay-ms", type=int, default=0)
    ap.add_argument("--late-packet", type=lambda s: tuple(int(x) for x in s.split(":")), default=None)
    ap.add_argument("--late-every", type=lambda s: tuple(int(x) for x in s.split(":")), default=None)
    ap.add_argument("--sysfs")
    ap.add_argument("--usb-serial", default="0001")
    ap.add_argument("--bus", type=int, default=1)
    ap.add_argument("--detector-serial", default="0123456789ABCDEF01234567")
    args = ap.parse_args()
    global SERIAL
    SERIAL = bytes.fromhex(args.detector_serial)
    sensor = Sensor(args)

    def on_unplug(*_):
        sensor.unplug_now = True

    def on_term(*_):
        sensor.remove_entry()
        sys.exit(0)

    signal.signal(signal.SIGUSR1, on_unplug)
    signal.signal(signal.SIGTERM, on_term)
    sensor.run()


if __name__ == "__main__":
    sys.exit(main())
