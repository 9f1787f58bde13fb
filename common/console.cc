#include "console.h"

#include "files.h"
#include "platform.h"

static void flush_prompts(const Console& console) {
  std::fflush(console.out);
  std::fflush(console.err);
}

bool read_answer(const Console& console, std::string* line) {
  flush_prompts(console);
  line->clear();
  if (console.in == stdin) {
    int typed = read_console_line(line);  // a console that gives its own characters
    if (typed >= 0) return typed == 1;
  }
  int c;
  bool read_any = false;
  while ((c = std::getc(console.in)) != EOF) {
    read_any = true;
    if (c == '\n') break;
    line->push_back(static_cast<char>(c));
  }
  // An answer from a file or a pipe written on Windows ends in CR LF; the
  // CR is no part of it, as a console's typed line has none.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return read_any;
}

std::FILE* open_asking(std::string* name, const char* question,
                       const std::function<std::FILE*(const std::string&)>& open,
                       const Console& console) {
  std::FILE* file;
  while ((file = open(*name)) == nullptr) {
    std::fputs(question, console.out);
    if (!read_answer(console, name)) return nullptr;
  }
  return file;
}

int read_key(const Console& console) {
  flush_prompts(console);
  return std::getc(console.in);
}

void report_input_ended(const Console& console) {
  std::fputs("\nStandard input ended before a file could be opened.\n", console.err);
}

void report_write_failed(const Console& console, const std::string& name) {
  std::fprintf(console.err, "\nUnable to write the output file \"%s\".\n", name.c_str());
}

void report_read_failed(const Console& console, const std::string& name, int error) {
  std::fprintf(console.err, "\nUnable to read the file \"%s\": %s.\n", name.c_str(), error_text(error));
}

void report_out_of_memory(const Console& console, const char* what) {
  std::fprintf(console.err, "\nOut of memory: unable to hold %s.\n", what);
}
