// textpo's work: a script to a gettext PO catalogue and back.
//
// One message per entry whose text is not empty: msgctxt is the entry
// number in the script's "%04X" form, msgid the entry's text with the
// line-break escape as a real line break and every other escape as it is
// written, so that the mapping is exact both ways. An extracted comment
// gives the bytes that the entry takes in the text binary, and a reference
// the script's line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "langfile.h"
#include "wrap.h"

struct ExtractOptions {
  bool in_series = false;             // read the script as textpack's N reads
  std::string script_name;            // for the references
  std::FILE* translation = nullptr;   // a translated script for the msgstr
  std::string translation_name;
  std::time_t created = 0;            // the header's creation date
};

enum class ExtractResult {
  kExtracted,
  kNotUtf8,     // a text that is not UTF-8, which a PO file cannot hold
  kUnreadable,  // a read of a script failed before its end
};

// Writes the PO catalogue of `script` to *po; problems go to `err` as
// "SCRIPT:LINE: error: ..." or "warning:", a failed read as "SCRIPT: error:
// cannot be read: ...". An error leaves no catalogue. Without `languages`
// (nullptr) the messages have no comments of their entries' sizes.
ExtractResult extract_po(std::FILE* script, const ExtractOptions& options, const LanguagePair* languages,
                         std::string* po, std::FILE* err);

struct ApplyOptions {
  bool in_series = false;
  bool untranslated_empty = false;  // entries without a translation become empty
  WrapLimits wrap;                  // the translations wrapped to it; 0 columns: not wrapped
  std::string po_name;              // for the warnings and errors
  std::string script_name;
};

enum class ApplyResult {
  kApplied,
  kSyntaxError,  // in the PO file, with its line
  kUnreadable,   // a read of the PO file or the script failed before its end
};

// What apply did with the entries that the game gets (the last line of
// each), and with the catalogue.
struct ApplyCounts {
  uint64_t applied = 0;   // translations written
  uint64_t fuzzy = 0;     // translations skipped as fuzzy
  uint64_t kept = 0;      // entries with a text that got no translation (the fuzzy ones among
                          // them): kept, or left empty with untranslated_empty
  uint64_t obsolete = 0;  // obsolete messages, which are ignored
};

// Writes to *script_out the script with the translations of `po` in place of
// its entries' texts: numbered, with a byte order mark and CR LF line ends.
// Warnings and errors go to `err` as "PO:LINE: ...", or "SCRIPT:LINE: ..."
// for what textpack makes of the script's lines.
ApplyResult apply_po(std::FILE* po, std::FILE* script, const ApplyOptions& options,
                     std::string* script_out, ApplyCounts* counts, std::FILE* err);

// The line that tells what apply did, once its script is written, in the
// manner of msgfmt --statistics: "PO: 12 translations applied, 1 fuzzy
// translation skipped, 3 entries kept their text, 2 obsolete messages
// ignored.", each part but the first only where its count is not 0.
std::string apply_summary(const ApplyCounts& counts, const ApplyOptions& options);
