#!/bin/sh
# Runs a test with a fresh home folder of its own, so that the settings files
# the editor keeps in the documents folder never leak between tests or runs.
home="$1"
shift
rm -rf "$home"
mkdir -p "$home"
HOME="$home" exec "$@"
