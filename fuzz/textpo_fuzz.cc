// Fuzzes the PO reader on arbitrary bytes, and checks that what it read
// comes back the same when written out and read again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "po.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
