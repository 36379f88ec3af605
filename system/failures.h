// Why a run stops outside the module's contents (those are the reader's
// ReadError): one name for each, from the system call that meets it to the
// line the driver prints.
#pragma once

namespace modbake {

// The module file, before its contents are checked. OutputIsTheModule:
// standard output is the module file itself, which any write would spoil.
enum class InputFailure { CantOpen, CantRead, OutOfMemory, OutputIsTheModule };

// The song source, after.
enum class SongSourceFailure { FileNameTooShort, IsTheModule, CantCreate, CantWrite };

}  // namespace modbake
