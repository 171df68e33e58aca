// ZED.COM's start-up, checked in the built program: the code an older processor runs before the
// processor test has decided is 8086 code, byte by byte, and the stack the memory check reserves
// holds the deepest call path GCC's call graphs show, with room for DOS, the BIOS and interrupts;
// the interrupt entry's own stack holds the receive handler's.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "code_8086.h"
#include "elf_symbols.h"
#include "stack_graph.h"

namespace zed::dos_check {
namespace {

namespace fs = std::filesystem;

const std::string kBuild = ZED_DOS_BUILD_DIR;
constexpr uint32_t kComOrigin = 0x100;
// What others put on ZED's stack: DOS and BIOS calls, the hardware interrupts that arrive
// meanwhile (the serial handler's own entry saves 46 bytes before it switches stacks), and any
// resident program hooked into them.
constexpr uint32_t kRoomForOthers = 1024;

struct Case8086 {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* found;  // part of the finding; "" for none
};

std::string PrintCase(const testing::TestParamInfo<Case8086>& info) {
  return info.param.name;
}

void PrintTo(const Case8086& c, std::ostream* os) {
  *os << c.name;
}

class Code8086 : public testing::TestWithParam<Case8086> {};

// The start-up's own forms, each with a later processor's encoding slipped in.
TEST_P(Code8086, FindsWhatAnOlderProcessorLacks) {
  const Case8086& c = GetParam();
  const std::string finding = check_8086_code(c.bytes.data(), c.bytes.size(), kComOrigin);
  if (std::string(c.found).empty()) {
    EXPECT_EQ(finding, "");
  } else {
    EXPECT_NE(finding.find(c.found), std::string::npos) << finding;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, Code8086,
    testing::Values(
        // PUSHF; POP CX; MOV AX,CX; AND AX,0FFFh; CMP AX,0F000h; JE; MOV BX,1; INT 21h
        Case8086{"EightySixForms",
                 {0x9C, 0x59, 0x89, 0xC8, 0x25, 0xFF, 0x0F, 0x3D, 0x00, 0xF0, 0x74, 0x10, 0xBB,
                  0x01, 0x00, 0xCD, 0x21},
                 ""},
        Case8086{"OperandSize", {0x9C, 0x66, 0x59}, "lacks: 0x66 at 0x0101"},
        Case8086{"AddressSize", {0x67, 0x8B, 0x07}, "lacks: 0x67 at 0x0100"},
        Case8086{"TwoByteOpcode", {0x9C, 0x0F, 0xA2}, "lacks: 0x0F at 0x0101"},
        Case8086{"PushImmediate8", {0x6A, 0x01}, "lacks: 0x6A"},
        Case8086{"PushImmediate16", {0x68, 0x00, 0x10}, "lacks: 0x68"},
        Case8086{"ShiftByImmediate", {0xC1, 0xE0, 0x04}, "lacks: 0xC1"},
        Case8086{"ShiftByteByImmediate", {0xC0, 0xE0, 0x04}, "lacks: 0xC0"},
        Case8086{"Pusha", {0x60}, "lacks: 0x60"}, Case8086{"Popa", {0x61}, "lacks: 0x61"},
        Case8086{"Bound", {0x62, 0x07}, "lacks: 0x62"},
        Case8086{"ImulImmediate16", {0x69, 0xC0, 0x00, 0x10}, "lacks: 0x69"},
        Case8086{"ImulImmediate8", {0x6B, 0xC0, 0x03}, "lacks: 0x6B"},
        Case8086{"Insb", {0x6C}, "lacks: 0x6C"}, Case8086{"Outsw", {0x6F}, "lacks: 0x6F"},
        Case8086{"Enter", {0xC8, 0x04, 0x00, 0x00}, "lacks: 0xC8"},
        Case8086{"Leave", {0xC9}, "lacks: 0xC9"},
        // The 386's FS prefix, and a memory operand the start-up never uses before the test.
        Case8086{"FsPrefix", {0x64, 0x8B, 0x07}, "forms: 0x64"},
        Case8086{"MemoryOperand", {0x8B, 0x1E, 0x02, 0x00}, "forms: 0x8B"},
        // The range must end on an instruction's end.
        Case8086{"CutShort", {0x9C, 0xB8, 0x00}, "past the end: 0xB8 at 0x0101"}),
    PrintCase);

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::map<std::string, uint32_t> zed_symbols() {
  auto symbols = elf_symbols(kBuild + "/platform/dos/zed.elf");
  if (!symbols) ADD_FAILURE() << "no symbols in " << kBuild << "/platform/dos/zed.elf";
  return symbols.value_or(std::map<std::string, uint32_t>{});
}

// From the entry to the end of the older processor's road (its message and its exit): every
// byte there is an 8086's.
TEST(ZedStart, RunsOnlyEightySixCodeUntilTheProcessorIsKnown) {
  auto symbols = zed_symbols();
  ASSERT_TRUE(symbols.count("_start") && symbols.count("zed_start_8086_end"));
  const uint32_t start = symbols["_start"], end = symbols["zed_start_8086_end"];
  ASSERT_EQ(start, kComOrigin) << "the start-up is not the program's first code";
  const std::vector<uint8_t> com = file_bytes(kBuild + "/ZED.COM");
  ASSERT_GT(end, start + 32) << "too few bytes for the test, the message and the exit";
  ASSERT_LE(end - kComOrigin, com.size());
  EXPECT_EQ(check_8086_code(com.data() + (start - kComOrigin), end - start, start), "");
}

std::string path_text(const StackBound& bound, const StackGraph& graph) {
  std::string text;
  for (const std::string& f : bound.path) {
    text += "\n  " + std::to_string(graph.frame.at(f)) + " " + f;
  }
  return text;
}

TEST(StackGraph, DeepestPathAddsFramesAndRefusesWhatItCannotBound) {
  const std::string ci = R"ci(graph: { title: "t.cpp"
node: { title: "a" label: "void a()\nt.cpp:1:1\n8 bytes (static)" }
node: { title: "b" label: "void b()\nt.cpp:2:1\n20 bytes (dynamic,bounded)" }
node: { title: "c" label: "void c()\nt.cpp:3:1\n4 bytes (static)" }
node: { title: "d" label: "void d()\nt.cpp:4:1\n12 bytes (static)" }
node: { title: "e" label: "void e()\nt.cpp:5:1\n8 bytes (dynamic)" }
node: { title: "x" label: "void x()\nother.h:1:1" shape : ellipse }
edge: { sourcename: "a" targetname: "b" label: "t.cpp:1:2" }
edge: { sourcename: "a" targetname: "c" label: "t.cpp:1:3" }
edge: { sourcename: "c" targetname: "d" label: "t.cpp:3:2" }
edge: { sourcename: "d" targetname: "c" label: "t.cpp:4:2" }
edge: { sourcename: "b" targetname: "x" label: "t.cpp:2:2" }
}
)ci";
  StackGraph graph;
  add_call_graph(graph, ci);
  EXPECT_EQ(deepest_path(graph, "b").error, "no frame size for x");
  graph.frame["x"] = 4;
  StackBound b = deepest_path(graph, "b");
  EXPECT_EQ(b.bytes, 24u);
  EXPECT_EQ(b.path, (std::vector<std::string>{"b", "x"}));
  EXPECT_EQ(deepest_path(graph, "a").error, "a cycle through c");
  graph.callees["d"].clear();
  StackBound a = deepest_path(graph, "a");
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(a.bytes, 32u);  // a, b, x (32) beats a, c, d (24)
  EXPECT_EQ(deepest_path(graph, "e").error, "an unbounded frame in e");
}

// A way out that reads ports through the very read that calls it: a cycle on paper, one pass
// through it when taken as it runs; the paths that reach the read from outside keep theirs.
TEST(StackGraph, AWayOutEnteredOnceCountsOnePassThroughIt) {
  StackGraph graph;
  graph.frame = {{"main", 8}, {"close", 4}, {"read", 20}, {"way_out", 24}, {"release", 12}};
  graph.callees = {{"main", {"close"}},
                   {"close", {"read"}},
                   {"read", {"way_out"}},
                   {"way_out", {"release"}},
                   {"release", {"read"}}};
  EXPECT_EQ(deepest_path(graph, "main").error, "a cycle through read");
  const StackGraph once = entered_once(graph, "way_out");
  const StackBound bound = deepest_path(once, "main");
  EXPECT_EQ(bound.error, "");
  EXPECT_EQ(bound.bytes, 8u + 4 + 20 + 24 + 12 + 20);
  EXPECT_EQ(bound.path.back(), "read in way_out");
}

// What objdump shows of a linked program: calls and tail jumps join the graph by address
// (whatever label objdump puts on it), jumps within a function do not, an indirect call or one
// to no function's start is an error, and the code outside the graph is told apart.
TEST(StackGraph, TheLinkedProgramsCallsJoinTheGraph) {
  StackGraph graph;
  graph.frame = {{"main", 8}, {"put", 4}, {"tail", 12}};
  const std::map<uint32_t, std::string> functions = {
      {0x200, "main"}, {0x300, "put"}, {0x400, "tail"}};
  const std::string text = R"(
00000100 <_start>:
     100:	calll  200 <main>
     106:	calll  *(%si)
     10a:	hlt
00000200 <main>:
     200:	calll  300 <zed_stack_bytes>
     206:	jmp    210 <main+0x10>
     210:	jmp    400 <tail>
00000300 <put>:
     300:	calll  *0x2000
     306:	calll  304 <put+0x4>
     30c:	retl
00000400 <tail>:
     400:	retl
)";
  const DisassembledCalls calls = add_disassembled_calls(graph, text, functions);
  EXPECT_EQ(graph.callees["main"], (std::set<std::string>{"put", "tail"}));
  EXPECT_EQ(calls.outside_calls.at("_start"), std::set<std::string>{"main"});
  EXPECT_EQ(calls.outside_indirect.at("_start"), 1);
  EXPECT_EQ(calls.errors,
            (std::vector<std::string>{"an indirect call or jump in put",
                                      "put calls 304 <put+0x4>, no function's start"}));
}

