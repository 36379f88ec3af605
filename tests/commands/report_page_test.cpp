// The page that the real modbake-report writes (or, with MODBAKE_REPORT_EXE,
// modbake-report.exe under MODBAKE_RUNNER), checked two ways:
// - its pictures against what a small module holds, written down here from
//   the module itself: every bar, mark, label, order box, speed row and size
//   bar;
// - in a real browser, Debian's chromium, headless: at 390 and 1400 pixels
//   wide the document never scrolls sideways, every bar and mark has a
//   tooltip, nothing reaches the console, the dark scheme is used when asked
//   for, and the page prints to PDF. Screenshots and the PDF are kept in the
//   build folder, report-pages/, for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/player_module_support.h"
#include "support/report_support.h"
#include "support/run_program.h"
#include "support/sample_modules.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Cell;
using fixture::RunResult;
using fixture::XmBuilder;

std::string reportProgram() {
    const char* exe = std::getenv("MODBAKE_REPORT_EXE");
    return exe != nullptr && *exe != '\0' ? exe : MODBAKE_REPORT_BINARY;
}

std::string reportCommand() {
    const char* runner = std::getenv("MODBAKE_RUNNER");
    return (runner != nullptr && *runner != '\0' ? std::string(runner) + " " : "") + reportProgram();
}

bool testingWindowsReport() { return reportProgram().ends_with(".exe"); }

