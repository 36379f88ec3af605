// The report's scan and the conversion ask the same player rules: on every
// input the fuzzer starts from or has found, the notes the report counts as
// out of range are the notes modbake warns of, place for place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "report/scan.h"
#include "song/convert.h"
#include "support/run_program.h"
#include "support/sample_modules.h"

namespace modbake {
namespace {

using report::Difference;
using report::Place;

// The fuzz target's inputs: its seeds and the regressions it found.
std::vector<std::pair<std::string, fixture::Bytes>> fuzzInputs() {
    std::vector<std::pair<std::string, fixture::Bytes>> inputs = fixture::fuzzSeeds();
    const std::filesystem::path regressions = std::filesystem::path(MODBAKE_SOURCE_DIR) / "tests/fuzz/regressions";
    for (const auto& entry : std::filesystem::directory_iterator(regressions))
        if (entry.path().extension() == ".xm")
            inputs.emplace_back(entry.path().filename().string(), fixture::readBytes(entry.path()));
    return inputs;
}

TEST(ReportAgreement, OutOfRangeNotesAreModbakesNoteWarnings) {
    std::size_t withNotesOutOfRange = 0;
    for (const auto& [name, bytes] : fuzzInputs()) {
        report::EntryScan scan;
        const SongResult result = convertModule(ByteView(bytes.data(), bytes.size()), &scan);
        if (result.error) continue;  // neither program names a note then
        std::vector<Place> warned;
        for (const Warning& warning : result.song.warnings)
            if (warning.kind == WarningKind::NoteOutOfRange)
                warned.push_back({warning.pattern, warning.row, warning.channel});
        const report::DifferenceTally& tally =
            scan.scan().differences[static_cast<std::size_t>(Difference::NoteOutOfRange)];
        EXPECT_EQ(tally.count, warned.size()) << name;
        warned.resize(std::min(warned.size(), tally.first.size()));
        EXPECT_EQ(tally.first, warned) << name;
        if (!warned.empty()) ++withNotesOutOfRange;
    }
    // Some of the inputs have such notes, or the agreement would say nothing.
    EXPECT_GT(withNotesOutOfRange, 0u);
}

}  // namespace
}  // namespace modbake
