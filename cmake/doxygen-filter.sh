#!/bin/sh
# Doxygen input filter: the headers' whole-line // comments become ///
# comments of what follows them, the comment that opens a file describes
# the file, and "; // text" after a member describes that member; a section
# heading ("// ---- Name") describes nothing. A comment
# above a property's getter describes its setter too (Name, SetName, GetName
# right after it): the run becomes a member group, whose documentation
# DISTRIBUTE_GROUP_DOC hands to each one.
exec awk '
  # a line with the group marks put after its indentation
  function marked(line, marks) {
    if (marks == "") return line
    match(line, /^[ \t]*/)
    return substr(line, 1, RLENGTH) marks substr(line, RLENGTH + 1)
  }
  function flush_comment(opening) {
    for (i = 1; i <= ncomment; i++) print (i == 1 ? marked(comment[i], closing opening) : comment[i])
    if (ncomment > 0) closing = ""
    ncomment = 0
  }
  function print_line(line) { print marked(line, closing); closing = "" }
  # prints the run; with more than one member, as a member group whose
  # marks share lines with the code, so that line numbers stay as they are
  # (the closing mark opens the next line, or ends the last line of the run
  # when the next is a preprocessor line)
  function end_run(next_line,   grouped, i) {
    grouped = nrun > 1 && (next_line !~ /^[ \t]*#/ || run[nrun] !~ /\/\//)
    flush_comment(grouped ? "/**@{*/ " : "")
    for (i = 1; i < nrun; i++) print run[i]
    if (grouped && next_line ~ /^[ \t]*#/) print run[nrun] " /**@}*/"
    else print run[nrun]
    if (grouped && next_line !~ /^[ \t]*#/) closing = "/**@}*/ "
    nrun = 0; inrun = 0
  }
  function member(line) {
    if (line ~ /^[^"\/]*;[ \t]+\/\/ /) sub(/;[ \t]+\/\/ /, "; ///< ", line)
    return line
  }
  # the name a declaration declares, without Set or Get
  function stem(line,   t) {
    t = line; sub(/[ \t]*\/\/.*$/, "", t)
    if (index(t, "(")) t = substr(t, 1, index(t, "(") - 1)
    else sub(/[ \t]*[=;{].*$/, "", t)
    if (!match(t, /[A-Za-z_~][A-Za-z0-9_]*[ \t]*$/)) return ""
    t = substr(t, RSTART, RLENGTH); sub(/[ \t]+$/, "", t); sub(/^(Set|Get)/, "", t)
    return t
  }
  # true when the line ends a declaration
  function complete(line,   t) {
    t = line; sub(/[ \t]*\/\/.*$/, "", t)
    return t ~ /[;}][ \t]*$/
  }
  function braces(s,   t, opens, closes) {
    t = s; gsub(/"([^"\\]|\\.)*"/, "", t); gsub(/\047([^\047\\]|\\.)*\047/, "", t)
    opens = gsub(/{/, "{", t); closes = gsub(/}/, "}", t)
    return opens - closes
  }
  BEGIN { head = 1 }
  head && /^#pragma once/ { print; next }
  head && /^[ \t]*\/\/( |$)/ {
    if (!opened) { print "/// \\file"; opened = 1 }
    sub(/\/\//, "///"); print; next
  }
  { head = 0 }
  # inside a run: a declaration line joins it, anything else ends it
  inrun {
    d = braces($0)
    if (depth == 0 && ($0 ~ /^[ \t]*$/ || $0 ~ /^[ \t]*\/\// || $0 ~ /^[ \t]*(public|protected|private)[ \t]*:/ \
                       || $0 ~ /^[ \t]*#/ || depth + d < 0 || (ended && stem($0) != runstem))) {
      end_run($0)
    } else {
      run[++nrun] = member($0); depth += d; ended = depth == 0 && complete($0)
      next
    }
  }
  # a section heading ("// ---- Events") stays a plain comment
  /^[ \t]*\/\/ ----/ { flush_comment(""); print_line($0); next }
  /^[ \t]*\/\/( |$)/ { line = $0; sub(/\/\//, "///", line); comment[++ncomment] = line; next }
  # the first line after a comment: a declaration starts a run
  ncomment > 0 && $0 !~ /^[ \t]*$/ && $0 !~ /^[ \t]*#/ && $0 !~ /^[ \t]*(public|protected|private)[ \t]*:/ \
    && $0 !~ /^[ \t]*(template[ \t]*<.*>[ \t]*)?(class|struct|union|enum|namespace)([ \t]|$)/ && $0 !~ /^[ \t]*}/ \
    && $0 !~ /^[ \t]*template[ \t]*<.*>[ \t]*$/ {
    inrun = 1; depth = braces($0); run[++nrun] = member($0)
    runstem = stem($0); ended = depth == 0 && complete($0)
    next
  }
  { flush_comment("") }
  { print_line(member($0)) }
  END { if (inrun) end_run("#"); flush_comment("") }
' "$1"