// The page the program under test writes of a module, as it writes it. It
// must be the one made in memory: a Windows build writes the same page, its
// lines ended in CRLF as everything it writes on standard output.
std::string writtenPage(const Bytes& module, const std::string& name = "module.xm") {
    fixture::TempDir dir;
    fixture::writeFile(dir / name, module);
    const RunResult run = fixture::runProgram(
        {"env", "REPORT=" + reportCommand(), "timeout", "120", "sh", "-c", "$REPORT --html '" + name + "'"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::string page = run.out;
    if (testingWindowsReport()) {
        EXPECT_EQ(std::ranges::count(page, '\r'), std::ranges::count(page, '\n')) << "a line not ended in CRLF";
        std::erase(page, '\r');
    }
    EXPECT_EQ(page, fixture::reportInMemory(module, name).html) << "the page differs from the one made in memory";
    return run.out;
}

// The same with its lines ended in LF, to be read here.
std::string pageOf(const Bytes& module, const std::string& name = "module.xm") {
    std::string page = writtenPage(module, name);
    std::erase(page, '\r');
    return page;
}

// The text from `start` (which must be found, after `from`) to the first
// `end` after it, both excluded.
std::string between(const std::string& text, const std::string& start, const std::string& end, std::size_t from = 0) {
    const std::size_t begin = text.find(start, from);
    if (begin == std::string::npos) return {};
    const std::size_t stop = text.find(end, begin + start.size());
    return text.substr(begin + start.size(),
                       stop == std::string::npos ? std::string::npos : stop - begin - start.size());
}

// Every piece of `text` between `start` and the next `end`, in order.
std::vector<std::string> allBetween(const std::string& text, const std::string& start, const std::string& end) {
    std::vector<std::string> pieces;
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
        const std::size_t stop = text.find(end, at + start.size());
        if (stop == std::string::npos) break;
        pieces.push_back(text.substr(at + start.size(), stop - at - start.size()));
    }
    return pieces;
}

// One bar or mark of a roll: its group's class (a, b: the tone channels;
// d1 to d7: the drums; n, e: notes and effects that differ), its path and its
// tooltip.
struct Bar {
    std::string group;
    std::string path;
    std::string title;
};

void PrintTo(const Bar& bar, std::ostream* os) { *os << bar.group << " " << bar.path << " \"" << bar.title << "\""; }

// A bar as expected: its group and path exactly, and what its tooltip must
// say.
struct Expected {
    std::string group;
    std::string path;
    std::vector<std::string> says;
};

// The bars of the roll of pattern `id` ("00"), in the page's order.
std::vector<Bar> barsOf(const std::string& html, const std::string& id) {
    const std::size_t heading = html.find("<h3 id=p" + id + ">");
    if (heading == std::string::npos) return {};
    const std::string roll = between(html, "<svg class=r", "</svg>", heading);
    std::vector<Bar> bars;
    for (const std::string& group : allBetween(roll, "<g class=", "</g>")) {
        const std::string name = group.substr(0, group.find('>'));
        for (const std::string& path : allBetween(group, "<path d=", "</path>")) {
            bars.push_back({name, path.substr(0, path.find('>')), between(path, "<title>", "</title>")});
        }
    }
    return bars;
}

void expectBars(const std::string& html, const std::string& id, const std::vector<Expected>& expected) {
    SCOPED_TRACE("pattern " + id);
    const std::vector<Bar> bars = barsOf(html, id);
    ASSERT_EQ(bars.size(), expected.size()) << ::testing::PrintToString(bars);
    for (std::size_t k = 0; k < bars.size(); ++k) {
        EXPECT_EQ(bars[k].group + " " + bars[k].path, expected[k].group + " " + expected[k].path);
        for (const std::string& part : expected[k].says)
            EXPECT_NE(bars[k].title.find(part), std::string::npos) << "\"" << part << "\" in " << bars[k].title;
    }
}

// A table's rows as the page writes them: each row's class, then its cells
// as they stand in the markup.
std::vector<std::vector<std::string>> tableRows(const std::string& html, const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    const std::string body = between(html, "<table class=" + table + ">", "</table>");
    for (const std::string& row : allBetween(body + "<tr", "<tr", "<tr")) {
        std::vector<std::string> cells = {row.substr(0, row.find('>'))};
        const std::string inside = row.substr(row.find('>') + 1);
        for (std::size_t at = inside.find('<'); at != std::string::npos;) {
            const std::size_t open = inside.find('>', at);
            const std::string tag = inside.substr(at, open - at + 1);
            std::size_t next = inside.find("<t", open);
            if (tag != "<td>" && tag != "<th>") break;
            std::string cell = inside.substr(open + 1, next == std::string::npos ? std::string::npos : next - open - 1);
            while (!cell.empty() && cell.back() == '\n') cell.pop_back();
            cells.push_back(cell);
            at = next;
        }
        rows.push_back(cells);
    }
    return rows;
}

// The module every picture is checked against. Four channels, orders 00 01
// 00, the restart at position 01. Pattern 00, 16 rows: channel 1 B-1 in row 0,
// key off in row 2, B-1 in row 4, key off in row 6; channel 2 A-5 in row 8;
// channel 3 the seven drum keys C-4 D-4 E-4 F-4 G-4 A-4 B-4 of instrument 2 in
// rows 0 to 6; channel 4 speed 3 in row 4, a volume entry in row 9 and a
// vibrato 447 in row 0C. Pattern 01, 8 rows: channel 1 C-4 in row 0;
// channel 4 a note of instrument 3 in row 3. Pattern 02, stored and never
// played.
XmBuilder pictureModule() {
    XmBuilder xm;
    xm.channels = 4;
    xm.orders = {0, 1, 0};
    xm.restart = 1;
    xm.defaultTempo = 6;
    fixture::PatternSpec first = fixture::rowsOf(16);
    first.set(0, 0, fixture::tone(24)).set(2, 0, fixture::keyOff()).set(4, 0, fixture::tone(24));
    first.set(6, 0, fixture::keyOff()).set(8, 1, fixture::tone(70));
    const std::uint8_t drumKeys[] = {49, 51, 53, 54, 56, 58, 60};
    for (int row = 0; row < 7; ++row) first.set(row, 2, fixture::tone(drumKeys[row], 2));
    first.set(4, 3, fixture::speed(3)).set(9, 3, Cell{0, 0, 0x40, 0, 0}).set(12, 3, Cell{0, 0, 0, 4, 0x47});
    fixture::PatternSpec second = fixture::rowsOf(8);
    second.set(0, 0, fixture::tone(49)).set(3, 3, fixture::tone(45, 3));
    fixture::PatternSpec unplayed = fixture::rowsOf(4);
    unplayed.set(0, 0, fixture::tone(30));
    xm.patterns = {first, second, unplayed};
    return xm;
}

// The roll's lanes, from the top: A-5 (0) down to B-1 (46), a gap, drum d at
// 48 + 3d, a gap, then the notes that differ (72) and the effects (75).
TEST(PagePictures, BarsAndMarksAreWhatTheModuleHolds) {
    const std::string html = pageOf(pictureModule().build());
    const std::string fixVolume = "Fix: Clear the volume column";
    expectBars(html, "00",
               {
                   {"a", "M0,46h2", {"rows 00\u201301, channel 1: B-1"}},
                   {"a", "M4,46h2", {"rows 04\u201305, channel 1: B-1"}},
                   {"b", "M8,0h8", {"rows 08\u20130F, channel 2: A-5"}},
                   {"d1", "M0,51h.8", {"row 00, channel 3: drum 1 (C-4)"}},
                   {"d2", "M1,54h.8", {"row 01, channel 3: drum 2 (D-4)"}},
                   {"d3", "M2,57h.8", {"row 02, channel 3: drum 3 (E-4)"}},
                   {"d4", "M3,60h.8", {"row 03, channel 3: drum 4 (F-4)"}},
                   {"d5", "M4,63h.8", {"row 04, channel 3: drum 5 (G-4)"}},
                   {"d6", "M5,66h.8", {"row 05, channel 3: drum 6 (A-4)"}},
                   {"d7", "M6,69h.8", {"row 06, channel 3: drum 7 (B-4)"}},
                   // The speed change in row 4, then the volume entry in row 9
                   // and the vibrato in row 0C, near enough to share a tooltip.
                   {"e", "M4,75h1", {"row 04\n1 speed change", "channel 4, F03", "Speed 3", "\nFix: "}},
                   {"e",
                    "M9,75h1M12,75h1",
                    {"rows 09\u20130C\n1 volume column entry", "row 09 channel 4", fixVolume, "row 0C channel 4, 447",
                     "vibrato", "\nFix: Remove the effect"}},
               });
    // Pattern 01 cuts pattern 00's A-5 on channel 2 at its row 0, both after
    // position 00 and at the restart.
    expectBars(html, "01",
               {
                   {"a", "M0,21h8", {"rows 00\u201307, channel 1: C-4"}},
                   {"n",
                    "M0,72h1M3,72h1",
                    {"rows 00\u201303\n", "instrument 3", "row 03 channel 4, G#3", "tone cut", "row 00 channel 2, A-5",
                     "\nFix: Strike the note again"}},
               });
    // Drawn once, though played twice; the unplayed one only named.
    EXPECT_EQ(allBetween(html, "<svg class=r", ">").size(), 2U);
    EXPECT_EQ(html.find("<h3 id=p02>"), std::string::npos);
    EXPECT_NE(html.find("Stored but never in the order list, not drawn: 02."), std::string::npos);
    // Each roll as wide as its rows, six pixels a row, and its ruler with it.
    EXPECT_NE(html.find("<svg class=u width=96><use href=#u /></svg><svg class=r width=96 "), std::string::npos);
    EXPECT_NE(html.find("<svg class=u width=48><use href=#u /></svg><svg class=r width=48 "), std::string::npos);
}

TEST(PagePictures, LegendAndRowNumbersStandWhereTheLanesAre) {
    const std::string html = pageOf(pictureModule().build());
    const std::string legend = between(html, "<symbol id=\"k\"", "</symbol>");
    // Each label on its lane's baseline, a lane below the lane's top.
    for (const char* label :
         {"y=\"2\">A-5<", "y=\"10\">C-5<", "y=\"22\">C-4<", "y=\"34\">C-3<", "y=\"46\">C-2<", "y=\"52\">drum 1 C-4<",
          "y=\"55\">drum 2 D-4<", "y=\"58\">drum 3 E-4<", "y=\"61\">drum 4 F-4<", "y=\"64\">drum 5 G-4<",
          "y=\"67\">drum 6 A-4<", "y=\"70\">drum 7 B-4<", "y=\"73\" font-size=\"2.6\">notes differ<",
          "y=\"76\" font-size=\"2.6\">effects differ<"})
        EXPECT_NE(legend.find(label), std::string::npos) << label;
    const std::string ruler = between(html, "<symbol id=\"u\"", "</symbol>");
    const std::vector<std::string> labels = allBetween(ruler, "<text ", "</text>");
    ASSERT_EQ(labels.size(), 64U);  // rows 00 to fc, every fourth
    EXPECT_EQ(labels[0], "x=\"0\" y=\"9\" class=\"b\">00");
    EXPECT_EQ(labels[1], "x=\"24\" y=\"9\">04");
    EXPECT_EQ(labels[4], "x=\"96\" y=\"9\" class=\"b\">10");
    EXPECT_EQ(labels[63], "x=\"1512\" y=\"9\">FC");
}

TEST(PagePictures, OrderStripSpeedAndSizeAreTheModules) {
    const std::string html = pageOf(pictureModule().build());
    // Position above pattern; the restart position marked.
    EXPECT_EQ(between(html, "<div class=\"strip\">", "</div>"),
              "<a href=#p00><i>00</i>00</a><a href=#p01 class=\"l\"><i>01</i>01</a><a href=#p00><i>02</i>00</a>");
    EXPECT_NE(html.find("<tr><th>Restart position<td>01 (pattern 01)"), std::string::npos);

    // The tracker starts at the header's speed 6; pattern 00 sets 3 in row 4,
    // which the player gives the whole pattern and which then carries on.
    const auto speeds = tableRows(html, "t");
    ASSERT_EQ(speeds.size(), 4U);
    EXPECT_EQ(speeds[0], (std::vector<std::string>{"", "position", "pattern", "Speed", "BPM", "player's Speed",
                                                   "later in the pattern", "why"}));
    EXPECT_EQ(std::vector<std::string>(speeds[1].begin(), speeds[1].begin() + 7),
              (std::vector<std::string>{" class=d", "00", "00", "6", "125", "3", "row 04: 3"}));
    EXPECT_NE(speeds[1][7], "");
    EXPECT_EQ(speeds[2], (std::vector<std::string>{"", "01", "01", "3", "125", "3", "", ""}));
    EXPECT_EQ(speeds[3], (std::vector<std::string>{"", "02", "00", "3", "125", "3", "", ""}));

    // Order list: 3 positions, 2 bytes each and 4; patterns: 2 bytes and 2 a
    // row. The bars are in proportion to the largest, pattern 00's 34 bytes,
    // as 100 pixels.
    const auto sizes = tableRows(html, "z");
    ASSERT_EQ(sizes.size(), 6U);
    const auto cells = [](const std::vector<std::string>& row) {
        return std::vector<std::string>(row.begin() + 1, row.begin() + 5);
    };
    EXPECT_EQ(cells(sizes[1]), (std::vector<std::string>{"order list", "3", "10", "<i class=b style=width:29px></i>"}));
    EXPECT_EQ(cells(sizes[2]), (std::vector<std::string>{"<a href=#p00>pattern 00</a>", "16", "34",
                                                         "<i class=b style=width:100px></i>"}));
    EXPECT_EQ(cells(sizes[3]),
              (std::vector<std::string>{"<a href=#p01>pattern 01</a>", "8", "18", "<i class=b style=width:52px></i>"}));
    EXPECT_EQ(cells(sizes[4]),
              (std::vector<std::string>{"never played", "4", "10", "<i class=x style=width:29px></i>"}));
    EXPECT_EQ(sizes[5][3], "72");
}

// A pattern the player plays like one drawn before, and one that plays
// nothing, get a line each; the first links to the drawing.
TEST(PagePictures, RepeatsAndSilentPatternsAreALine) {
    XmBuilder xm;
    xm.orders = {0, 1, 2, 1};
    fixture::PatternSpec tune = fixture::rowsOf(8);
    tune.set(0, 0, fixture::tone(40));
    xm.patterns = {tune, tune, fixture::rowsOf(8)};
    const std::string html = pageOf(xm.build());
    EXPECT_EQ(allBetween(html, "<svg class=r", ">").size(), 1U);
    EXPECT_NE(html.find("<h3 id=p01>Pattern 01</h3><p>8 rows, Speed 6, 18 bytes. The player plays it as "
                        "<a href=#p00>pattern 00</a>, drawn above."),
              std::string::npos);
    EXPECT_NE(html.find("<h3 id=p02>Pattern 02</h3><p>8 rows, Speed 6, 18 bytes. The player plays nothing here."),
              std::string::npos);
}

// Names from the module are shown escaped, in the title and the heading
// alike, and so is the file's name.
TEST(PagePictures, NamesAreEscaped) {
    XmBuilder xm;
    xm.patterns = {fixture::rowsOf(2)};
    Bytes module = xm.build();
    const std::string name = "<b>&\"x\"\x1b[31m";
    std::ranges::copy(name, module.begin() + 17);  // the module name's field
    const std::string html = pageOf(module, "a&b.xm");
    const std::string shown = "a&amp;b.xm, module \u201c&lt;b&gt;&amp;&quot;x&quot;?[31m\u201d";
    EXPECT_EQ(between(html, "<title>", "</title>"), "modbake-report: " + shown);
    EXPECT_EQ(between(html, "<h1>", "</h1>"), "modbake-report: " + shown);
    EXPECT_EQ(html.find("<b>&"), std::string::npos);
}

// The page is at most ten times the song source, or 64 KB.
std::size_t pageLimit(const Bytes& module) {
    constexpr std::size_t kTimesTheSongSource = 10;
    constexpr std::size_t kSmallestLimit = 64 * 1024;
    return std::max(kSmallestLimit, kTimesTheSongSource * fixture::reportInMemory(module).songSource.size());
}

constexpr std::string_view kPlayerVersionData = "href=\"data:application/octet-stream;base64,";

// The link's data, the player's version in base64; empty when the page has none.
std::string playerVersionData(const std::string& html) { return between(html, std::string(kPlayerVersionData), "\""); }

// 65535 stored patterns of one row, the order list playing one of them: the
// page names the others in one range rather than drawing each, and carries
// the player's version within its size limit.
TEST(PageSize, ManyUnplayedPatternsTakeOneLine) {
    XmBuilder xm;
    xm.orders = {0};
    xm.patterns.assign(65535, fixture::rowsOf(1));
    xm.patterns[0].set(0, 0, fixture::tone(40));
    const Bytes module = xm.build();
    const std::string html = pageOf(module);
    const std::string data = playerVersionData(html);
    EXPECT_FALSE(data.empty()) << "the page carries the player's version";
    EXPECT_LE(html.size(), pageLimit(module));
    EXPECT_LT(html.size() - data.size(), 20U * 1024) << "a page of a few kilobytes besides the player's version";
    EXPECT_NE(html.find("Stored but never in the order list, not drawn: 01\u2013FFFE. Patterns 100 and up can never "
                        "be played: an order entry is one byte."),
              std::string::npos);
    EXPECT_NE(html.find("<td>never played<td>65534<td>262136"), std::string::npos);
}

Bytes fromBase64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes bytes;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        if (c == '=') break;
        const std::size_t value = digits.find(c);
        if (value == std::string::npos) return {};
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }
    return bytes;
}

