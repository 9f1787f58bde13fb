// textcheck's work: reads a script exactly as textpack compiles it, with the
// same code, and reports every problem where it is, in the form compilers
// use ("SCRIPT:LINE:COLUMN: error: ..."), then what the script will take
// packed and condensed. Lines are counted from 1 as editors count them (a
// line that textpack cuts at 65,535 bytes stays one line), columns in
// characters from 1.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "langfile.h"

enum class ReportFormat {
  kText,  // SCRIPT:LINE:COLUMN: severity: message, then the summary line
  kJson,  // a SARIF 2.1.0 log: one run for each script (begin_json_report)
};

struct CheckOptions {
  ReportFormat format = ReportFormat::kText;
  bool in_series = false;       // read as textpack's N reads
  bool quiet = false;           // only the errors and the summary
  bool sizes = false;           // one line per entry with its bytes
  bool has_budget = false;
  uint64_t budget = 0;          // bytes the packed (or condensed) file may take
  bool budget_condensed = false;
  uint32_t max_columns = 0;     // 0: displayed lines of any length
  uint32_t max_lines = 0;       // 0: entries of any number of displayed lines
  std::FILE* original = nullptr;  // the game's text binary to compare with
  std::string original_name;
};

struct CheckCounts {
  uint64_t entries = 0;    // slots of the packed file's offset table
  uint64_t packed = 0;     // bytes of textpack's output
  uint64_t condensed = 0;  // bytes of shrinkwell's output, or `packed` when it leaves none
  uint64_t errors = 0;
  uint64_t warnings = 0;
};

enum class CheckResult {
  kChecked,
  kNoTempFile,          // no temporary file could be made or written for the packed file
  kScriptUnreadable,    // a read of the script failed
  kOriginalUnreadable,  // a read of the original failed
  kNoCondensedSize,     // the condenser could not run: no memory, or its read failed
};

// Checks `script` (named `name` in the report) against the base and large
// language files, and writes the report to `out` as the check goes, ending
// with its summary line. On any result but kChecked the report ends where
// the check stopped, without the summary line, and errno tells why.
CheckResult check_script(std::FILE* script, const std::string& name, const CheckOptions& options,
                         const LanguagePair& languages, std::FILE* out, CheckCounts* counts);

// The start and the end of the SARIF log around the scripts' runs; between
// two runs, write_json_run_separator.
void begin_json_report(std::FILE* out);
void write_json_run_separator(std::FILE* out);
void end_json_report(std::FILE* out);

// A run of the SARIF log for a file that the check needs and cannot use (a
// language file that cannot be read, or that is no language file): one
// notification of the invocation, naming the file `name` and telling
// `message`, with the file's kind (file_kind_name) where `kind` is given.
void write_json_unusable_file(std::FILE* out, const std::string& name, const std::string& message, const char* kind);
