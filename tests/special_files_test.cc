// Inputs and outputs that are not regular files, through the real programs:
// pipes and named pipes as inputs, devices, named pipes and symbolic links
// as outputs, a non-blocking standard output, and a run ended by a signal.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <thread>

#include "tools.h"

namespace {

// The sample's language files and script in a fresh folder.
std::string sample_folder() {
  std::string dir = make_scratch_dir();
  for (const char* name : {"japanese.txt", "japaneselarge.txt", "sample.bin"})
    write_file(dir + "/" + name, read_file(std::string(EXAMPLES_DIR) + "/" + name));
  write_file(dir + "/s.txt", read_file(std::string(EXAMPLES_DIR) + "/sample_dump.txt"));
  return dir;
}

RunResult run_in(const std::string& dir, const char* program, const std::vector<std::string>& args,
                 const std::string& input = "") {
  RunOptions options = tool_in(dir, program);
  options.args = args;
  options.input = input;
  options.env = {"SOURCE_DATE_EPOCH=0", "TMPDIR=" + dir};
  options.timeout_seconds = 10;
  return run_program(options);
}

bool is_fifo(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

// A pipe as input is read for its real bytes: the same report, catalogue
// and condensed file as from the regular file.
TEST(SpecialInputs, APipeIsReadForItsBytes) {
  std::string dir = sample_folder();
  const std::string script = read_file(dir + "/s.txt");
  struct Case {
    const char* program;
    std::vector<std::string> from_file, from_pipe;
    std::string input;
  } cases[] = {
      {TEXTCHECK_PATH, {"-s", "s.txt"}, {"-s", "/dev/stdin"}, script},
      {TEXTPO_PATH, {"extract", "s.txt"}, {"extract", "/dev/stdin"}, script},
  };
  for (const Case& c : cases) {
    RunResult file = run_in(dir, c.program, c.from_file);
    RunResult pipe = run_in(dir, c.program, c.from_pipe, c.input);
    EXPECT_EQ(pipe.exit_code, file.exit_code) << c.program << pipe.err;
    std::string expected = file.out;
    for (size_t at; (at = expected.find("s.txt")) != std::string::npos;) expected.replace(at, 5, "/dev/stdin");
    EXPECT_EQ(pipe.out, expected) << c.program;
  }
  // shrinkwell condenses a binary that comes through a pipe.
  const std::string binary = text_binary({"Iron Sword", "Sword", "Shield"});
  RunResult run = run_in(dir, SHRINKWELL_PATH, {"/dev/stdin", "-O" + dir + "/slim.bin"}, binary);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  write_file(dir + "/shared.bin", binary);
  EXPECT_EQ(run_in(dir, SHRINKWELL_PATH, {"shared.bin"}).exit_code, 0);
  EXPECT_EQ(read_file(dir + "/slim.bin"), read_file(dir + "/shared_slim.bin"));
}

// A named pipe that no program writes to is refused at once, in every place
// where a companion tool reads a file; textdump, textpack and shrinkwell
// ask for another name, as for any file that does not open.
TEST(SpecialInputs, ANamedPipeWithoutAWriterNeverHangs) {
  std::string dir = sample_folder();
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  } cases[] = {
      {TEXTCHECK_PATH, {"fifo"}, 2, "textcheck: fifo: a pipe that gave no bytes: no program writes to it\n"},
      {TEXTCHECK_PATH, {"--original=fifo", "s.txt"}, 2, "textcheck: fifo: a pipe that gave no bytes"},
      {TEXTCHECK_PATH, {"-Lfifo", "s.txt"}, 2, "textcheck: fifo: a pipe that gave no bytes"},
      {TEXTPO_PATH, {"extract", "fifo"}, 2, "textpo: fifo: a pipe that gave no bytes"},
      {TEXTPO_PATH, {"apply", "fifo", "s.txt"}, 2, "textpo: fifo: a pipe that gave no bytes"},
      {TEXTDUMP_PATH, {"fifo"}, 3, "Standard input ended"},
      {TEXTPACK_PATH, {"fifo"}, 1, "Standard input ended"},
      {SHRINKWELL_PATH, {"fifo"}, 73, "Standard input ended"},
  };
  for (const Case& c : cases) {
    RunResult run = run_in(dir, c.program, c.args);
    EXPECT_FALSE(run.timed_out) << c.program << " " << c.args[0];
    EXPECT_EQ(run.exit_code, c.exit_code) << c.program << " " << c.args[0];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.program << " " << c.args[0] << ": " << run.err;
    EXPECT_TRUE(is_fifo(dir + "/fifo"));
  }
}

// A named pipe whose writer closes it without a byte gives an empty file,
// as a pipe does: a writer was there.
TEST(SpecialInputs, ANamedPipeWhoseWriterGivesNothingIsEmpty) {
  std::string dir = sample_folder();
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  write_file(dir + "/empty.txt", "");
  // Held open for writing (and, so as not to wait for a reader, for
  // reading) while the program starts, and closed two seconds later, while
  // the program waits for its bytes.
  const int writer = open((dir + "/fifo").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  std::thread closer([writer] {
    usleep(2000000);
    close(writer);
  });
  RunResult run = run_in(dir, TEXTCHECK_PATH, {"fifo"});
  closer.join();
  RunResult empty = run_in(dir, TEXTCHECK_PATH, {"empty.txt"});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, empty.exit_code) << run.err;
  std::string expected = empty.out;
  for (size_t at; (at = expected.find("empty.txt")) != std::string::npos;) expected.replace(at, 9, "fifo");
  EXPECT_EQ(run.out, expected);
}

// textpo -o onto something that is not a regular file: a device is written
// through and stays a device, a named pipe is written to its reader, a
// symbolic link has its target replaced, and an existing file keeps its
// permissions.
TEST(SpecialOutputs, TextpoWritesThroughDevicesPipesAndLinks) {
  std::string dir = sample_folder();
  RunResult plain = run_in(dir, TEXTPO_PATH, {"extract", "s.txt"});
  ASSERT_EQ(plain.exit_code, 0);

  // Devices made here as the system's null and full devices (only root may).
  if (mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
      mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    RunResult to_null = run_in(dir, TEXTPO_PATH, {"extract", "-o", "null", "s.txt"});
    EXPECT_EQ(to_null.exit_code, 0) << to_null.err;
    RunResult to_full = run_in(dir, TEXTPO_PATH, {"extract", "-o", "full", "s.txt"});
    EXPECT_EQ(to_full.exit_code, 2);
    EXPECT_EQ(to_full.err, "textpo: full: No space left on device\n");
    struct stat st;
    for (const char* node : {"/null", "/full"})
      EXPECT_TRUE(stat((dir + node).c_str(), &st) == 0 && S_ISCHR(st.st_mode)) << node;
  }

  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  RunResult no_reader = run_in(dir, TEXTPO_PATH, {"extract", "-o", "fifo", "s.txt"});
  EXPECT_EQ(no_reader.exit_code, 2);
  EXPECT_EQ(no_reader.err, "textpo: fifo: a named pipe that no program reads from\n");
  std::string received;
  std::thread reader([&] {
    int fd = open((dir + "/fifo").c_str(), O_RDONLY);
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<size_t>(n));
    close(fd);
  });
  RunResult to_fifo;
  for (int attempt = 0; attempt < 100; attempt++) {  // until the reader has the pipe open
    to_fifo = run_in(dir, TEXTPO_PATH, {"extract", "-o", "fifo", "s.txt"});
    if (to_fifo.exit_code == 0) break;
    usleep(10000);
  }
  reader.join();
  EXPECT_EQ(to_fifo.exit_code, 0) << to_fifo.err;
  EXPECT_EQ(received, plain.out);
  EXPECT_TRUE(is_fifo(dir + "/fifo"));