// The page's link saves the player's version, the module --xm writes, under
// the module's name; from standard input, as player.xm.
TEST(PagePlayerVersion, LinkSavesWhatXmWrites) {
    for (const fixture::WholeSong& song : fixture::wholeSongs()) {
        SCOPED_TRACE(song.name);
        const Bytes module = song.xm.build();
        const std::string html = pageOf(module, song.name + ".xm");
        EXPECT_EQ(fromBase64(playerVersionData(html)), fixture::playerModuleInMemory(module));
        EXPECT_NE(html.find("<a download=\"" + song.name + "-player.xm\" href=\"data:"), std::string::npos);
        const std::string piped = fixture::reportInMemory(module, "standard input").html;
        EXPECT_NE(piped.find("<a download=\"player.xm\" href=\"data:"), std::string::npos);
    }
}

// Modules at the page's limits, each as small as it can be for what it has
// the most of: order positions whose speed differs from the player's, one-row
// patterns that each differ in many ways, long patterns dense with tones,
// drums and differences on many channels.
std::vector<std::pair<std::string, XmBuilder>> extremeModules() {
    std::vector<std::pair<std::string, XmBuilder>> modules;
    XmBuilder positions;  // 65535 positions, each where a tracker's speed is not the player's
    positions.orders.clear();
    for (int position = 0; position < 65535; ++position) positions.orders.push_back(position % 2);
    positions.patterns = {fixture::rowsOf(2), fixture::rowsOf(2)};
    positions.patterns[0].set(1, 0, fixture::speed(3));
    positions.patterns[1].set(1, 0, fixture::speed(9));
    modules.emplace_back("differing_positions", positions);

    XmBuilder tiny;  // 256 one-row patterns, each its own, differing in every way a row can
    tiny.channels = 8;
    for (int pattern = 0; pattern < 256; ++pattern) {
        fixture::PatternSpec row = fixture::rowsOf(1);
        row.set(0, 0, fixture::tone(static_cast<std::uint8_t>(24 + pattern % 47)))
            .set(0, 1, Cell{static_cast<std::uint8_t>(80 + pattern % 16), 1, 0x40, 3, 0x20})
            .set(0, 2, fixture::tone(50, 2))
            .set(0, 3, Cell{static_cast<std::uint8_t>(49 + pattern / 47), 2, 0, 0xE, 0x62})
            .set(0, 4, Cell{40, 1, 0x10, 15, 0x80})
            .set(0, 5, Cell{40, 5, 0, 0xB, 0})
            .set(0, 6, Cell{97, 0, 0, 15, 0})
            .set(0, 7, Cell{30, 0, 0, 0xD, 0});
        tiny.patterns.push_back(row);
        tiny.orders.push_back(static_cast<std::uint8_t>(pattern));
    }
    modules.emplace_back("tiny_differing_patterns", tiny);

    XmBuilder dense;  // 64 patterns of 256 rows, a new tone, a drum and differences in every row
    dense.channels = 6;
    for (int pattern = 0; pattern < 64; ++pattern) {
        fixture::PatternSpec rows = fixture::rowsOf(256);
        for (int row = 0; row < 256; ++row) {
            rows.set(row, 0, fixture::tone(static_cast<std::uint8_t>(24 + (row + pattern) % 47)))
                .set(row, 1, fixture::tone(static_cast<std::uint8_t>(70 - (row * 3 + pattern) % 47)))
                .set(row, 2, fixture::tone(static_cast<std::uint8_t>(49 + row % 12), 2))
                .set(row, 3, Cell{40, 1, 0x40, 4, 0x11})
                .set(row, 4, Cell{static_cast<std::uint8_t>(1 + row % 90), 7, 0x20, 0, 0x37})
                .set(row, 5,
                     Cell{0, 0, 0, static_cast<std::uint8_t>(row % 2 ? 15 : 1),
                          static_cast<std::uint8_t>(row % 2 ? 2 + row % 5 : 3)});
        }
        dense.patterns.push_back(rows);
        dense.orders.push_back(static_cast<std::uint8_t>(pattern));
    }
    modules.emplace_back("dense", dense);
    return modules;
}

