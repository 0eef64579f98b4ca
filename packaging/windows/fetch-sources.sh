#!/bin/sh
# Fetches Debian source packages into DIR with an apt configuration of its own: one deb-src line
# for bookworm main, signed by the Debian archive keyring, at the archive the machine's own apt
# sources name. The machine's apt sources, lists and cache stay untouched.
# apt checks the archive's signed Release file and, through it, the hashes of every file it
# fetches; dpkg-source then checks the .dsc's own signature against the Debian developers'
# keyrings (debian-keyring) and every file against the .dsc's SHA-256 before unpacking.
#   fetch-sources.sh DIR PACKAGE...      fetch and unpack each package into DIR/PACKAGE
#   fetch-sources.sh --versions DIR PACKAGE...   print "PACKAGE VERSION" for each, fetching nothing
set -eu

versions_only=0
if [ "${1:-}" = --versions ]; then
  versions_only=1
  shift
fi
dir=$1
shift
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# The Debian archive the machine already uses: the first URI of a deb822 source with the
# bookworm suite, else the first "deb" line of sources.list.
archive_uri() {
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      /(^|\n)Suites:[^\n]*bookworm([ \n]|$)/ && /(^|\n)Components:[^\n]*main/ {
        for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); print u[2]; exit }
      }' "$f"
  done | head -n 1
  if [ -f /etc/apt/sources.list ]; then
    awk '$1 == "deb" && $0 ~ / bookworm / { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }' \
      /etc/apt/sources.list
  fi
}
uri=$(archive_uri | head -n 1)
if [ -z "$uri" ]; then
  echo "fetch-sources: no bookworm archive in the machine's apt sources" >&2
  exit 1
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -r "$keyring" ] || { echo "fetch-sources: $keyring is missing (debian-archive-keyring)" >&2; exit 1; }
[ -r /usr/share/keyrings/debian-keyring.gpg ] ||
  { echo "fetch-sources: the developers' keyring is missing (debian-keyring)" >&2; exit 1; }

apt_dir=$dir/.apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/etc/preferences.d" \
  "$apt_dir/etc/apt.conf.d" "$apt_dir/etc/sources.list.d"
: >"$apt_dir/status"
cat >"$apt_dir/etc/sources.list.d/bookworm-src.sources" <<SRC
Types: deb-src
URIs: $uri
Suites: bookworm
Components: main
Signed-By: $keyring
SRC
: >"$apt_dir/etc/sources.list"
cat >"$apt_dir/apt.conf" <<CONF
Dir::Etc "$apt_dir/etc";
Dir::Etc::sourcelist "$apt_dir/etc/sources.list";
Dir::Etc::sourceparts "$apt_dir/etc/sources.list.d";
Dir::Etc::parts "$apt_dir/etc/apt.conf.d";
Dir::Etc::preferencesparts "$apt_dir/etc/preferences.d";
Dir::State "$apt_dir";
Dir::State::lists "$apt_dir/lists";
Dir::State::status "$apt_dir/status";
Dir::Cache "$apt_dir/cache";
APT::Sandbox::User "$(id -un)";
Acquire::Languages "none";
Acquire::IndexTargets::deb-src::Sources::DefaultEnabled "true";
CONF
export APT_CONFIG="$apt_dir/apt.conf"

# The index is fetched once a day at most.
stamp=$apt_dir/lists/.updated
if [ ! -f "$stamp" ] || [ -n "$(find "$stamp" -mmin +1440)" ]; then
  apt-get -q -o Debug::NoLocking=1 update >&2
  touch "$stamp"
fi

for pkg in "$@"; do
  version=$(apt-cache -o Debug::NoLocking=1 showsrc "$pkg" | awk '/^Version:/ { print $2; exit }')
  [ -n "$version" ] || { echo "fetch-sources: no source package $pkg" >&2; exit 1; }
  if [ "$versions_only" = 1 ]; then
    echo "$pkg $version"
    continue
  fi
  if [ -f "$dir/$pkg/.unpacked-$version" ]; then
    continue
  fi
  rm -rf "$dir/$pkg" "$dir/$pkg.download"
  mkdir -p "$dir/$pkg.download"
  (cd "$dir/$pkg.download" && apt-get -q -o Debug::NoLocking=1 source --download-only "$pkg=$version" >&2)
  dsc=$(ls "$dir/$pkg.download"/*.dsc)
  # The .dsc is signed by its uploader and names every file of the package with its size and
  # SHA-256; dpkg-source refuses a bad signature or a file that does not match.
  dpkg-source --require-valid-signature --require-strong-checksums -x "$dsc" "$dir/$pkg" >&2
  touch "$dir/$pkg/.unpacked-$version"
done
