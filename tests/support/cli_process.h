// ovantis-cli run as a child process, as a shell runs it: its standard streams, its exit status
// (128 + the signal's number when a signal ended it), the files it leaves.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

extern char** environ;

namespace testsupport {

struct CliResult {
  int status = -1;
  std::string out, err;
};

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Starts `argv` with standard input from /dev/null, standard error to `dir`/stderr (or the
// descriptor `errFd`) and standard output to `dir`/stdout, to the file `out`, or to the descriptor
// `outFd` when it is not -1.
inline pid_t StartProcess(const std::vector<std::string>& args, const TempDir& dir, const char* out = nullptr,
                          int outFd = -1, int errFd = -1) {
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string outPath = out ? out : (dir / "stdout").string();
  if (outFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (errFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// ovantis-cli with these arguments.
inline pid_t Start(const std::vector<std::string>& args, const TempDir& dir, const char* out = nullptr,
                   int outFd = -1) {
  std::vector<std::string> all{OVANTIS_CLI};
  all.insert(all.end(), args.begin(), args.end());
  return StartProcess(all, dir, out, outFd);
}

// The status a shell shows in $?.
inline int ShellStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

inline CliResult Finish(pid_t pid, const TempDir& dir) {
  CliResult r;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) r.status = ShellStatus(status);
  r.out = ReadFile(dir / "stdout");
  r.err = ReadFile(dir / "stderr");
  return r;
}

}  // namespace testsupport
