#!/usr/bin/env python3
"""Writes the alert tone the client plays for price alerts and broadcasts.

Two short rising sine tones (A5 then E6) with soft edges, so that the sound
is noticeable without being harsh; mono 16-bit PCM at 22050 Hz, which every
audio back end of Qt Multimedia plays. Run it again to regenerate:

    python3 tools/make_alert_tone.py src/ui/notifications/sounds/alert_tone.wav
"""
import math
import struct
import sys
import wave

RATE = 22050
AMPLITUDE = 0.45  # of full scale
FADE_S = 0.012    # rise and fall of each tone, against clicks

# (frequency in Hz or 0 for silence, duration in seconds)
SEGMENTS = [(880.0, 0.12), (0.0, 0.04), (1318.5, 0.18)]


def tone(freq, seconds):
    n = int(RATE * seconds)
    fade = int(RATE * FADE_S)
    out = []
    for i in range(n):
        if freq == 0.0:
            out.append(0)
            continue
        env = min(1.0, i / fade, (n - 1 - i) / fade)
        # A little of the octave above makes the tone carry on small speakers.
        s = math.sin(2 * math.pi * freq * i / RATE) + 0.25 * math.sin(4 * math.pi * freq * i / RATE)
        out.append(int(round(AMPLITUDE / 1.25 * env * s * 32767)))
    return out


def main(path):
    samples = []
    for freq, seconds in SEGMENTS:
        samples += tone(freq, seconds)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "alert_tone.wav")
