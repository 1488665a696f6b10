// The same recordings through the recorder page's buttons and through ovantis-cli as a child
// process: each ends with the same record file and tells its user the same counts. A counted run
// takes its count of records, written or not; lines a full disk cut off count as not written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QTimer>
#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

#include "../support/app_fixture.h"
#include "../support/cli_process.h"
#include "../support/stream_check.h"
#include "../support/user.h"
#include "recorder/record_file.h"
#include "ui/graph_page.h"
#include "ui/recorder_page.h"
#include "ui/window.h"

using testsupport::AppTest;
namespace user = testsupport::user;

namespace {

enum class Kind { Counted, Continuous, Triggered };

struct ParityRow {
  const char* name;
  Kind kind;
  unsigned count = 0;        // Counted: the number of values, one a second
  std::uint64_t frames = 0;  // Triggered: frames the sensor sends; then it falls silent and the
                             // user stops the run, or it drops the line (hangUp)
  bool hangUp = false;
  std::uint64_t stopAfter = 0;  // > 0: the user stops the run between this request and the next
  std::size_t diskFullAt = 0;   // > 0: no more bytes fit once this many lines are in the file
  std::size_t muteAt = 0;       // > 0: the sensor stops answering once this many lines are in the file
  long lines = -1;              // data lines the file ends with; -1: those that fitted
  long notWritten = 0;          // records the user is told were not written; -1: all that did not fit
  bool linkFails = false;
};

const ParityRow kRows[] = {
    {"counted", Kind::Counted, 3, 0, false, 0, 0, 0, 3, 0},
    {"continuous_stopped", Kind::Continuous, 0, 0, false, 3, 0, 0, 3, 0},
    {"counted_disk_full", Kind::Counted, 4, 0, false, 0, 2, 0, 2, 2},
    {"counted_link_lost", Kind::Counted, 5, 0, false, 0, 0, 2, 2, 0, true},
    {"continuous_disk_full_stopped", Kind::Continuous, 0, 0, false, 4, 2, 0, 2, 2},
    {"triggered_stopped", Kind::Triggered, 0, 20, false, 0, 0, 0, 20, 0},
    {"triggered_disk_full", Kind::Triggered, 0, 40, false, 0, 5, 0, -1, -1},
    {"triggered_link_lost", Kind::Triggered, 0, 20, true, 0, 0, 0, 20, 0, true},
};

// What a run left behind and what its user was shown.
struct Shown {
  std::string text;                            // the record file
  std::vector<testsupport::RecordLine> lines;  // its data lines
  long written = -1, notWritten = -1;
  bool linkFailed = false;
  std::uint64_t firstFrame = 0, sent = 0;  // the run's stream: number of its first frame, frames sent
};

const std::string kHeader = "DATE\tTIME\tRAW\tTEMP\t\r\n";

std::size_t DataLines(const std::filesystem::path& file) {
  return testsupport::RecordLines(testsupport::ReadFile(file)).size();
}

class RecordingParity : public AppTest, public ::testing::WithParamInterface<int> {
 protected:
  std::uint64_t Sent() {
    std::uint64_t sent = 0;
    simulator->withCore([&](sim::SensorCore& c) { sent = c.streamFramesSent(); });
    return sent;
  }

  // What happens on the sensor's side and to the disk as the run goes on: `stop` is the user's
  // stop, `fill` makes the disk full at the file's present size.
  struct Events {
    const ParityRow& row;
    std::filesystem::path file;
    std::uint64_t before = 0;
    bool full = false, muted = false, stopped = false;
    std::uint64_t requestsBefore = 0;
    double silentSince = -1, answeredAt = -1;
  };
  void Step(Events& e, const std::function<void()>& stop, const std::function<void(rlim_t)>& fill) {
    const std::size_t lines = DataLines(e.file);
    if (e.row.diskFullAt > 0 && !e.full && lines >= e.row.diskFullAt) {
      e.full = true;
      fill(static_cast<rlim_t>(std::filesystem::file_size(e.file)));
    }
    if (e.row.muteAt > 0 && !e.muted && lines >= e.row.muteAt) {
      e.muted = true;
      Faults([](sim::Faults& f) { f.mute = true; });
    }
    if (e.row.frames > 0 && !e.row.hangUp && e.silentSince < 0 && Sent() >= e.before + e.row.frames) {
      simulator->withCore([](sim::SensorCore& c) { c.stopStream(); });
      e.silentSince = platform::Timer();
    }
    if (e.row.stopAfter > 0 && e.answeredAt < 0 &&
        simulator->requestCount(sensorlink::CMD_READ_MEASUREMENT) >= e.requestsBefore + e.row.stopAfter)
      e.answeredAt = platform::Timer();
    // A third of the way to the next request, and as long after the stream fell silent.
    const auto since = [](double t) { return t >= 0 && platform::Timer() - t > 0.3; };
    if (!e.stopped && (since(e.answeredAt) || since(e.silentSince))) {
      e.stopped = true;
      stop();
    }
  }

