// The workbench's module for the web page: the functions that
// web/workbench.js calls (see there for what it makes of them). Inputs lie
// in the room that wb_input gives; each call leaves its result in the
// output (wb_output, wb_output_size: JSON, or the bytes asked for) and, for
// results made of many numbers, in the numbers (wb_numbers, wb_number_count:
// 32-bit values). Positions are bytes of the UTF-8 text given.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "diagnostic.h"
#include "files.h"
#include "json.h"
#include "langfile.h"
#include "workbench.h"

namespace {

std::vector<unsigned char> input;
std::string output;
std::vector<uint32_t> numbers;
LanguagePair languages;
bool have_languages = false;

// The names under which the language files are opened, as the page gives
// them to the programs, so that the messages that name them say the same.
constexpr const char* kBaseName = kDefaultLanguageName;

constexpr const char* kTempFolder = "/tmp";

std::set<std::string> temp_files() {
  std::set<std::string> names;
  if (DIR* folder = opendir(kTempFolder)) {
    while (const dirent* entry = readdir(folder))
      if (entry->d_name[0] != '.') names.insert(entry->d_name);
    closedir(folder);
  }
  return names;
}

// One call: the temporary files that it made keep their names in the
// module's memory file system after they are closed, and are removed when
// it ends, so that a page that calls for every keystroke does not fill its
// memory with them.
class Call {
 public:
  Call() : before_(temp_files()) {
    output.clear();
    numbers.clear();
  }
  ~Call() {
    for (const std::string& name : temp_files())
      if (before_.count(name) == 0) unlink((std::string(kTempFolder) + "/" + name).c_str());
  }

 private:
  std::set<std::string> before_;
};

std::string_view input_text(size_t size) { return {reinterpret_cast<const char*>(input.data()), size}; }

// A failure of the library's own work (no temporary file, no memory), told
// in the output: {"failed": reason}.
int failed() {
  output = "{\"failed\":" + json_string(error_text(errno)) + "}";
  return 1;
}

void append_number(const char* name, uint64_t value, bool comma = true) {
  if (comma) output += ',';
  output += '"';
  output += name;
  output += "\":";
  output += std::to_string(value);
}

void append_flag(const char* name, bool value) {
  output += ",\"";
  output += name;
  output += value ? "\":true" : "\":false";
}

}  // namespace

extern "C" {

// Room for an input of `size` bytes, which stays until the next call of wb_input.
unsigned char* wb_input(size_t size) {
  input.resize(size + 1);
  return input.data();
}

const char* wb_output() { return output.data(); }
size_t wb_output_size() { return output.size(); }
const uint32_t* wb_numbers() { return numbers.data(); }
size_t wb_number_count() { return numbers.size(); }

// The input holds the base language file's bytes and then the large one's.
// Returns 0, or 1 with the reason in the output: textcheck's words for a
// file that is no language file, or for one that cannot be read.
int wb_set_languages(size_t base_size, size_t large_size) {
  Call call;
  if (have_languages) close_language_files(&languages);
  have_languages = false;
  languages = LanguagePair{};
  const std::string base_name = kBaseName, large_name = large_language_name(base_name);
  const std::string_view all = input_text(base_size + large_size);
  if (!write_whole_file(base_name, std::string(all.substr(0, base_size))) ||
      !write_whole_file(large_name, std::string(all.substr(base_size))))
    return failed();
  std::string name;
  bool index_failed;
  if (!open_language_pair(base_name, &languages, &name, &index_failed)) {
    const int error = errno;
    close_language_files(&languages);
    output = name + ": " + error_text(error);
    return 1;
  }
  have_languages = true;
  return 0;
}

// The input holds a script of `size` bytes. The output: JSON of the
// script's reading ({numbered, mark, packs, problem, lines, noEntry}); the
// numbers: four for each entry, in number order: number, start, end (bytes
// of the script), 1 where the text is valid UTF-8 (else 0).
int wb_read_script(size_t size, int in_series) {
  Call call;
  ScriptText read;
  if (!read_script_text(input_text(size), in_series != 0, &read)) return failed();
  output = "{";
  append_number("lines", read.lines, false);
  append_number("noEntry", read.no_entry);
  append_flag("numbered", read.numbered);
  append_flag("mark", read.mark);
  append_flag("packs", read.packs);
  output += ",\"problem\":" + (read.problem.empty() ? std::string("null") : json_string(read.problem)) + "}";
  numbers.reserve(read.entries.size() * 4);
  for (const ScriptEntry& entry : read.entries) {
    numbers.push_back(entry.number);
    numbers.push_back(static_cast<uint32_t>(entry.start));
    numbers.push_back(static_cast<uint32_t>(entry.end));
    numbers.push_back(entry.valid ? 1 : 0);
  }
  return 0;
}

// The input holds `count` 32-bit entry numbers, then the entries' texts in
// the same order, `size` bytes, each but the last ended by a line feed (no
// text holds one: a script's line ends there). The output: the script.
// Returns 1 where the line feeds do not part `count` texts. One piece of
// text rather than a piece for each entry, because the browser's encoder
// takes 200,000 small texts five times as long as their one string (about
// 115 ms against 20 ms).
int wb_write_script(size_t count, size_t size, int in_series) {
  Call call;
  const auto* entry_numbers = reinterpret_cast<const uint32_t*>(input.data());
  const char* text = reinterpret_cast<const char*>(input.data()) + count * sizeof(uint32_t);
  const char* const end = text + size;
  std::vector<EntryText> entries(count);
  for (size_t i = 0; i < count; i++) {
    const auto* stop = static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(end - text)));
    if ((stop == nullptr) != (i + 1 == count)) return 1;
    if (stop == nullptr) stop = end;
    entries[i] = {entry_numbers[i], {text, static_cast<size_t>(stop - text)}};
    text = stop + 1;
  }
  output = write_script_text(entries, in_series != 0);
  return 0;
}

