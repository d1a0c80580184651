// The reader's views against its copying reads: the same pieces, wherever the
// chunk's ends fall, however a line ends and wherever a read fails.
#include <fcntl.h>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lines.h"
#include "support/fixture.h"
#include "support/read_fault.h"

namespace {

namespace pf = quarn::platform;
using quarn::test::Fixture;

enum class Mode { pieces, lines };

struct Reading {
  std::vector<std::string> pieces;
  bool failed = false;
  bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& r, std::ostream* os) {
  *os << r.pieces.size() << " pieces" << (r.failed ? ", failed" : "");
  for (const auto& p : r.pieces) *os << "\n  [" << p.size() << "] " << p.substr(0, 40);
}

// Reads the whole input with buffers of n + 1 bytes, copying or viewing.
// Each view is checked as it is given: a NUL after it, and the view before
// still holding its bytes. The views read into two buffers by turns, as the
// partition list does.
Reading read_all(int fd, std::size_t n, Mode mode, bool view, std::size_t limit = pf::kUnbounded) {
  pf::LineReader reader(fd, limit);
  std::vector<char> buffers[2] = {std::vector<char>(n + 1), std::vector<char>(n + 1)};
  Reading r;
  std::span<char> last;
  for (;;) {
    std::span<char> out = buffers[r.pieces.size() % 2];
    if (!view) {
      const auto p = mode == Mode::pieces ? reader.next_piece(out) : reader.next_line(out);
      if (!p) break;
      r.pieces.emplace_back(*p);
      continue;
    }
    const auto p = mode == Mode::pieces ? reader.next_piece_view(out) : reader.next_line_view(out);
    if (!last.empty()) {
      EXPECT_EQ(std::string(last.data(), last.size()), r.pieces.back()) << "view overwritten by the next read";
    }
    if (!p) break;
    EXPECT_EQ(p->data()[p->size()], '\0') << r.pieces.size();
    r.pieces.emplace_back(p->data(), p->size());
    last = *p;
  }
  r.failed = reader.failed();
  return r;
}

std::string repeated_lines(std::size_t count, std::size_t len) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::string(len - 1, static_cast<char>('a' + i % 26)) + "\n";
  return text;
}

// Lines of lengths 1 to 97 in a fixed shuffle, so that the chunk's ends fall
// at every place of a line.
std::string ragged_lines(std::size_t bytes) {
  std::string text;
  for (unsigned i = 0; text.size() < bytes; ++i) {
    const std::size_t len = 1 + (i * 37u) % 97u;
    text += std::string(len - 1, static_cast<char>('A' + i % 26)) + "\n";
  }
  return text;
}

TEST(LineView, GivesWhatTheCopyingReaderGives) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t n;
  } const cases[] = {
      {"short lines", "ab\ncd\n", 127},
      {"no final line feed", "ab\nlast line without end", 127},
      {"NUL inside", std::string("ab\0cd\nef\n\0\n", 11), 127},
      {"empty", "", 127},
      {"blank lines", "\n\n", 4},
      {"no room", "abc\n", 0},
      {"cut at n", "abcdef\nabc\n", 3},
      {"over-long line", std::string(300, 'a') + "cp\n1240 next\n", 255},
      {"over-long line to the end", "x\n" + std::string(300, 'a'), 255},
      {"line of n then its line feed", std::string(255, 'a') + "\nb\n", 255},
      {"lines ending at the chunk's end", repeated_lines(200, 64), 255},
      {"lines across the chunk's ends", ragged_lines(20000), 255},
      {"pieces across the chunk's ends", ragged_lines(20000), 63},
      {"over-long line across the chunk's end", repeated_lines(60, 64) + std::string(5000, 'x') + "\ntail\n", 255},
      {"long line across the chunk's end", std::string(5000, 'x') + "\n" + repeated_lines(10, 50), 4095},
      {"lines longer than half the chunk", repeated_lines(8, 3000), 8191},
      {"NUL at the chunk's end", repeated_lines(63, 64) + std::string(63, 'q') + std::string(1, '\0') + "z\n", 255},
  };
  Fixture fx;
  for (const auto& c : cases) {
    fx.write("/input", c.text);
    for (const Mode mode : {Mode::pieces, Mode::lines}) {
      const int copying = ::open(fx.host_path("/input").c_str(), O_RDONLY);
      const int viewing = ::open(fx.host_path("/input").c_str(), O_RDONLY);
      ASSERT_GE(copying, 0);
      ASSERT_GE(viewing, 0);
      const Reading want = read_all(copying, c.n, mode, false);
      EXPECT_EQ(read_all(viewing, c.n, mode, true), want) << c.what << (mode == Mode::lines ? ", lines" : ", pieces");
      EXPECT_FALSE(want.failed);
      ::close(copying);
      ::close(viewing);
    }
  }
}

