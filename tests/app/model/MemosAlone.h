#pragma once

#include "app/model/AppLocalization.h"
#include "app/model/AppMemos.h"
#include "core/memo/MemoGenerating.h"

#include "HarnessesAlone.h"
#include "LibraryAlone.h"

#include <memory>
#include <string>
#include <vector>

namespace vz::test {

// The memos' area built alone over a library and the harnesses built alone: a host that keeps
// the banners and runs long actions as the model does (a busy count; each end saves the list),
// and the memo generator and speech service the test hands in (a test that never transcribes may
// leave the speech service out). Started as the model starts the library.
struct MemosAlone {
    class Host final : public AppMemos::Host {
    public:
        explicit Host(MemosAlone& owner) : m_owner(owner) {}

        void showBanner(const QString& message) override { m_owner.library.banners.push_back(message); }
        void runBusy(const std::function<void(AppMemos::Finish)>& operation) override {
            ++m_owner.busyActions;
            operation([&owner = m_owner, finished = false](std::optional<AppError> error) mutable {
                if (finished) {
                    return;
                }
                finished = true;
                if (error) {
                    owner.library.banners.push_back(
                        AppLocalization::localizedError(*error, owner.library.language));
                }
                --owner.busyActions;
                owner.library.library->saveSessionList();
            });
        }

    private:
        MemosAlone& m_owner;
    };

    LibraryAlone library;
    HarnessesAlone harnesses;
    int busyActions = 0;
    // The host the area was given, for a test that runs a long action itself.
    Host* host = nullptr;
    std::unique_ptr<AppMemos> memos;

    explicit MemosAlone(std::shared_ptr<MemoGenerating> generator,
                        std::shared_ptr<SpeechProcessing> speech = nullptr,
                        const std::vector<std::string>& languages = {"en-US"})
        : library(languages), harnesses(languages) {
        auto made = std::make_unique<Host>(*this);
        host = made.get();
        memos = std::make_unique<AppMemos>(
            std::move(made), *library.library, *harnesses.harnesses, library.language,
            AppMemos::Services{library.store, std::move(speech), generator, generator});
        library.start();
    }

    bool isBusy() const { return busyActions > 0; }
    const std::vector<QString>& banners() const { return library.banners; }

    MemosAlone(const MemosAlone&) = delete;
    MemosAlone& operator=(const MemosAlone&) = delete;
};

} // namespace vz::test
