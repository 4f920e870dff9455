#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace lumelo::analyze {

// lumelo-analyze: runs the audio analyzer over an audio file (anything
// libsndfile reads: WAV, FLAC, Ogg...) or over raw 32-bit float mono samples
// from `in` (FILE "-" with --rate HZ), and prints to `out` one line per beat,
// "TIME STRENGTH", with --beats one line per predicted beat ("TIME", or with
// --emit-time "TIME DECIDED"), or with --loudness one line per hop, "TIME
// LEVEL". Channels are averaged to mono and fed in blocks of one hop (10 ms
// from 6400 Hz up).
//
// `args` are the command-line arguments after the program name. Returns the
// exit status: 0 on success, 1 when the audio cannot be read or holds no
// samples, 2 on a usage error; messages go to `err`.
int run(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace lumelo::analyze
