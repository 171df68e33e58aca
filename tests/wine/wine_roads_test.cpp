// zed.exe's three roads on a COM port under Wine: the exact bytes, DTR's timeline, the lines
// as each road leaves them, and the port's settings as found once the run is over.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "com_port_run.h"

namespace zed::wine {
namespace {

struct Road {
  const char* name;
  std::vector<std::string> args;
  const char* lines;
  Answer answer;
  const char* sent;    // what the modem got
  const char* result;  // the result line
  // DTR's changes (a sent command: low, high after one pause, low after two more), and how
  // DTR and RTS end.
  std::vector<int> dtr_changes;
  int dtr_at_end;
  int rts_at_end;
};

void PrintTo(const Road& road, std::ostream* os) {
  *os << road.name;
}

const Road kRoads[] = {
    {"off_hook",
     {"--device", "COM5", "COM2"},
     "DTR RTS CTS DSR",
     Answer::kOk,
     "ATH1\r\n",
     "Offhook command sent.",
     {0, 1, 0},
     0,
     0},
    {"on_hook",
     {"--device", "COM5", "X", "COM2"},
     "DTR RTS CTS DSR",
     Answer::kOk,
     "ATH0\r\n",
     "Onhook command sent.",
     {0, 1, 0},
     0,
     0},
    {"keep_dtr",
     {"--keep-dtr", "--device", "COM5", "COM2"},
     "DTR RTS CTS DSR",
     Answer::kOk,
     "ATH1\r\n",
     "Offhook command sent.",
     {0, 1},
     1,
     0},
    // A call in progress: nothing sent, no line touched.
    {"carrier",
     {"--device", "COM5", "COM2"},
     "DTR RTS CTS DSR DCD",
     Answer::kOk,
     "",
     "Carrier detected -- no command sent!",
     {},
     1,
     1},
    // A modem that floods the line changes nothing of the road.
    {"flooded",
     {"--device", "COM5", "COM2"},
     "DTR RTS CTS DSR",
     Answer::kFlood,
     "ATH1\r\n",
     "Offhook command sent.",
     {0, 1, 0},
     0,
     0},
};

class Roads : public WineRun, public ::testing::WithParamInterface<Road> {};

TEST_P(Roads, SendExactlyTheCommandWithTheDtrPulseAndLeaveThePortAsFound) {
  const Road& road = GetParam();
  ComPortSession session(ComPortSpec{road.args, road.answer, road.lines});
  ComPortRun run = session.run();

  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.received, road.sent);
  EXPECT_NE(run.result.out.find(road.result), std::string::npos) << run.result.out;
  // The whole run is its three pauses, however the line behaves.
  EXPECT_LT(run.result.seconds, 8.0);

  const std::vector<LineChange> dtr = changes_of(run, "DTR");
  std::vector<int> levels;
  for (const LineChange& change : dtr) levels.push_back(change.level);
  EXPECT_EQ(levels, road.dtr_changes);
  if (dtr.size() >= 2) {
    // The pulse is one pause: 18 ticks of the PC's timer, 0.99 s.
    const double low = dtr[1].at - dtr[0].at;
    EXPECT_GT(low, 0.95);
    EXPECT_LT(low, 1.5);
  }
  if (dtr.size() >= 3) {
    // Up for a pause, the six bytes, and a pause.
    const double high = dtr[2].at - dtr[1].at;
    EXPECT_GT(high, 1.95);
    EXPECT_LT(high, 3.0);
  }
  const std::vector<LineChange> rts = changes_of(run, "RTS");
  EXPECT_EQ(dtr.empty() ? 1 : dtr.back().level, road.dtr_at_end);
  EXPECT_EQ(rts.empty() ? 1 : rts.back().level, road.rts_at_end);

  // The rate and frame as found: the found DCB is back.
  EXPECT_EQ(frame_of(run.after), frame_of(run.found));
  EXPECT_EQ(frame_of(run.after), "9600 8N2 rtscts");
}

INSTANTIATE_TEST_SUITE_P(Cases, Roads, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WineRun, TraceAndVcdFileShowTheLineAsOnLinux) {
  const std::string folder = case_file("vcd");
  mkdir(folder.c_str(), 0755);
  const std::string vcd = folder + "/line.vcd";
  std::remove(vcd.c_str());
  // Wine's drive Z: is the machine's root.
  const std::string windows_vcd = "Z:" + vcd;
  ComPortSession session(
      ComPortSpec{{"--trace", "--vcd", windows_vcd, "--device", "COM5", "COM2"}});
  ComPortRun run = session.run();
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_NE(run.result.err.find("COM5: DTR low"), std::string::npos) << run.result.err;
  EXPECT_NE(run.result.err.find("COM5: sent 41"), std::string::npos) << run.result.err;

  std::ifstream in(vcd, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("$enddefinitions $end\n"), std::string::npos);
  EXPECT_NE(text.str().find(" DTR $end"), std::string::npos) << text.str();
  // Only the waveform is left in the folder: no temporary file.
  int entries = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      entries += entry->d_name[0] != '.' || entry->d_name[1] == 'z';
    closedir(dir);
  }
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace zed::wine
