#!/usr/bin/env bash
# Makes one vendored release archive from a clone of the upstream repository:
#   third_party/vendor.sh <name> <version> <git-dir> <tag> [pathspec to leave out...]
# and records it in third_party/MANIFEST (name, version, tag, archive, SHA-256).
# Test data and documentation go; licence files stay.
set -euo pipefail
name=$1 version=$2 gitdir=$3 tag=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
archive="$name-$version.tar.xz"
excludes=()
for p in "$@"; do excludes+=(":(exclude)$p"); done
git -C "$gitdir" archive --format=tar --prefix="$name-$version/" "$tag" -- . "${excludes[@]}" |
  xz -9 -T1 >"$here/$archive.new"
mv "$here/$archive.new" "$here/$archive"
sum=$(sha256sum "$here/$archive" | cut -d' ' -f1)
touch "$here/MANIFEST"
grep -v "^$name " "$here/MANIFEST" >"$here/MANIFEST.new" || true
echo "$name $version $tag $archive $sum" >>"$here/MANIFEST.new"
sort -o "$here/MANIFEST" "$here/MANIFEST.new" && rm "$here/MANIFEST.new"
echo "$archive $sum"
