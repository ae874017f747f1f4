#!/bin/sh
# The install rules, as `make install PREFIX=...` runs them: the engine and its
# second name land in PREFIX/bin, and each of them starts the engine.
#
#   check-install.sh CMAKE BUILD-DIR
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d /tmp/quorvanta-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for name in quorvanta pbrain-quorvanta; do
  if [ ! -x "$prefix/bin/$name" ]; then
    echo "not installed: $prefix/bin/$name"
    exit 1
  fi
  reply=$(printf 'ABOUT\nEND\n' | "$prefix/bin/$name")
  case "$reply" in
    *'name="Quorvanta"'*) ;;
    *)
      echo "$name answered ABOUT with: $reply"
      exit 1
      ;;
  esac
done
echo "installed and started: quorvanta, pbrain-quorvanta"