TEST(PageSize, StaysWithinItsLimitAtTheExtremes) {
    for (const auto& [name, xm] : extremeModules()) {
        const Bytes module = xm.build();
        const std::string html = pageOf(module, name + ".xm");
        EXPECT_LE(html.size(), pageLimit(module)) << name;
        EXPECT_TRUE(html.ends_with("</body></html>\n")) << name;
    }
}

// Where the link would pass the page's limit, the page says so instead.
TEST(PagePlayerVersion, TooLargeALinkIsNamed) {
    for (const auto& [name, xm] : extremeModules()) {
        const Bytes module = xm.build();
        const std::string html = pageOf(module, name + ".xm");
        const bool carried = !playerVersionData(html).empty();
        const bool named =
            html.find("The player's version is too large to carry here: run modbake-report --xm") != std::string::npos;
        EXPECT_NE(carried, named) << name;
    }
}

// Flags that keep a headless chromium from reaching for a network it does
// not have, which would hang it, and from keeping state between runs.
std::vector<std::string> chromiumCommand(const fs::path& profile) {
    std::vector<std::string> command = {"timeout",
                                        "90",
                                        "chromium",
                                        "--headless",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--user-data-dir=" + profile.string()};
    // Its sandbox refuses to run as root.
    if (geteuid() == 0) command.emplace_back("--no-sandbox");
    return command;
}

// Why no chromium can be used here; empty when one can.
std::string whyNoChromium() {
    static const std::string why = [] {
        if (!fixture::onPath("chromium")) return std::string("no chromium on PATH (apt-get install chromium)");
        fixture::TempDir dir;
        fixture::writeFile(dir / "probe.html", std::string("<!DOCTYPE html><p id=x>ok</p>"));
        std::vector<std::string> command = chromiumCommand(dir / "profile");
        command.insert(command.end(), {"--dump-dom", "file://" + (dir / "probe.html").string()});
        const RunResult run = fixture::runProgram(command, dir.path());
        if (run.status != 0 || run.out.find("<p id=\"x\">ok</p>") == std::string::npos)
            return "chromium does not run headless here (a snap's stub cannot run in a container): " +
                   run.err.substr(0, 200);
        return std::string();
    }();
    return why;
}

class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = whyNoChromium();
        if (why.empty()) return;
        // CI installs Debian's chromium: there the test must run.
        if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true")
            FAIL() << "CI must run the page in a browser, but " << why;
        GTEST_SKIP() << "page test skipped: " << why;
    }
};

