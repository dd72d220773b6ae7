#!/usr/bin/env bash
# Synthesises the short stand-in clips under assets/builtin_audio: a soft chime, a spoken word
# and a closing chime, mono, encoded as 40 kbit/s 32 kHz MP3 so the repository stays small.
# 40 kbit/s is the lowest rate whose first frame still holds the encoder's length header: without
# it the media backend reports no duration for the file until it has played it through.
# Real recordings replace them through the settings, not by editing these files.
#
# Needs (for generation only, not for building): espeak-ng, sox, lame
#   apt-get install espeak-ng sox lame
# Usage: tools/make_builtin_audio.sh            (run from anywhere; writes into assets/)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/assets/builtin_audio"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for tool in espeak-ng sox lame; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

RATE=32000

# chime <file> <first Hz> <second Hz>: two overlapping bell-like notes, 1.2 s.
chime() {
    sox -n -r "$RATE" -c 1 "$work/a.wav" synth 1.2 sine "$2" fade q 0.02 1.2 1.0 vol 0.45
    sox -n -r "$RATE" -c 1 "$work/b.wav" synth 1.2 sine "$3" fade q 0.02 1.2 1.0 vol 0.30 pad 0.25 0
    sox -m "$work/a.wav" "$work/b.wav" "$1" trim 0 1.2
}

# clip <relative mp3 path> <spoken text> <first Hz> <second Hz> <title>
clip() {
    local target="$out/$1"
    mkdir -p "$(dirname "$target")"
    espeak-ng -v en -s 135 -p 45 -w "$work/voice_raw.wav" "$2"
    sox "$work/voice_raw.wav" -r "$RATE" -c 1 "$work/voice.wav" norm -4 pad 0.15 0.25
    chime "$work/open.wav" "$3" "$4"
    chime "$work/close.wav" "$4" "$3"
    sox "$work/open.wav" "$work/voice.wav" "$work/close.wav" "$work/clip.wav" norm -3
    lame --quiet -m m -b 40 --resample 32 --tt "$5" --ta "DAZARO" --tl "Built-in stand-in" \
        "$work/clip.wav" "$target"
    echo "wrote $1 ($(soxi -D "$work/clip.wav" | cut -c1-4) s)"
}

clip adhans/fajr.mp3 "Fajr" 523.25 659.25 "Fajr Adhan (stand-in)"
clip adhans/dhuhr.mp3 "Dhuhr" 587.33 739.99 "Dhuhr Adhan (stand-in)"
clip adhans/asr.mp3 "Asr" 493.88 622.25 "Asr Adhan (stand-in)"
clip adhans/maghrib.mp3 "Maghrib" 440.00 554.37 "Maghrib Adhan (stand-in)"
clip adhans/isha.mp3 "Isha" 392.00 493.88 "Isha Adhan (stand-in)"
clip remembrances/morning/default.mp3 "Morning remembrance" 659.25 783.99 "Morning remembrance (stand-in)"
clip remembrances/evening/default.mp3 "Evening remembrance" 587.33 698.46 "Evening remembrance (stand-in)"
clip remembrances/night/default.mp3 "Night remembrance" 440.00 523.25 "Night remembrance (stand-in)"
clip before_adhan/default.mp3 "The call to prayer follows" 698.46 880.00 "Before the Adhan (stand-in)"
