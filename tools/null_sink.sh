#!/usr/bin/env bash
# A private PulseAudio server with one null sink, so that tests that play real audio
# have somewhere to send it. Its own runtime folder keeps it apart from any user's server.
start_null_sink() {
  if ! command -v pulseaudio >/dev/null; then return 0; fi
  export XDG_RUNTIME_DIR
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/dazaro-pulse.XXXXXX)
  chmod 700 "$XDG_RUNTIME_DIR"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  # A listening harness talks to the server on a socket of its own (see start_listened_null_sink).
  if [ -n "${DAZARO_LISTENED:-}" ]; then export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/harness"; fi
  launch_null_sink_server
}

# For a harness that records the sink's monitor (tools/on_air): it and its commands use the
# socket that PULSE_SERVER names, and the players' own socket opens only when the harness says so
# (open_null_sink_to_players), once the sink renders at the recording's latency. The wake's
# suspend then takes no player's first block away, and a player's reconnection is timed from the
# moment the server answers it. Players are started without PULSE_SERVER.
start_listened_null_sink() {
  DAZARO_LISTENED=1
  start_null_sink
}

open_null_sink_to_players() {
  pactl load-module module-native-protocol-unix >/dev/null
}

# The server on the runtime folder that start_null_sink made; waits until it answers.
launch_null_sink_server() {
  pulseaudio --daemonize=no --system=no --exit-idle-time=-1 --disallow-exit \
    -n --load="module-native-protocol-unix${DAZARO_LISTENED:+ socket=$XDG_RUNTIME_DIR/harness}" --load="module-null-sink sink_name=dazaro_null" \
    --load="module-always-sink" >>"$XDG_RUNTIME_DIR/pulse.log" 2>&1 &
  DAZARO_PULSE_PID=$!
  for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl set-default-sink dazaro_null >/dev/null 2>&1 || true
  wake_null_sink
}

# A null sink renders two seconds at once as it starts, or while no stream asks for less, and a
# stream played meanwhile is heard only after them, whatever the player does; suspended and
# resumed, it renders at the latency its streams ask for from then on, as a sound card's sink does.
wake_null_sink() {
  pactl suspend-sink dazaro_null 1 >/dev/null 2>&1 || true
  pactl suspend-sink dazaro_null 0 >/dev/null 2>&1 || true
}

# Once a recording of the sink's monitor has connected (at most a second later), the sink renders
# at the latency that recording asks for.
wake_null_sink_for_monitor() {
  for _ in $(seq 20); do
    pactl list short source-outputs 2>/dev/null | grep -q . && break
    sleep 0.05
  done
  wake_null_sink
}

# The sound server goes away and comes back on the same socket, as a restarted one does.
restart_null_sink() {
  kill_null_sink_server
  launch_null_sink_server
}

kill_null_sink_server() {
  if [ -n "${DAZARO_PULSE_PID:-}" ]; then
    kill "$DAZARO_PULSE_PID" 2>/dev/null || true
    wait "$DAZARO_PULSE_PID" 2>/dev/null || true
  fi
}

stop_null_sink() {
  kill_null_sink_server
  if [ -n "${XDG_RUNTIME_DIR:-}" ] && [[ "$XDG_RUNTIME_DIR" == /tmp/dazaro-pulse.* ]]; then
    rm -rf "$XDG_RUNTIME_DIR"
  fi
}