// Measured by the browser in a copy of the page, which a test-side frame of
// the width under test holds, and sent to the frame's page: whether the
// document is wider than its window, the bars and marks with and without a
// tooltip, whether every roll has a size, the colour each kind of bar is
// drawn in, whether printing keeps each roll with its heading, the dark
// scheme and the page's background.
constexpr const char* kMeasuringScript = R"(<script>
addEventListener('load', () => {
  const root = document.documentElement;
  const bars = [...document.querySelectorAll('svg.r path')];
  const untitled = bars.filter((p) => !p.querySelector(':scope > title') || p.textContent === '').length;
  const laidOut = [...document.querySelectorAll('svg.r')].every((s) => s.getBoundingClientRect().height > 0);
  const colours = {};
  for (const p of bars) colours[p.parentNode.getAttribute('class')] = getComputedStyle(p).stroke;
  const kinds = Object.keys(colours).sort().map((k) => k + '=' + colours[k]).join(';');
  const kept = [...document.querySelectorAll('svg.r')].every((s) => {
    const box = s.closest('.q');
    return box !== null && getComputedStyle(box).breakInside === 'avoid' && box.querySelector('h3') !== null;
  });
  parent.postMessage('wide=' + (root.scrollWidth > root.clientWidth) + ' width=' + window.innerWidth +
    ' bars=' + bars.length + ' untitled=' + untitled + ' laid-out=' + laidOut + ' kept-in-print=' + kept +
    ' dark=' + matchMedia('(prefers-color-scheme: dark)').matches +
    ' background=' + getComputedStyle(document.body).backgroundColor.replaceAll(' ', '') +
    ' colours=' + kinds.replaceAll(' ', ''), '*');
});
</script>)";

