#include "stack_graph.h"

#include <regex>
#include <sstream>

namespace zed::dos_check {

void add_call_graph(StackGraph& graph, const std::string& ci_text) {
  static const std::regex node(R"re(^node: \{ title: "([^"]+)" label: "([^"]*)")re");
  static const std::regex frame(R"re(\\n([0-9]+) bytes \(([a-z,]+)\))re");
  static const std::regex edge(R"re(^edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)")re");
  std::istringstream lines(ci_text);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, node)) {
      const std::string title = m[1], label = m[2];
      std::smatch f;
      // A node without a frame is a function declared here and defined elsewhere.
      if (!std::regex_search(label, f, frame)) continue;
      graph.frame[title] = static_cast<uint32_t>(std::stoul(f[1]));
      const std::string kind = f[2];
      if (kind != "static" && kind != "dynamic,bounded") graph.unbounded.insert(title);
    } else if (std::regex_search(line, m, edge)) {
      graph.callees[m[1]].insert(m[2]);
    }
  }
}

namespace {

struct Search {
  const StackGraph& graph;
  std::map<std::string, StackBound> done;
  std::set<std::string> on_path;

  StackBound visit(const std::string& function) {
    if (auto d = done.find(function); d != done.end()) return d->second;
    StackBound bound;
    auto frame = graph.frame.find(function);
    if (frame == graph.frame.end()) {
      bound.error = "no frame size for " + function;
      return bound;
    }
    if (graph.unbounded.count(function)) {
      bound.error = "an unbounded frame in " + function;
      return bound;
    }
    if (!on_path.insert(function).second) {
      bound.error = "a cycle through " + function;
      return bound;
    }
    StackBound deepest;
    if (auto c = graph.callees.find(function); c != graph.callees.end()) {
      for (const std::string& callee : c->second) {
        if (on_path.count(callee)) {
          deepest.error = "a cycle through " + callee;
          break;
        }
        StackBound below = visit(callee);
        if (!below.error.empty()) {
          deepest = below;
          break;
        }
        if (below.bytes > deepest.bytes) deepest = below;
      }
    }
    on_path.erase(function);
    bound = deepest;
    if (bound.error.empty()) {
      bound.bytes += frame->second;
      bound.path.insert(bound.path.begin(), function);
    }
    done[function] = bound;
    return bound;
  }
};

}  // namespace

StackBound deepest_path(const StackGraph& graph, const std::string& root) {
  Search search{graph, {}, {}};
  return search.visit(root);
}

StackGraph entered_once(const StackGraph& graph, const std::string& entry) {
  StackGraph out = graph;
  const auto inside = [&entry](const std::string& f) { return f + " in " + entry; };
  std::set<std::string> reached;
  std::vector<std::string> todo;
  if (auto c = graph.callees.find(entry); c != graph.callees.end()) {
    todo.assign(c->second.begin(), c->second.end());
  }
  while (!todo.empty()) {
    const std::string f = todo.back();
    todo.pop_back();
    if (f == entry || !reached.insert(f).second) continue;
    if (auto c = graph.callees.find(f); c != graph.callees.end()) {
      todo.insert(todo.end(), c->second.begin(), c->second.end());
    }
  }
  const auto copies = [&](const std::string& f) {
    std::set<std::string> to;
    if (auto c = graph.callees.find(f); c != graph.callees.end()) {
      for (const std::string& callee : c->second) {
        if (callee != entry) to.insert(inside(callee));
      }
    }
    return to;
  };
  for (const std::string& f : reached) {
    if (auto frame = graph.frame.find(f); frame != graph.frame.end()) {
      out.frame[inside(f)] = frame->second;
    }
    if (graph.unbounded.count(f)) out.unbounded.insert(inside(f));
    out.callees[inside(f)] = copies(f);
  }
  out.callees[entry] = copies(entry);
  return out;
}

}  // namespace zed::dos_check
