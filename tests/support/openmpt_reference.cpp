/*
 * Hands module bytes to libopenmpt and brings back either its metadata or the rows it plays. Both
 * functions open their own handle with logging silenced, give a result still marked as not loaded
 * when that fails, and destroy the handle when done. The walk renders audio only to move the
 * player on, and looks at the position before each read.
 */
#include "support/openmpt_reference.h"

#include <libopenmpt/libopenmpt.h>

#include <array>
#include <set>

namespace modbake::fixture {
namespace {

// A string libopenmpt hands out, which it alone may free.
std::string takeString(const char* text) {
    std::string copy = text != nullptr ? text : "";
    openmpt_free_string(text);
    return copy;
}

}  // namespace

OpenmptModule loadWithLibopenmpt(const std::vector<std::uint8_t>& module) {
    OpenmptModule result;
    int error = OPENMPT_ERROR_OK;
    const char* errorMessage = nullptr;
    openmpt_module* loaded =
        openmpt_module_create_from_memory2(module.data(), module.size(), openmpt_log_func_silent, nullptr,
                                           openmpt_error_func_store, nullptr, &error, &errorMessage, nullptr);
    result.error = takeString(errorMessage);
    if (loaded == nullptr) {
        // A null or empty message has become an empty string by now, so the text for the error
        // code stands in.
        if (result.error.empty()) result.error = takeString(openmpt_error_string(error));
        return result;
    }
    result.loaded = true;
    result.type = takeString(openmpt_module_get_metadata(loaded, "type"));
    result.tracker = takeString(openmpt_module_get_metadata(loaded, "tracker"));
    result.title = takeString(openmpt_module_get_metadata(loaded, "title"));
    result.durationSeconds = openmpt_module_get_duration_seconds(loaded);
    openmpt_module_destroy(loaded);
    return result;
}

OpenmptWalk walkWithLibopenmpt(const std::vector<std::uint8_t>& module) {
    // The lowest rate libopenmpt renders at, and a few samples a read: a row
    // lasts at least one tick, 2.5 / 255 seconds, some 78 samples.
    constexpr std::int32_t kRate = 8000;
    // At 8000 samples a second this is 2 ms; 78 samples hold four whole reads, so a row cannot
    // pass between two looks at the position.
    constexpr std::size_t kFramesARead = 16;
    // Bounds a song that repeats inside one position for ever, where the test for a return from
    // another position never holds.
    constexpr std::uint64_t kMostRows = 1u << 20;
    OpenmptWalk walk;
    openmpt_module* loaded =
        openmpt_module_create_from_memory2(module.data(), module.size(), openmpt_log_func_silent, nullptr,
                                           openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
    if (loaded == nullptr) return walk;
    walk.loaded = true;
    std::array<std::int16_t, kFramesARead> samples{};
    std::set<std::pair<std::uint32_t, std::uint32_t>> played;
    std::pair<std::int32_t, std::int32_t> last{-1, -1};
    while (walk.rows < kMostRows) {
        const std::pair<std::int32_t, std::int32_t> now{openmpt_module_get_current_order(loaded),
                                                        openmpt_module_get_current_row(loaded)};
        if (now != last) {
            const std::pair<std::uint32_t, std::uint32_t> at{static_cast<std::uint32_t>(now.first),
                                                             static_cast<std::uint32_t>(now.second)};
            // Jumping back from (3, 63) to a played (1, 0) ends the walk, while a loop from (3,
            // 15) to (3, 8) counts rows 8 to 15 again.
            if (now.first != last.first && played.count(at) != 0) break;
            played.insert(at);
            walk.visited.push_back(at);
            ++walk.rows;
            last = now;
        }
        if (openmpt_module_read_mono(loaded, kRate, kFramesARead, samples.data()) == 0) break;
    }
    openmpt_module_destroy(loaded);
    return walk;
}

}  // namespace modbake::fixture