TEST(LineView, ExactPiecesAtTheEdges) {
  Fixture fx;
  fx.write("/input", std::string(300, 'a') + "cp\n" + std::string("n\0ul\n", 5) + "end");
  const int fd = ::open(fx.host_path("/input").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const Reading lines = read_all(fd, 255, Mode::lines, true);
  EXPECT_EQ(lines.pieces, (std::vector<std::string>{std::string(255, 'a'), "n", "end"}));
  ::lseek(fd, 0, SEEK_SET);
  const Reading pieces = read_all(fd, 255, Mode::pieces, true);
  EXPECT_EQ(pieces.pieces, (std::vector<std::string>{std::string(255, 'a'), std::string(45, 'a') + "cp\n", "n", "end"}));
  ::close(fd);
}

// A short line amid the buffered input is not copied: out is left as it was.
TEST(LineView, ALineInTheBufferIsGivenWhereItLies) {
  Fixture fx;
  fx.write("/input", "first\nsecond\nthird\n");
  const int fd = ::open(fx.host_path("/input").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  pf::LineReader reader(fd);
  char out[64];
  ASSERT_TRUE(reader.next_line(out));
  std::memset(out, '#', sizeof out);
  const auto second = reader.next_line_view(out);
  ASSERT_TRUE(second);
  EXPECT_EQ(std::string(second->data(), second->size()), "second\n");
  EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#'));
  // Changed in place, as the mount table's parser changes it: the next line
  // is untouched, the NUL after the view given back.
  second->data()[0] = 'S';
  const auto third = reader.next_line_view(out);
  ASSERT_TRUE(third);
  EXPECT_EQ(std::string(third->data(), third->size()), "third\n");
  ::close(fd);
}

// A read that fails part way ends the pieces where the copying reader ends
// them, and is told from the end; the bound ends the input as the end does.
TEST(LineView, AFailedReadAndTheBound) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t good_bytes;
    std::size_t n;
  } const cases[] = {
      {"mid-line", "abc\ndefgh\n", 6, 63},
      {"at the first byte", "abc\n", 0, 63},
      {"after a line feed", "abc\ndef\n", 4, 63},
      {"past the first chunk", ragged_lines(10000), 4096 + 30, 255},
      {"inside an over-long line", repeated_lines(10, 64) + std::string(1000, 'x') + "\nz\n", 640 + 300, 255},
  };
  Fixture fx;
  for (const auto& c : cases) {
    fx.write("/input", c.text);
    for (const Mode mode : {Mode::pieces, Mode::lines}) {
      quarn::test::ReadFault fault(fx.host_path("/input"), c.good_bytes);
      const int copying = ::open(fx.host_path("/input").c_str(), O_RDONLY);
      const int viewing = ::open(fx.host_path("/input").c_str(), O_RDONLY);
      ASSERT_GE(copying, 0);
      ASSERT_GE(viewing, 0);
      const Reading want = read_all(copying, c.n, mode, false);
      EXPECT_TRUE(want.failed) << c.what;
      EXPECT_EQ(read_all(viewing, c.n, mode, true), want) << c.what;
      ::close(copying);
      ::close(viewing);
    }
  }
  fx.write("/input", "abc\ndefgh\n");
  const int fd = ::open(fx.host_path("/input").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const Reading bounded = read_all(fd, 63, Mode::lines, true, 6);
  EXPECT_EQ(bounded.pieces, (std::vector<std::string>{"abc\n", "de"}));
  EXPECT_FALSE(bounded.failed);
  ::close(fd);
}

}  // namespace
