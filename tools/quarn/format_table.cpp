// Aligned columns for a person at a terminal: a row per disk with its shares
// below it, cut to the terminal's width by narrowing the widest columns.
#include <algorithm>
#include <numeric>

#include "columns.h"
#include "errors.h"
#include "output.h"
#include "text_cells.h"

namespace quarn::cli {
namespace {

constexpr std::size_t kGap = 2;
// Narrowing stops here, so that a cut value still shows its start.
constexpr std::size_t kMinWidth = 4;

using Cells = std::vector<std::string>;

std::vector<const Column*> chosen(const ViewOptions& view) {
  std::vector<const Column*> out;
  for (const std::string& name : view.columns.empty() ? default_columns() : view.columns)
    out.push_back(find_column(name));
  return out;
}

// Narrows the widest column that may be cut by one until the line fits or
// none can give. A heading is never cut: it says what the column is.
void fit(std::vector<std::size_t>& widths, const std::vector<const Column*>& columns, std::size_t limit,
         bool headings) {
  const auto floor = [&](std::size_t i) { return std::max(kMinWidth, headings ? columns[i]->name.size() : 0); };
  const auto total = [&] {
    return std::accumulate(widths.begin(), widths.end(), std::size_t{0}) + kGap * (widths.size() - 1);
  };
  while (total() > limit) {
    std::size_t widest = widths.size();
    for (std::size_t i = 0; i < widths.size(); ++i) {
      if (columns[i]->cut && widths[i] > floor(i) && (widest == widths.size() || widths[i] > widths[widest]))
        widest = i;
    }
    if (widest == widths.size()) return;
    --widths[widest];
  }
}

// A cut value ends in '~', so that it does not pass for a whole one.
std::string cell_in(const std::string& text, std::size_t width) {
  if (display_width(text) <= width) return text;
  return cut_to_width(text, width - 1) + "~";
}

std::string render(const Cells& row, const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::string cell = cell_in(row[i], widths[i]);
    line += cell;
    if (i + 1 < row.size()) line += std::string(widths[i] - display_width(cell) + kGap, ' ');
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return line + "\n";
}

}  // namespace

std::vector<std::string> parse_columns(const std::string& list, const std::string& command) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, comma - start);
    const Column* c = find_column(name);
    if (c == nullptr)
      throw UsageError("unknown column \"" + name + "\" (quarn " + command + " --list-columns names them)", command);
    out.emplace_back(c->name);
    start = comma + 1;
  }
  return out;
}

std::string format_column_list() {
  std::size_t width = 0;
  for (const Column& c : all_columns()) width = std::max(width, c.name.size());
  std::string out;
  for (const Column& c : all_columns())
    out += std::string(c.name) + std::string(width - c.name.size() + 2, ' ') + std::string(c.meaning) + "\n";
  return out;
}

std::string format_table(const std::vector<Disk>& disks, const ViewOptions& view) {
  const auto columns = chosen(view);
  std::vector<Cells> rows;
  if (view.headings) {
    Cells heading;
    for (const Column* c : columns) heading.emplace_back(c->name);
    rows.push_back(heading);
  }
  const auto all = rows_of(disks);
  for (std::size_t r = 0; r < all.size(); ++r) {
    const Row& row = all[r];
    const bool last_share = row.share && (r + 1 == all.size() || !all[r + 1].share);
    Cells cells;
    for (const Column* c : columns) {
      std::string value = printable(c->value(row, view.bytes));
      if (c->name == "NAME" && row.share) value = (last_share ? "\u2514\u2500" : "\u251c\u2500") + value;
      cells.push_back(value);
    }
    rows.push_back(cells);
  }
  std::vector<std::size_t> widths(columns.size(), 0);
  for (const Cells& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], display_width(row[i]));
  fit(widths, columns, view.width, view.headings);
  std::string out;
  for (const Cells& row : rows) out += render(row, widths);
  return out;
}

std::string format_pairs(const std::vector<Disk>& disks, const ViewOptions& view) {
  const auto columns = chosen(view);
  std::string out;
  for (const Row& row : rows_of(disks)) {
    std::string line;
    for (const Column* c : columns) {
      if (!line.empty()) line += ' ';
      line += pair_key(c->name) + "=\"" + blkid_escaped(c->value(row, view.bytes)) + "\"";
    }
    out += line + "\n";
  }
  return out;
}

std::string status_lines(const std::vector<Disk>& disks, const Context& context) {
  std::string text = disks.empty() ? std::string("no USB disks found") : std::to_string(disks.size()) +
                                                                            (disks.size() == 1 ? " record" : " records");
  text += context.root.empty() ? " on this system" : " under " + context.root;
  text += "\n";
  if (context.report) {
    switch (context.report->status) {
      case ReportOutcome::Status::written:
        text += "report written to " + context.report->path + "\n";
        break;
      case ReportOutcome::Status::none:
        text += "no report: no disk is mounted, locked or a camera, so " + context.report->path + " does not exist\n";
        break;
      case ReportOutcome::Status::failed:
        break;  // the error says it
    }
  }
  return text;
}

}  // namespace quarn::cli