  void BeforeRun(Events& e) {
    e.before = Sent();
    e.requestsBefore = simulator->requestCount(sensorlink::CMD_READ_MEASUREMENT);
    if (e.row.hangUp) simulator->command("hangup " + std::to_string(e.before + e.row.frames));
  }

  Shown InWindow(const ParityRow& row) {
    Events e{row, programDir / "window.dat"};
    platform::QueueFileSelectAnswer(2, e.file);  // a new file: its header goes in at once
    user::Click(W().panels.recp, ui::RECP_FILE_BUTTON);
    const int mode = row.kind == Kind::Counted      ? ui::MODE_TIMED_COUNTED
                     : row.kind == Kind::Continuous ? ui::MODE_TIMED_CONTINUOUS
                                                    : ui::MODE_TRIGGERED;
    platform::SetCtrlVal(W().panels.recp, ui::RECP_MODE, mode);
    platform::FireCtrlEvent(W().panels.recp, ui::RECP_MODE, platform::EVENT_COMMIT);
    platform::SetCtrlVal(W().panels.recp, ui::RECP_INTERVAL, 1);
    platform::SetCtrlVal(W().panels.recp, ui::RECP_COUNT, static_cast<std::uint16_t>(row.count));
    platform::TakePopupLog();
    ShowStatusBefore();
    BeforeRun(e);

    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const int stopButton = row.kind == Kind::Triggered ? ui::RECP_STOP_TRIGGERED : ui::RECP_STOP_TIMED;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      Step(
          e, [&] { user::Click(W().panels.recp, stopButton); },
          [&](rlim_t size) {
            rlimit full = old;
            full.rlim_cur = size;
            setrlimit(RLIMIT_FSIZE, &full);
          });
    });
    watch.start(5);
    platform::QueueConfirmAnswer(1);
    user::Click(W().panels.recp, row.kind == Kind::Triggered ? ui::RECP_START_TRIGGERED : ui::RECP_START_TIMED);
    watch.stop();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    Shown s;
    s.text = programDir.read("window.dat");
    s.lines = testsupport::RecordLines(s.text);
    s.firstFrame = e.before + 1;
    s.sent = Sent() - e.before;
    if (mode == ui::MODE_TIMED_COUNTED) {
      s.written = Value(W().panels.recp, ui::RECP_RECORDED);
      EXPECT_EQ(Value(W().panels.recp, ui::RECP_REMAINING), row.muteAt > 0 ? row.count - row.muteAt : 0u)
          << "the records still to take";
    } else {
      double counter = -1;
      platform::GetCtrlVal(W().panels.recp, ui::RECP_RUN_COUNTER, counter);
      s.written = static_cast<long>(counter);
    }
    const auto popups = platform::TakePopupLog();
    if (!popups.empty()) {
      const auto& end = popups.back();
      std::smatch m;
      if (end.title == "INFO!" && end.text == "File has been saved!")
        s.notWritten = 0;
      else if (end.title == "ATTENTION!" &&
               std::regex_search(end.text, m,
                                 std::regex(R"(^(\d+) records could not be written to the record file:\n)")))
        s.notWritten = std::stol(m[1]);
      else
        ADD_FAILURE() << "the run ended with " << end.title << " " << end.text;
    }
    s.linkFailed = Status(W().panels.datap, ui::DATAP_STATUS) == "TIMEOUT";
    return s;
  }

  Shown InCli(const ParityRow& row) {
    Events e{row, programDir / "cli.dat"};
    std::vector<std::string> args{"/bin/sh",   "-c",    "trap '' XFSZ; exec \"$0\" \"$@\"",
                                  OVANTIS_CLI, "--tcp", "127.0.0.1:" + std::to_string(simulator->tcpPort()),
                                  "--timeout", "1",     "record"};
    if (row.kind == Kind::Triggered) {
      args.push_back("--triggered");
    } else {
      for (const char* a : {"--interval", "1"}) args.push_back(a);
      if (row.kind == Kind::Counted) args.insert(args.end(), {"-n", std::to_string(row.count)});
    }
    args.insert(args.end(), {"-o", e.file.string()});
    BeforeRun(e);
    // Standard error through a pipe, which a full disk does not touch.
    int err[2];
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    const pid_t pid = testsupport::StartProcess(args, programDir, nullptr, -1, err[1]);
    close(err[1]);
    EXPECT_GT(pid, 0);
    int status = 0;
    const double t0 = platform::Timer();
    while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
      Step(
          e, [pid] { kill(pid, SIGINT); },
          [pid](rlim_t size) {
            rlimit full{};
            prlimit(pid, RLIMIT_FSIZE, nullptr, &full);
            full.rlim_cur = size;
            prlimit(pid, RLIMIT_FSIZE, &full, nullptr);
          });
      if (platform::Timer() - t0 > 60) kill(pid, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int exit = testsupport::ShellStatus(status);
    std::string errText;
    char chunk[4096];
    for (ssize_t n; (n = read(err[0], chunk, sizeof chunk)) > 0;) errText.append(chunk, static_cast<std::size_t>(n));
    close(err[0]);

    Shown s;
    s.text = programDir.read("cli.dat");
    s.lines = testsupport::RecordLines(s.text);
    s.firstFrame = e.before + 1;
    s.sent = Sent() - e.before;
    std::smatch m;
    if (std::regex_search(errText, m,
                          std::regex(R"((\d+) lines written to .*, (\d+) not written, \d+ frames dropped\n)"))) {
      s.written = std::stol(m[1]);
      s.notWritten = std::stol(m[2]);
    } else {
      ADD_FAILURE() << "no counts:\n" << errText;
    }
    s.linkFailed = exit == 4;
    // The exit status says how the run ended: stopped, lines not written, or the link lost.
    const int expected = row.linkFails                                      ? 4
                         : row.stopAfter > 0 || row.kind == Kind::Triggered ? 130
                         : s.notWritten > 0                                 ? 6
                                                                            : 0;
    EXPECT_EQ(exit, expected) << errText;
    if (row.linkFails) {
      EXPECT_NE(errText.find(row.kind == Kind::Triggered ? "the link to the sensor was lost" : "TIMEOUT"),
                std::string::npos)
          << errText;
    }
    if (expected == 6) {
      EXPECT_NE(errText.find("records could not be written to " + e.file.string() + ": File too large"),
                std::string::npos)
          << errText;
    }
    return s;
  }
};