std::string output_of(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

struct ZedGraph {
  StackGraph graph;
  DisassembledCalls calls;
};

// The optimiser's call graph of the linked ZED.COM (written at the link, beside zed.elf), with
// every call the linked code makes added from its disassembly.
ZedGraph zed_call_graph() {
  ZedGraph zed;
  StackGraph& read = zed.graph;
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(kBuild + "/platform/dos")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("zed.elf.", 0) != 0 || entry.path().extension() != ".ci") continue;
    std::ifstream in(entry.path());
    add_call_graph(read, std::string{std::istreambuf_iterator<char>(in), {}});
    ++files;
  }
  if (files == 0 || read.frame.size() < 10) {
    ADD_FAILURE() << "no call graph (-fcallgraph-info at the link) beside zed.elf";
  }
  const std::string objdump = ZED_OBJDUMP;
  if (objdump.empty()) {
    ADD_FAILURE() << "no objdump: the linked program's own calls cannot be read";
  } else {
    std::map<uint32_t, std::string> functions;
    for (const auto& [name, address] : zed_symbols()) {
      if (read.frame.count(name)) functions[address] = name;
    }
    zed.calls = add_disassembled_calls(
        read,
        output_of(objdump + " -d -m i8086 --no-show-raw-insn " + kBuild + "/platform/dos/zed.elf"),
        functions);
  }
  for (const std::string& error : zed.calls.errors) ADD_FAILURE() << error;
  // The watch over stuck waits ends a run once: the ports its put-back reads never end it again.
  for (const auto& [function, bytes] : read.frame) {
    if (function.find("end_stuck_wait") != std::string::npos) {
      zed.graph = entered_once(read, function);
      return zed;
    }
  }
  ADD_FAILURE() << "no end_stuck_wait in the call graph";
  return zed;
}