// The input holds a text. The numbers: three for each piece (its PieceKind,
// start, end); the output: JSON {"end": where the text ends as textpack
// reads it}.
int wb_pieces(size_t size) {
  Call call;
  size_t rest;
  for (const TextPiece& piece : text_pieces(input_text(size), &rest)) {
    numbers.push_back(static_cast<uint32_t>(piece.kind));
    numbers.push_back(static_cast<uint32_t>(piece.start));
    numbers.push_back(static_cast<uint32_t>(piece.end));
  }
  output = "{";
  append_number("end", rest, false);
  output += "}";
  return 0;
}

// The output: the escape that changes to the large set (`large`) or back
// to the base set, as textdump writes it.
int wb_set_change(int large) {
  output = large ? kLargeSetEscape : kBaseSetEscape;
  return 0;
}

// The input holds a typed string; the output, its text.
int wb_plain_to_text(size_t size) {
  Call call;
  output = text_of_plain(input_text(size));
  return 0;
}

// The input holds entry `number`'s text. The output: JSON {bytes,
// diagnostics: [{severity, start, end, column, entry, setChangeBefore,
// message}]}, setChangeBefore ("large" or "base") only where that set's
// change before the character mends it.
int wb_check_line(uint32_t number, size_t size, int in_series, uint32_t max_columns, uint32_t max_lines) {
  Call call;
  if (!have_languages) {
    output = "{\"failed\":\"no language files\"}";
    return 1;
  }
  EntryCheck check;
  if (!check_entry_line(number, input_text(size), in_series != 0, {max_columns, max_lines}, languages, &check))
    return failed();
  output = "{";
  append_number("bytes", check.bytes, false);
  output += ",\"diagnostics\":[";
  bool first = true;
  for (const EntryDiagnostic& d : check.diagnostics) {
    output += first ? "{\"severity\":\"" : ",{\"severity\":\"";
    first = false;
    output += severity_name(d.severity);
    output += '"';
    append_number("start", d.position);
    append_number("end", d.end);
    append_number("column", d.column);
    append_number("entry", d.entry);
    if (d.mend != SetChangeBefore::kNone)
      output += d.mend == SetChangeBefore::kLarge ? ",\"setChangeBefore\":\"large\"" : ",\"setChangeBefore\":\"base\"";
    output += ",\"message\":" + json_string(d.text) + "}";
  }
  output += "]}";
  return 0;
}

// The input holds a text. The output: JSON {end, overColumns, overLines,
// lines: [{over, cells: [start, end, kind, start, end, kind, ...]}]}.
int wb_layout(size_t size, uint32_t columns, uint32_t lines) {
  Call call;
  const TextLayout layout = lay_out_text(input_text(size), {columns, lines});
  output = "{";
  append_number("end", layout.end, false);
  append_flag("overColumns", layout.over_columns);
  append_flag("overLines", layout.over_lines);
  output += ",\"lines\":[";
  for (size_t i = 0; i < layout.lines.size(); i++) {
    const ShownLine& line = layout.lines[i];
    output += i > 0 ? ",{\"over\":" : "{\"over\":";
    output += line.over ? "true" : "false";
    output += ",\"cells\":[";
    for (size_t k = 0; k < line.cells.size(); k++) {
      const ShownCell& cell = line.cells[k];
      if (k > 0) output += ',';
      output += std::to_string(cell.start) + ',' + std::to_string(cell.end) + ',' +
                std::to_string(static_cast<unsigned>(cell.kind));
    }
    output += "]}";
  }
  output += "]}";
  return 0;
}

// The input holds entry `number`'s text. The output: JSON {changed, text,
// problems: [{start, message}]}.
int wb_wrap(uint32_t number, size_t size, int in_series, uint32_t columns, uint32_t lines) {
  Call call;
  EntryWrap wrap;
  if (!wrap_entry_text(number, input_text(size), in_series != 0, {columns, lines}, &wrap)) return failed();
  output = "{\"changed\":";
  output += wrap.changed ? "true" : "false";
  output += ",\"text\":" + json_string(wrap.text) + ",\"problems\":[";
  for (size_t i = 0; i < wrap.problems.size(); i++) {
    output += i > 0 ? ",{" : "{";
    append_number("start", wrap.problems[i].position, false);
    output += ",\"message\":" + json_string(wrap.problems[i].message) + "}";
  }
  output += "]}";
  return 0;
}

}  // extern "C"