struct Measured {
    bool wide = true;
    std::string width;
    std::size_t bars = 0;
    std::size_t untitled = 0;
    bool laidOut = false;
    bool keptInPrint = false;  // every roll in one unbroken box with its heading
    bool dark = false;
    std::string background;
    std::string colours;  // "a=rgb(23,100,192);b=..."
};

std::string field(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(name + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + name.size() + 1;
    return line.substr(start, line.find_first_of(" \"", start) - start);
}

Measured measure(const fs::path& dir, const std::string& html, int width, bool dark) {
    std::string probe = html;
    probe.insert(probe.rfind("</body>"), kMeasuringScript);
    fixture::writeFile(dir / "probe.html", probe);
    fixture::writeFile(
        dir / "frame.html",
        "<!DOCTYPE html><html><body style=\"margin:0\"><iframe src=\"probe.html\" style=\"border:0;width:" +
            std::to_string(width) +
            "px;height:900px\"></iframe><script>addEventListener('message', (e) => "
            "document.body.setAttribute('data-measured', e.data));</script></body></html>");
    std::vector<std::string> dump = chromiumCommand(dir / "profile");
    if (dark) dump.emplace_back("--force-dark-mode");
    dump.insert(dump.end(), {"--enable-logging=stderr", "--v=0", "--window-size=1500,1000",
                             "--virtual-time-budget=20000", "--dump-dom", "file://" + (dir / "frame.html").string()});
    const RunResult run = fixture::runProgram(dump, dir);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 500);
    // Chromium logs each console message as a line with ":CONSOLE:line]" (or,
    // in older versions, ":CONSOLE(line)]").
    const std::size_t message = run.err.find(":CONSOLE");
    EXPECT_EQ(message, std::string::npos) << run.err.substr(message, run.err.find('\n', message) - message);
    const std::string line = between(run.out, "data-measured=\"", "\"");
    EXPECT_FALSE(line.empty()) << "the frame got no measure: " << run.out.substr(0, 300);
    Measured measured;
    measured.wide = field(line, "wide") != "false";
    measured.width = field(line, "width");
    measured.bars = std::stoul("0" + field(line, "bars"));
    measured.untitled = std::stoul("0" + field(line, "untitled"));
    measured.laidOut = field(line, "laid-out") == "true";
    measured.keptInPrint = field(line, "kept-in-print") == "true";
    measured.dark = field(line, "dark") == "true";
    measured.background = field(line, "background");
    measured.colours = field(line, "colours");
    return measured;
}

