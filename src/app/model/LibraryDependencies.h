#pragma once

#include "core/library/FileStore.h"
#include "core/records/MemoArtifact.h"

#include <QUrl>

#include <functional>
#include <optional>

namespace vz {

// What the library reads besides its store and clock. Either may stay empty: the library then
// uses the desktop's file manager and the store's own memo read.
struct LibraryDependencies {
    // Opens a folder in the desktop's file manager; used when no file manager answers on the
    // session bus.
    using FolderOpener = std::function<void(const QUrl&)>;
    // Reads one session's memo from the store; the library's memo warm-up calls it off the main
    // thread.
    using MemoLoader = std::function<FileStore::Result<std::optional<MemoArtifact>>(FileStore&, const Uuid&)>;

    FolderOpener folderOpener;
    MemoLoader memoLoader;
};

} // namespace vz
