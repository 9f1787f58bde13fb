/*
 * Reads a PO file whole, has index_po find its entries, and copies their strings into messages
 * that no longer depend on the index.
 */
#include "po_messages.h"

#include <cerrno>

#include "files.h"

bool read_po(std::FILE* in, std::vector<PoMessage>* messages, PoError* error) {
  WholeFile file;
  if (!read_whole(in, 0, &file)) {
    error->line = 0;
    error->message = std::string("cannot be read: ") + error_text(errno);
    return false;
  }
  PoIndex index;
  if (!index_po(file, &index, error)) return false;
  for (const PoEntry& e : index.entries) {
    PoMessage m;
    m.has_context = e.has_context;
    m.plural = e.plural;
    m.fuzzy = e.fuzzy;
    m.line = e.line;
    m.translation_line = e.translation_line;
    m.context = index.text(e.context);
    m.id = index.text(e.id);
    m.translation = index.text(e.translation);
    // Appends: messages already in the caller's vector stay.
    messages->push_back(std::move(m));
  }
  return true;
}
