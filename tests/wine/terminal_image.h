// What a terminal shows after a stream of bytes, as rows of text: enough of a terminal for
// what Wine's console writes to one (text, CR, LF, backspace, cursor moves and positions,
// erasing) to read a drawn screen as a person sees it, whichever way it was drawn.
#pragma once

#include <string>
#include <vector>

namespace zed::wine {

class TerminalImage {
 public:
  static constexpr int kColumns = 80;

  explicit TerminalImage(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) i = take(bytes, i);
  }

  // Row `row` (from 1), each cell's character (UTF-8), blanks where nothing was written.
  std::string row(int row) const {
    if (row < 1 || row > static_cast<int>(rows_.size())) return "";
    std::string text;
    for (const std::string& cell : rows_[static_cast<size_t>(row - 1)]) text += cell;
    return text;
  }
  int rows() const { return static_cast<int>(rows_.size()); }
  // Whether any row holds `text`.
  bool shows(const std::string& text) const {
    for (int r = 1; r <= rows(); ++r) {
      if (row(r).find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string text() const {
    std::string all;
    for (int r = 1; r <= rows(); ++r) all += row(r) + "\n";
    return all;
  }

 private:
  std::vector<std::string>& line(int row) {
    while (static_cast<int>(rows_.size()) < row) rows_.emplace_back(kColumns, " ");
    return rows_[static_cast<size_t>(row - 1)];
  }

  void put(const std::string& glyph) {
    if (col_ > kColumns) {
      col_ = 1;
      ++row_;
    }
    line(row_)[static_cast<size_t>(col_ - 1)] = glyph;
    ++col_;
  }

  // One control sequence after ESC '[': its numbers and its final letter.
  size_t csi(const std::string& bytes, size_t i) {
    std::vector<int> numbers{0};
    bool private_mode = false;
    for (; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '?') {
        private_mode = true;
      } else if (c >= '0' && c <= '9') {
        numbers.back() = numbers.back() * 10 + (c - '0');
      } else if (c == ';') {
        numbers.push_back(0);
      } else {
        break;
      }
    }
    if (i >= bytes.size()) return i;
    const char final_letter = bytes[i];
    const int n = numbers[0] ? numbers[0] : 1;
    if (private_mode) return i + 1;
    switch (final_letter) {
      case 'H':
      case 'f':
        row_ = n;
        col_ = numbers.size() > 1 && numbers[1] ? numbers[1] : 1;
        break;
      case 'A':
        row_ = row_ > n ? row_ - n : 1;
        break;
      case 'B':
        row_ += n;
        break;
      case 'C':
        col_ = col_ + n > kColumns ? kColumns : col_ + n;
        break;
      case 'D':
        col_ = col_ > n ? col_ - n : 1;
        break;
      case 'G':
        col_ = n;
        break;
      case 'K':
        for (int c = numbers[0] == 0 ? col_ : 1; c <= (numbers[0] == 1 ? col_ : kColumns); ++c)
          line(row_)[static_cast<size_t>(c - 1)] = " ";
        break;
      case 'J':
        if (numbers[0] == 2) {
          for (auto& r : rows_) r.assign(kColumns, " ");
        }
        break;
      default:
        break;  // colours and the rest change no character
    }
    return i + 1;
  }

  size_t take(const std::string& bytes, size_t i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      if (i + 1 < bytes.size() && bytes[i + 1] == '[') return csi(bytes, i + 2);
      // ESC ] ... BEL (a title) and two-byte sequences.
      if (i + 1 < bytes.size() && bytes[i + 1] == ']') {
        size_t end = bytes.find('\a', i);
        return end == std::string::npos ? bytes.size() : end + 1;
      }
      return i + 2;
    }
    if (c == '\r') {
      col_ = 1;
    } else if (c == '\n') {
      ++row_;
    } else if (c == '\b') {
      if (col_ > 1) --col_;
    } else if (c >= 0x20) {
      size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      put(bytes.substr(i, length));
      return i + length;
    }
    return i + 1;
  }

  std::vector<std::vector<std::string>> rows_;
  int row_ = 1;
  int col_ = 1;
};

}  // namespace zed::wine
