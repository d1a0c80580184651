# Sourced by the scripts that take Debian packages as they are: fetch PACKAGE
# puts the .deb into $dl once and prints its path.
fetch() {
  local pkg=$1 f
  f=$(ls "$dl"/"$pkg"_*.deb 2>/dev/null | head -n1 || true)
  if [ -z "$f" ]; then
    # A machine that never fetched the package lists knows no such package yet.
    (cd "$dl" && { apt-get download "$pkg" || { apt-get update -qq && apt-get download "$pkg"; }; } >&2) || return 1
    f=$(ls "$dl"/"$pkg"_*.deb | head -n1)
  fi
  echo "$f"
}
