#pragma once

#include "core/library/FileStore.h"
#include "core/memo/codex/CodexMemoService.h"
#include "core/memo/opencode/OpenCodeMemoService.h"
#include "core/process/SystemProcessRunner.h"
#include "support/TempDir.h"

#include <QSettings>

#include <memory>
#include <string>

namespace vz::test {

// What an area of the model built alone is handed besides its host: a private folder with a
// settings file and a library, and the memo services over that library, which the area's tests
// never run.
struct AreaServices {
    explicit AreaServices(const std::string& folderPrefix) : dir(folderPrefix) {
        store = *FileStore::open(dir / "library");
        codex = std::make_shared<CodexMemoService>(runner, store, dir.path());
        openCode = std::make_shared<OpenCodeMemoService>(runner, store, dir.path());
    }

    TempDir dir;
    std::shared_ptr<QSettings> settings = std::make_shared<QSettings>(
        QString::fromStdString((dir / "settings.ini").string()), QSettings::IniFormat);
    SystemProcessRunner runner;
    std::shared_ptr<FileStore> store;
    std::shared_ptr<CodexMemoService> codex;
    std::shared_ptr<OpenCodeMemoService> openCode;
};

} // namespace vz::test