  write_file(dir + "/real.pot", "old");
  ASSERT_EQ(chmod((dir + "/real.pot").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.pot", (dir + "/link.pot").c_str()), 0);
  EXPECT_EQ(run_in(dir, TEXTPO_PATH, {"extract", "-o", "link.pot", "s.txt"}).exit_code, 0);
  struct stat st;
  ASSERT_EQ(lstat((dir + "/link.pot").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(dir + "/real.pot"), plain.out);
  ASSERT_EQ(stat((dir + "/real.pot").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A new file gets the permissions that the umask leaves.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(run_in(dir, TEXTPO_PATH, {"extract", "-o", "new.pot", "s.txt"}).exit_code, 0);
  ASSERT_EQ(stat((dir + "/new.pot").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

// shrinkwell deletes its output, where nothing could share, only while the
// name is that of the regular file that it opened: a named pipe stays.
TEST(SpecialOutputs, ShrinkwellDeletesNoOutputThatIsNoRegularFile) {
  std::string dir = sample_folder();
  write_file(dir + "/in.bin", text_binary({"ab", "cd"}));
  ASSERT_EQ(mkfifo((dir + "/out.fifo").c_str(), 0600), 0);
  RunResult run = run_in(dir, SHRINKWELL_PATH, {"in.bin", "-Oout.fifo"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(is_fifo(dir + "/out.fifo"));
}

// A run that the file size limit's signal ends leaves no temporary file.
TEST(SpecialOutputs, ASignalLeavesNoTemporaryFile) {
  std::string dir = sample_folder();
  RunOptions options = tool_in(dir, TEXTPO_PATH);
  options.args = {"extract", "-o", "out.pot", "s.txt"};
  options.env = {"TMPDIR=" + dir};
  options.file_size_limit = 100;
  options.file_size_signal = true;
  RunResult run = run_program(options);
  EXPECT_EQ(run.exit_code, -1);  // ended by SIGXFSZ
  EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"japanese.txt", "japaneselarge.txt", "s.txt", "sample.bin"}));
}

// A non-blocking standard output that fills: textpo waits and writes it all;
// textcheck either writes it all or fails with status 2, never a shorter
// report with status 0.
TEST(SpecialOutputs, ANonBlockingStandardOutput) {
  std::string dir = sample_folder();
  std::string script = kBom;
  for (int i = 0; i < 20000; i++) {
    char line[64];
    std::snprintf(line, sizeof line, "%04X\tEntry number %d of many\r\n", i, i);
    script += line;
  }
  write_file(dir + "/big.txt", script);
  RunOptions options = tool_in(dir, TEXTPO_PATH);
  options.env = {"SOURCE_DATE_EPOCH=0"};
  options.args = {"extract", "-o", "big.pot", "big.txt"};
  ASSERT_EQ(run_program(options).exit_code, 0);
  options.args = {"extract", "big.txt"};
  options.nonblocking_stdout = true;
  RunResult po = run_program(options);
  EXPECT_EQ(po.exit_code, 0) << po.err;
  EXPECT_EQ(po.out, read_file(dir + "/big.pot"));
  EXPECT_GT(po.out.size(), size_t{1} << 20);

  options = tool_in(dir, TEXTCHECK_PATH);
  options.args = {"-s", "big.txt"};
  RunResult blocking = run_program(options);
  ASSERT_EQ(blocking.exit_code, 0);
  options.nonblocking_stdout = true;
  RunResult check = run_program(options);
  if (check.exit_code == 0)
    EXPECT_EQ(check.out, blocking.out);
  else
    EXPECT_EQ(check.exit_code, 2) << check.err;
}

// textcheck's report that cannot be written to its end, whether it fits in
// the output stream's buffer or not: status 2, with the reason.
TEST(SpecialOutputs, TextcheckReportThatCannotBeWritten) {
  std::string dir = make_scratch_dir();
  write_test_language_files(dir);  // small enough for the limit, as the packed script is
  write_file(dir + "/s.txt", kBom + "0000\tA\r\n");
  for (size_t scripts : {1, 200}) {  // a summary line, or more than the stream's buffer holds
    RunOptions options = tool_in(dir, TEXTCHECK_PATH);
    options.args.assign(scripts, "s.txt");
    options.stdout_path = dir + "/report.txt";
    options.file_size_limit = 50;
    RunResult run = run_program(options);
    EXPECT_EQ(run.exit_code, 2) << scripts;
    EXPECT_EQ(run.err, "textcheck: cannot write the report: File too large\n") << scripts;
  }
}

// No output may be one of the run's inputs, the language files included.
TEST(SpecialOutputs, TextpoNeverWritesOverALanguageFile) {
  std::string dir = sample_folder();
  const std::string base = read_file(dir + "/japanese.txt");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"extract", "-o", "japanese.txt", "s.txt"},
        std::vector<std::string>{"extract", "-o", "japaneselarge.txt", "s.txt"},
        std::vector<std::string>{"extract", "-Ljapanese.txt", "-o", "japanese.txt", "s.txt"}}) {
    RunResult run = run_in(dir, TEXTPO_PATH, args);
    EXPECT_EQ(run.exit_code, 2) << args[2];
    EXPECT_NE(run.err.find("-o names an input file"), std::string::npos) << run.err;
  }
  EXPECT_EQ(read_file(dir + "/japanese.txt"), base);
}

#endif  // _WIN32
