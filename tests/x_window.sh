# Sourced by the tests that start a phone on an X server.
#   find_phone_window <program> <log>
# Sets id to the phone's top-level window, or prints the program's log and
# exits 1 when none shows within 20 s.
find_phone_window() {
  local name
  name=$(basename "$1")
  id=
  for _ in $(seq 100); do
    # The phone's window carries the program's name as its class.
    id=$(xwininfo -root -tree 2>/dev/null | grep "(\"$name\" \"$name\")" | awk '{print $1; exit}')
    [ -n "$id" ] && return 0
    sleep 0.2
  done
  echo "no window of $name"
  cat "$2"
  exit 1
}
