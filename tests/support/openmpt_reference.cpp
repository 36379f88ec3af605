#include "support/openmpt_reference.h"

#include <libopenmpt/libopenmpt.h>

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

}  // namespace modbake::fixture
