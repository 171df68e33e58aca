// The deepest stack a program's own code can use, from GCC's call graph with frame sizes
// (-fcallgraph-info=su; under -flto one .ci file for the whole linked program) and the calls in
// the linked program itself: the largest sum of frames along a call path from a root. Every
// frame includes the return address its call pushed.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zed::dos_check {

struct StackGraph {
  std::map<std::string, uint32_t> frame;                 // function -> bytes (static or bounded)
  std::map<std::string, std::set<std::string>> callees;  // function -> what it calls
  std::set<std::string> unbounded;                       // frames GCC could not bound
};

// Adds one .ci file's nodes and edges.
void add_call_graph(StackGraph& graph, const std::string& ci_text);

struct StackBound {
  uint32_t bytes = 0;
  std::vector<std::string> path;  // the deepest path, root first
  std::string error;              // why there is no bound: a cycle, an unknown or unbounded frame
};

StackBound deepest_path(const StackGraph& graph, const std::string& root);

// The calls of the linked program, from `objdump -d` of it: each call, and each jump to another
// function's start (a tail call), from a function of the graph joins its callees, so a path the
// optimiser's graph left out is still counted. Calls from code outside the graph (the
// assembler's start-up and entry stubs) are what the roots are; indirect calls can be there
// only (a jump out of it, to where DOS goes on, is no call). A call from the graph's code to an
// address where no function starts, or an indirect one, is an error.
struct DisassembledCalls {
  std::map<std::string, std::set<std::string>> outside_calls;  // caller -> direct targets
  std::map<std::string, int> outside_indirect;                 // caller -> indirect calls
  std::vector<std::string> errors;
};
// `functions`: the start address of each function of the graph, from the program's symbols.
DisassembledCalls add_disassembled_calls(StackGraph& graph, const std::string& objdump_text,
                                         const std::map<uint32_t, std::string>& functions);

// The graph with `entry` (a way out that runs at most once a run) taken as it runs: what it
// calls is copied under its own names ("f in entry"), and no copy calls `entry` again. A call
// back into it from inside is a cycle on paper only (the watch that ends a stuck wait disarms
// before its put-back reads ports); everywhere else the graph is as it was.
StackGraph entered_once(const StackGraph& graph, const std::string& entry);

}  // namespace zed::dos_check
