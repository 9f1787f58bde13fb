// Fuzzes the PO reader on arbitrary bytes, and checks that what it read
// comes back the same when written out and read again. The same bytes as a
// script: its catalogue, each text made its own translation, applied to it
// again must find every msgid to be its entry's text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "languages.h"
#include "po_messages.h"
#include "textpo.h"

namespace {

void check_script(const std::string& bytes) {
  TestLanguages languages(language_file({"\xE3\x81\x82", "\xE3\x81\x84", "a"}),
                          language_file({"\xE5\x89\xA3", "\xE3\x81\x82"}));
  std::FILE* script = file_holding(bytes);
  std::FILE* err = create_temp_file();
  ExtractOptions options;
  options.script_name = "s.txt";
  std::string pot;
  bool extracted =
      extract_po(script, options, &languages, &pot, err) == ExtractResult::kExtracted;
  std::fclose(err);
  if (!extracted) {
    std::fclose(script);
    return;
  }
  std::FILE* pot_file = file_holding(pot);
  std::vector<PoMessage> messages;
  PoError error;
  if (!read_po(pot_file, &messages, &error)) std::abort();
  std::fclose(pot_file);
  std::string po;
  for (const PoMessage& m : messages) {
    if (m.has_context) append_po_string(&po, "msgctxt", m.context);
    append_po_string(&po, "msgid", m.id);
    append_po_string(&po, "msgstr", m.id);
  }
  std::FILE* po_file = file_holding(po);
  err = create_temp_file();
  std::string applied;
  // apply refuses a script without line numbers (no tab among its first
  // bytes), which extract read as textpack does without N.
  const bool numbered = bytes.substr(0, 20).find('\t') != std::string::npos;
  ApplyCounts counts;
  if (apply_po(po_file, script, ApplyOptions{}, &applied, &counts, err) != ApplyResult::kApplied) {
    if (numbered || bytes.empty()) std::abort();
    for (std::FILE* f : {po_file, script, err}) std::fclose(f);
    return;
  }
  // Every message is its entry's text, where two lines fill one entry
  // too (only the later one is compared), and each translation is applied.
  size_t with_context = 0;
  for (const PoMessage& m : messages) with_context += m.has_context;
  if (stream_bytes(err).find("is not the script's text") != std::string::npos || counts.applied != with_context)
    std::abort();
  for (std::FILE* f : {po_file, script, err}) std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_script(std::string(reinterpret_cast<const char*>(data), size));
  std::FILE* file = file_holding(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<PoMessage> messages;
  PoError error;
  bool read = read_po(file, &messages, &error);
  std::fclose(file);
  if (!read) {
    if (error.line == 0 || error.message.empty()) std::abort();
    return 0;
  }
  std::string po;
  for (const PoMessage& m : messages) {
    if (m.plural) continue;
    if (m.fuzzy) po += "#, fuzzy\n";
    if (m.has_context) append_po_string(&po, "msgctxt", m.context);
    append_po_string(&po, "msgid", m.id);
    append_po_string(&po, "msgstr", m.translation);
  }
  std::FILE* again = file_holding(po);
  std::vector<PoMessage> back;
  bool reread = read_po(again, &back, &error);
  std::fclose(again);
  if (!reread) std::abort();
  size_t k = 0;
  for (const PoMessage& m : messages) {
    if (m.plural) continue;
    const PoMessage& b = back.at(k++);
    if (b.has_context != m.has_context || b.context != m.context || b.id != m.id ||
        b.translation != m.translation || b.fuzzy != m.fuzzy)
      std::abort();
  }
  if (k != back.size()) std::abort();
  return 0;
}