void Check(const ParityRow& row, const Shown& s) {
  // Whole lines under the header, and nothing else.
  ASSERT_EQ(s.text.rfind(kHeader, 0), 0u);
  EXPECT_EQ(static_cast<std::size_t>(std::count(s.text.begin(), s.text.end(), '\n')), s.lines.size() + 1) << s.text;
  EXPECT_EQ(s.text.substr(s.text.size() - 2), "\r\n");
  // What the user is told was written is what the file holds, and every other record taken is
  // reported as not written.
  EXPECT_EQ(s.written, static_cast<long>(s.lines.size()));
  if (row.lines >= 0) {
    EXPECT_EQ(static_cast<long>(s.lines.size()), row.lines);
  }
  if (row.notWritten >= 0) {
    EXPECT_EQ(s.notWritten, row.notWritten);
  } else {
    EXPECT_GT(s.notWritten, 0);
    EXPECT_EQ(static_cast<std::uint64_t>(s.written + s.notWritten), s.sent) << "every frame is written or reported";
  }
  EXPECT_EQ(s.linkFailed, row.linkFails);
  // A triggered run's lines are the frames the sensor sent, from the first, in order.
  if (row.kind == Kind::Triggered) {
    for (std::size_t i = 0; i < s.lines.size(); ++i)
      EXPECT_EQ(s.lines[i].temp, static_cast<int>(s.firstFrame + i)) << "line " << i;
  }
}

TEST_P(RecordingParity, WindowAndCliWriteTheSameFileAndTellTheSameCounts) {
  const ParityRow& row = kRows[GetParam()];
  Connect(sensorlink::TCPIP);
  W().link().replyTimeout = 1.0;  // as --timeout 1 gives the command line
  simulator->command("tag on");
  simulator->command(testsupport::kStreamPace);
  const Shown window = InWindow(row);
  {
    SCOPED_TRACE("window");
    Check(row, window);
  }
  simulator->command("reset");
  simulator->withCore([](sim::SensorCore& c) { c.stopStream(); });
  const Shown cli = InCli(row);
  {
    SCOPED_TRACE("ovantis-cli");
    Check(row, cli);
  }
  if (row.lines >= 0) {
    EXPECT_EQ(window.lines.size(), cli.lines.size());
    EXPECT_EQ(window.notWritten, cli.notWritten);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, RecordingParity, ::testing::Range(0, static_cast<int>(std::size(kRows))),
                         [](const auto& info) { return std::string(kRows[info.param].name); });

}  // namespace