// Where the code outside the graph (the start-up and the entry stubs, in assembler) goes: the
// roots each test measures, and nothing else.
TEST(ZedStart, TheAssemblerCallsOnlyTheRootsTheChecksMeasure) {
  const ZedGraph zed = zed_call_graph();
  std::set<std::string> targets;
  for (const auto& [caller, called] : zed.calls.outside_calls) {
    targets.insert(called.begin(), called.end());
  }
  EXPECT_EQ(targets, (std::set<std::string>{"zed_dos_start", "zed_put_back_after_dos"}));
  // The start-up's static initialisers and the interrupt entry's routine, one each.
  int indirect = 0;
  for (const auto& [caller, count] : zed.calls.outside_indirect) indirect += count;
  EXPECT_EQ(indirect, 2);
  EXPECT_EQ(zed.calls.outside_indirect.count("zed_irq_stub"), 1u);
}

// Every root the start-up calls (the static initialisers, then zed_dos_start), and the put-back
// where DOS ends ZED by itself, runs on the stack the memory check reserved below the top of the
// block.
TEST(ZedStart, ReservedStackHoldsTheDeepestCallPathWithRoomForOthers) {
  auto symbols = zed_symbols();
  ASSERT_TRUE(symbols.count("zed_stack_bytes"));
  const StackGraph graph = zed_call_graph().graph;
  std::vector<std::string> roots = {"zed_dos_start", "zed_put_back_after_dos"};
  for (const auto& [function, bytes] : graph.frame) {
    if (function.find("_GLOBAL__sub_I_") != std::string::npos) roots.push_back(function);
  }
  StackBound deepest;
  for (const std::string& root : roots) {
    StackBound bound = deepest_path(graph, root);
    ASSERT_EQ(bound.error, "") << "from " << root;
    if (bound.bytes > deepest.bytes) deepest = bound;
  }
  std::cout << "deepest call path: " << deepest.bytes << " bytes of " << symbols["zed_stack_bytes"]
            << " reserved" << path_text(deepest, graph) << "\n";
  EXPECT_LE(deepest.bytes + kRoomForOthers, symbols["zed_stack_bytes"])
      << path_text(deepest, graph);
}

// The receive handler runs on the interrupt entry's own stack in .bss, never on ZED's.
TEST(ZedStart, InterruptStackHoldsTheReceiveHandlersDeepestPath) {
  auto symbols = zed_symbols();
  ASSERT_TRUE(symbols.count("zed_irq_stack") && symbols.count("zed_irq_stack_top"));
  const uint32_t size = symbols["zed_irq_stack_top"] - symbols["zed_irq_stack"];
  const StackGraph graph = zed_call_graph().graph;
  const StackBound bound = deepest_path(graph, "_ZN3zed12rx_interruptEv");
  ASSERT_EQ(bound.error, "");
  std::cout << "receive handler: " << bound.bytes << " bytes of " << size << path_text(bound, graph)
            << "\n";
  EXPECT_LE(bound.bytes, size) << path_text(bound, graph);
}

}  // namespace
}  // namespace zed::dos_check
