#pragma once

#include "app/updater/AutoUpdateController.h"
#include "app/updater/FeedAutoUpdateUpdater.h"

namespace vz {

// Holds our feed updater, made without starting it.
class FeedAutoUpdateController final : public AutoUpdateController {
public:
    FeedAutoUpdateController(FeedAutoUpdateUpdater::Settings settings, UpdateUserInterface& userInterface)
        : m_updater(std::move(settings), userInterface) {}

    AutoUpdateUpdater& updater() override { return m_updater; }
    FeedAutoUpdateUpdater& feedUpdater() { return m_updater; }

private:
    FeedAutoUpdateUpdater m_updater;
};

} // namespace vz