// Loads the page in the browser at both widths, dark at 390 pixels, light at
// 1400; with `keep`, keeps a screenshot of each scheme and prints it. Returns
// what it measured at 1400 pixels.
Measured checkInBrowser(const std::string& page, const std::string& html, bool keep = true) {
    SCOPED_TRACE(page);
    // The Windows build's pages kept beside the Linux build's.
    const std::string name = (testingWindowsReport() ? "windows-" : "") + page;
    fixture::TempDir dir;
    fixture::writeFile(dir / "page.html", html);
    const fs::path kept = fs::path(MODBAKE_BUILD_DIR) / "report-pages";
    fs::create_directories(kept);

    const Measured narrow = measure(dir.path(), html, 390, true);
    EXPECT_EQ(narrow.width, "390");
    EXPECT_FALSE(narrow.wide) << "the document scrolls sideways at 390 pixels";
    EXPECT_TRUE(narrow.dark);
    EXPECT_EQ(narrow.background, "rgb(21,23,28)") << "the dark scheme's background";
    const Measured wide = measure(dir.path(), html, 1400, false);
    EXPECT_EQ(wide.width, "1400");
    EXPECT_FALSE(wide.wide) << "the document scrolls sideways at 1400 pixels";
    EXPECT_FALSE(wide.dark);
    EXPECT_EQ(wide.background, "rgb(255,255,255)");
    for (const Measured* at : {&narrow, &wide}) {
        EXPECT_EQ(at->untitled, 0U) << "bars and marks without a tooltip";
        EXPECT_TRUE(at->laidOut);
        EXPECT_TRUE(at->keptInPrint) << "a roll that printing may part from its heading";
        EXPECT_EQ(at->bars, wide.bars);
    }

    if (!keep) return wide;

    // The page itself: a screenshot of each scheme and a print.
    for (const bool dark : {false, true}) {
        std::vector<std::string> load = chromiumCommand(dir / "profile");
        if (dark) load.emplace_back("--force-dark-mode");
        const fs::path shot = kept / (name + (dark ? "-dark.png" : ".png"));
        fs::remove(shot);
        load.insert(load.end(), {"--hide-scrollbars", "--window-size=1000,2600", "--screenshot=" + shot.string(),
                                 "file://" + (dir / "page.html").string()});
        const RunResult loaded = fixture::runProgram(load, dir.path());
        EXPECT_EQ(loaded.status, 0) << loaded.err.substr(0, 500);
        EXPECT_TRUE(fs::exists(shot));
    }
    const fs::path pdf = kept / (name + ".pdf");
    fs::remove(pdf);
    std::vector<std::string> print = chromiumCommand(dir / "profile");
    print.insert(print.end(), {"--no-pdf-header-footer", "--print-to-pdf=" + pdf.string(),
                               "file://" + (dir / "page.html").string()});
    const RunResult printed = fixture::runProgram(print, dir.path());
    EXPECT_EQ(printed.status, 0) << printed.err.substr(0, 500);
    EXPECT_TRUE(fs::exists(pdf) && fixture::readFile(pdf).starts_with("%PDF-")) << "no PDF printed";
    return wide;
}

