// Helpers of the test-program utility tests: scratch folders, whole files, captured
// standard output, and jobs run under mpiexec with a time limit.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kvl_drv_test {

namespace fs = std::filesystem;

// A fresh folder below the test's working folder, emptied first.
inline fs::path fresh_dir(const std::string& name) {
  const fs::path dir = fs::current_path() / "scratch" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The lines of a text (without their newlines); a last line without newline counts.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) {
      out.push_back(text.substr(at));
      break;
    }
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// Lines joined, each with its newline.
inline std::string text_of(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s.append(l).push_back('\n');
  return s;
}

// Standard output written while f runs.
template <class F>
std::string stdout_of(F&& f) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  std::forward<F>(f)();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// Standard error without the notices some launchers add when a process ends with a non-zero
// status (OpenMPI frames each one between lines of dashes).
inline std::string without_launcher_notices(const std::string& err) {
  std::string kept;
  bool in_notice = false;
  std::size_t pos = 0;
  while (pos < err.size()) {
    const std::size_t end = std::min(err.find('\n', pos), err.size());
    const std::string_view line(err.data() + pos, end - pos);
    const bool frame = line.size() >= 20 && line.find_first_not_of('-') == std::string_view::npos;
    if (frame) {
      in_notice = !in_notice;
    } else if (!in_notice) {
      kept.append(line);
      if (end < err.size()) kept.push_back('\n');
    }
    pos = end + 1;
  }
  return kept;
}

// One redrawn segment of the progress bar, and the end that erases it.
inline std::string bar_segment(int percent, int filled) {
  std::string bar = "[" + std::string(filled, '#') + std::string(40 - filled, '-') + "]";
  bar.resize(100, ' ');
  char pct[16];
  std::snprintf(pct, sizeof pct, "%3d%%", percent);
  return "\rProgress: " + bar + " " + pct;
}
inline const std::string bar_erase = "\r" + std::string(120, ' ') + "\n";

// (percent, filled cells) of the bar for tests 1..32 of 32.
inline constexpr int bar_of_32[32][2] = {
    {3, 1},   {6, 2},   {9, 3},   {12, 4},  {15, 6},  {18, 7},  {21, 8},  {25, 10}, {28, 11}, {31, 12}, {34, 13},
    {37, 14}, {40, 16}, {43, 17}, {46, 18}, {50, 20}, {53, 21}, {56, 22}, {59, 23}, {62, 24}, {65, 26}, {68, 27},
    {71, 28}, {75, 30}, {78, 31}, {81, 32}, {84, 33}, {87, 34}, {90, 36}, {93, 37}, {96, 38}, {100, 40}};

// The five summary lines of process 0.
inline std::vector<std::string> summary_lines(const std::string& kernel, int passed, int failed, int total) {
  return {"[INFO]    Tests completed successfully!", "          Passed: " + std::to_string(passed),
          "          Failed: " + std::to_string(failed), "          Total:  " + std::to_string(total),
          "[INFO]    Check " + kernel + "_test.log for a full description"};
}

struct JobResult {
  int status = -1;     // exit status, or -1 when killed or not started
  bool timed_out = false;
  std::string out, err;
};

// Runs `argv` in `dir` with standard output and error kept in files there; kills the whole
// process group after `limit`.
inline JobResult run_job(const fs::path& dir, const std::vector<std::string>& argv,
                         std::chrono::seconds limit = std::chrono::seconds(60)) {
  JobResult r;
  const fs::path out = dir / ".stdout", err = dir / ".stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return r;
  setpgid(pid, pid);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int wstatus = 0;
  for (;;) {
    const pid_t w = waitpid(pid, &wstatus, WNOHANG);
    if (w == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      r.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!r.timed_out && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.out = read_file(out);
  r.err = without_launcher_notices(read_file(err));
  fs::remove(out);
  fs::remove(err);
  return r;
}

}  // namespace kvl_drv_test
