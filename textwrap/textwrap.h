// textwrap's work: a script with the text of every entry broken into
// displayed lines that fit the game's text box (see wrap.h).
#pragma once

#include <cstdio>
#include <string>

#include "wrap.h"

struct WrapScriptOptions {
  bool in_series = false;  // read the script as textpack's N reads
  WrapLimits limits;
  std::string script_name;  // for the warnings
};

enum class WrapScriptResult {
  kWrapped,       // every entry fits
  kSomeDoNotFit,  // an entry does not fit, told as a warning
  kNoLineNumbers, // a script without line numbers read without in_series
  kUnreadable,    // a read of the script failed, errno telling why
  kOtherEncoding, // the file is UTF-16, not UTF-8, or has lines of CR alone: told as an error
};

// Writes to *out the script with its entries wrapped: every other byte (the
// byte order mark, the line number fields, the line ends, what follows a
// text's end) as it was. Warnings go to `err` as
// "SCRIPT:LINE:COLUMN: warning: ...". A line that textpack cuts at 65,535
// bytes, and one that wrapping would make that long, stays as it is.
WrapScriptResult wrap_script(std::FILE* script, const WrapScriptOptions& options, std::string* out,
                             std::FILE* err);