// Each kind of bar in its own colour, as the page's legend says.
TEST_F(Browser, PicturesAreDrawnInTheirColours) {
    const Measured measured = checkInBrowser("pictures", writtenPage(pictureModule().build()));
    EXPECT_EQ(measured.bars, 14U);
    EXPECT_EQ(measured.colours,
              "a=rgb(23,100,192);b=rgb(208,138,0);d1=rgb(34,34,34);d2=rgb(85,85,85);d3=rgb(34,170,136);"
              "d4=rgb(17,153,102);d5=rgb(170,85,34);d6=rgb(204,119,51);d7=rgb(153,34,136);e=rgb(160,64,192);"
              "n=rgb(208,16,16)");
}

TEST_F(Browser, EachWholeSong) {
    for (const fixture::WholeSong& song : fixture::wholeSongs())
        checkInBrowser(song.name, writtenPage(song.xm.build(), song.name + ".xm"), false);
}

TEST_F(Browser, TheExample) {
    checkInBrowser("example", writtenPage(fixture::readBytes(fs::path(MODBAKE_SOURCE_DIR) / "examples" / "example.xm"),
                                          "example.xm"));
}

TEST_F(Browser, CorpusLargestModule) {
    const auto modules = fixture::corpusModules();
    ASSERT_FALSE(modules.empty()) << "run the corpus fixture first";
    // The largest, for the most patterns and rows.
    const auto largest = std::ranges::max_element(
        modules, [](const fs::path& a, const fs::path& b) { return fs::file_size(a) < fs::file_size(b); });
    checkInBrowser("corpus_" + largest->stem().string(), writtenPage(fixture::readBytes(*largest), "tune.xm"));
}

}  // namespace
}  // namespace modbake
