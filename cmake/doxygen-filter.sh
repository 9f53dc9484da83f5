#!/bin/sh
# Doxygen input filter: the headers' whole-line // comments become ///
# comments of what follows them, the comment that opens a file describes
# the file, and "; // text" after a member describes that member.
exec awk '
  BEGIN { head = 1 }
  head && /^#pragma once/ { print; next }
  head && /^[ \t]*\/\/( |$)/ {
    if (!opened) { print "/// \\file"; opened = 1 }
    sub(/\/\//, "///"); print; next
  }
  { head = 0 }
  /^[ \t]*\/\/( |$)/ { sub(/\/\//, "///"); print; next }
  /^[^"\/]*;[ \t]+\/\/ / { sub(/;[ \t]+\/\/ /, "; ///< "); print; next }
  { print }
' "$1"
