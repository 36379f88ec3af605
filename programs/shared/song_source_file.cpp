/*
 * Writes the target in place or through a temporary file that then replaces it, as the resolved
 * target's kind decides. Callers run create, write through text, then commit; the writer exists
 * only once create has returned no failure. The destructor discards, closing an in-place
 * descriptor still held and opened here, and removing the temporary.
 */
#include "programs/shared/song_source_file.h"

namespace modbake {

SongSourceFile::~SongSourceFile() { discard(); }

std::optional<SongSourceFailure> SongSourceFile::create(const std::string& targetPath, const std::string& modulePath,
                                                        const std::optional<platform::FileIdentity>& module) {
    target_ = platform::resolveSongSourceTarget(targetPath);
    int descriptor = -1;
    switch (target_.kind) {
        case platform::SongSourceTarget::Kind::InPlace:
        case platform::SongSourceTarget::Kind::Inherited: {
            const platform::InPlaceOutput opened = platform::openInPlace(target_, module);
            if (opened.failure) return opened.failure;
            inPlace_ = opened.descriptor;
            ownsInPlace_ = opened.owned;
            descriptor = inPlace_;
            break;
        }
        case platform::SongSourceTarget::Kind::Refused:
        case platform::SongSourceTarget::Kind::NewFile:
        case platform::SongSourceTarget::Kind::ReplaceFile: {
            const std::optional<bool> isModule = platform::isTheModule(target_, modulePath, module);
            // Where it cannot be told, nothing is risked.
            if (!isModule) return SongSourceFailure::CantCreate;
            if (*isModule) return SongSourceFailure::IsTheModule;
            // Tested after the module check, so that a refused target that is the module is
            // reported as the module, not as one that can't be created.
            if (target_.kind == platform::SongSourceTarget::Kind::Refused) return SongSourceFailure::CantCreate;
            if (!temporary_.create(target_)) return SongSourceFailure::CantCreate;
            descriptor = temporary_.descriptor();
            break;
        }
    }
    writer_ = std::make_unique<DescriptorWriter>(descriptor);
    return std::nullopt;
}

std::optional<SongSourceFailure> SongSourceFile::commit() {
    // The result is kept rather than returned on, so that the output is closed even when the flush
    // fails.
    const bool written = writer_->flush();
    // Written in place, a device, a FIFO or an inherited descriptor is not
    // synced: it is not a file that a rename puts in place.
    const bool inPlace = inPlace_ >= 0;
    // An inherited descriptor is left open and counts as closed.
    const bool closed = inPlace ? !ownsInPlace_ || platform::closeOutput(inPlace_) : temporary_.close();
    // Cleared before discard can run, which would otherwise close the same descriptor a second
    // time.
    inPlace_ = -1;
    if (!written || !closed) {
        discard();
        return SongSourceFailure::CantWrite;
    }
    if (inPlace) return std::nullopt;
    const std::optional<SongSourceFailure> replaced = temporary_.replace(target_);
    if (replaced) discard();
    return replaced;
}

void SongSourceFile::discard() {
    if (inPlace_ >= 0 && ownsInPlace_) platform::closeOutput(inPlace_);
    inPlace_ = -1;
    temporary_.remove();
}

}  // namespace modbake
