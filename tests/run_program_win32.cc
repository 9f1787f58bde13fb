// run_program on Windows: CreateProcessW with pipes for the three standard
// streams, a thread for each, and a timeout that ends the child.
#include <windows.h>

#include <thread>

#include "platform.h"
#include "run_program.h"

namespace {

// One word of a command line, quoted so that the child's C runtime reads it
// back as it was: backslashes are doubled only before a quote.
std::wstring quoted(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  for (size_t i = 0;; i++) {
    size_t backslashes = 0;
    while (i < word.size() && word[i] == L'\\') {
      backslashes++;
      i++;
    }
    if (i == word.size()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (word[i] == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(word[i]);
  }
  out.push_back(L'"');
  return out;
}

// The parent's environment with the extra settings in place.
std::wstring environment_with(const std::vector<std::string>& extra) {
  std::vector<std::wstring> settings;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) settings.push_back(p);
  FreeEnvironmentStringsW(block);
  for (const std::string& setting : extra) {
    std::wstring wide = utf16_of(setting);
    std::wstring name = wide.substr(0, wide.find(L'=') + 1);
    for (auto it = settings.begin(); it != settings.end();) {
      if (_wcsnicmp(it->c_str(), name.c_str(), name.size()) == 0)
        it = settings.erase(it);
      else
        ++it;
    }
    settings.push_back(wide);
  }
  std::wstring joined;
  for (const std::wstring& s : settings) {
    joined += s;
    joined.push_back(L'\0');
  }
  joined.push_back(L'\0');
  return joined;
}

void drain(HANDLE pipe, std::string* into) {
  char buffer[65536];
  DWORD got;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) into->append(buffer, got);
}

}  // namespace

RunResult run_program(const RunOptions& options) {
  RunResult result;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write, err_read, err_write;
  if (!CreatePipe(&in_read, &in_write, &inherit, 0)) return result;
  CreatePipe(&out_read, &out_write, &inherit, 0);
  CreatePipe(&err_read, &err_write, &inherit, 0);
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

  std::wstring command = quoted(utf16_of(options.argv0.empty() ? options.program : options.argv0));
  for (const std::string& arg : options.args) command += L" " + quoted(utf16_of(arg));
  // The limits that the POSIX runner sets go to the programs of the Windows
  // test build through their environment (see platform.h).
  std::vector<std::string> settings = options.env;
  if (options.file_size_limit >= 0)
    settings.push_back("WRENFALL_TEST_FILE_SIZE_LIMIT=" + std::to_string(options.file_size_limit));
  if (options.address_space_limit >= 0)
    settings.push_back("WRENFALL_TEST_MEMORY_LIMIT=" + std::to_string(options.address_space_limit));
  std::wstring environment = environment_with(settings);
  std::wstring cwd = utf16_of(options.cwd);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  for (int stream : options.closed_streams) {
    HANDLE* handle = stream == 0 ? &startup.hStdInput : stream == 1 ? &startup.hStdOutput : &startup.hStdError;
    *handle = INVALID_HANDLE_VALUE;
  }
  PROCESS_INFORMATION process = {};
  // Under Wine, on a loaded machine, a start now and then fails for want of
  // the moment's resources: it is tried again.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 5 && !started; attempt++) {
    if (attempt > 0) Sleep(100);
    started = CreateProcessW(utf16_of(options.program).c_str(), command.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                             cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
  }
  CloseHandle(in_read);
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (!started) {
    CloseHandle(in_write);
    CloseHandle(out_read);
    CloseHandle(err_read);
    return result;
  }
  std::thread feeder([&] {
    const char* data = options.input.data();
    size_t left = options.input.size();
    DWORD sent;
    while (left > 0 && WriteFile(in_write, data, left > 65536 ? 65536 : static_cast<DWORD>(left), &sent, nullptr)) {
      data += sent;
      left -= sent;
    }
    CloseHandle(in_write);
  });
  std::thread out_reader(drain, out_read, &result.out);
  std::thread err_reader(drain, err_read, &result.err);
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeout_seconds) * 1000) != WAIT_OBJECT_0) {
    result.timed_out = true;
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  feeder.join();
  out_reader.join();
  err_reader.join();
  CloseHandle(out_read);
  CloseHandle(err_read);
  DWORD code = 0;
  if (!result.timed_out && GetExitCodeProcess(process.hProcess, &code)) result.exit_code = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}
