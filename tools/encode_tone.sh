#!/usr/bin/env bash
# Writes a tone in one of the formats the program plays, with GStreamer's own encoders (the
# packages of tools/install_deps.sh), for the real-playback tests and the seam benchmark.
#   tools/encode_tone.sh FORMAT RATE CHANNELS SECONDS FREQUENCY OUTPUT
# FORMAT: wav (16-bit), wav-u8, wav-s24, mp3-cbr, mp3-vbr, ogg, flac, m4a, aac (ADTS), wma.
set -euo pipefail
format=$1 rate=$2 channels=$3 seconds=$4 frequency=$5 output=$6
case "$format" in
  wav) encoder=(wavenc) ;;
  wav-u8) encoder=(audio/x-raw,format=U8 ! wavenc) ;;
  wav-s24) encoder=(audio/x-raw,format=S24LE ! wavenc) ;;
  mp3-cbr) encoder=(lamemp3enc target=bitrate bitrate=128 cbr=true) ;;
  mp3-vbr) encoder=(lamemp3enc target=quality quality=4 ! xingmux) ;;
  ogg) encoder=(vorbisenc ! oggmux) ;;
  flac) encoder=(flacenc) ;;
  m4a) encoder=(avenc_aac ! mp4mux) ;;
  aac) encoder=(avenc_aac ! aacparse ! audio/mpeg,stream-format=adts) ;;
  wma) encoder=(avenc_wmav2 ! avmux_asf) ;;
  *) echo "unknown format: $format" >&2; exit 2 ;;
esac
# Buffers of 10 ms, so the length is exact to the buffer.
buffers=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 100 + 0.5 }')
exec gst-launch-1.0 -q audiotestsrc num-buffers="$buffers" samplesperbuffer=$((rate / 100)) freq="$frequency" volume=0.25 \
  ! "audio/x-raw,rate=$rate,channels=$channels" ! audioconvert ! "${encoder[@]}" ! filesink location="$output"
