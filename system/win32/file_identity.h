// A file's identity on Windows, from an open handle. Private to the files of
// system/win32/.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "system/module_input.h"

namespace modbake::platform {

// The volume and 128-bit file ID (which ReFS needs) where the file system
// gives them, else the volume serial number and 64-bit file index. None for
// what is not a file on a disk, or where a share gives no identity.
inline std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
    if (GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
        // The 16 bytes of the ID, least significant first, as two halves.
        constexpr int kHalf = sizeof id.FileId.Identifier / 2;
        constexpr int kBitsPerByte = 8;
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        for (int k = 0; k < kHalf; ++k) {
            low |= static_cast<std::uint64_t>(id.FileId.Identifier[k]) << (kBitsPerByte * k);
            high |= static_cast<std::uint64_t>(id.FileId.Identifier[kHalf + k]) << (kBitsPerByte * k);
        }
        if (high != 0 || low != 0) return FileIdentity{id.VolumeSerialNumber, high, low};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information) == 0) return std::nullopt;
    constexpr int kHighShift = 32;
    const std::uint64_t index =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << kHighShift) | information.nFileIndexLow;
    if (index == 0) return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber, 0, index};
}

// The number of names the file has; 0 where the system does not say.
inline std::uint32_t linkCountOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(handle, &information) != 0 ? information.nNumberOfLinks : 0;
}

}  // namespace modbake::platform
