# Shared by the stand-ins: replays an answer that quarn snapshot captured,
# FILE holding what the tool printed and FILE.exit its exit status.
replay_answer() {
  cat -- "$1"
  status=0
  [ -f "$1.exit" ] && read -r status < "$1.exit"
  exit "$status"
}
