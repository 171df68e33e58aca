// The deepest stack a program's own code can use, from GCC's call graphs with frame sizes
// (-fcallgraph-info=su, one .ci file per object): the largest sum of frames along a call path
// from a root. Every frame includes the return address its call pushed.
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

// The graph with `entry` (a way out that runs at most once a run) taken as it runs: what it
// calls is copied under its own names ("f in entry"), and no copy calls `entry` again. A call
// back into it from inside is a cycle on paper only (the watch that ends a stuck wait disarms
// before its put-back reads ports); everywhere else the graph is as it was.
StackGraph entered_once(const StackGraph& graph, const std::string& entry);

}  // namespace zed::dos_check
