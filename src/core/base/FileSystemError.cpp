/*
 * Builds file-system errors from the current errno and turns them into one readable line. The line
 * has a verb phrase for the operation, then the path in curly quotes when there is one, then the
 * system's message for the code.
 */
#include "core/base/FileSystemError.h"

#include <cerrno>

namespace vz {

// Takes errno when this is called, so call it straight after the failing call, before anything
// else can overwrite errno.
FileSystemError FileSystemError::fromErrno(Operation operation, std::filesystem::path path) {
    return {operation, std::move(path), std::error_code(errno, std::generic_category())};
}

std::string FileSystemError::description() const {
    const char* verb = "";
    switch (m_operation) {
    case Operation::read:
        verb = "Could not read";
        break;
    case Operation::write:
        verb = "Could not write";
        break;
    case Operation::createDirectory:
        verb = "Could not create the folder";
        break;
    case Operation::remove:
        verb = "Could not remove";
        break;
    case Operation::move:
        verb = "Could not move";
        break;
    case Operation::resolve:
        verb = "Could not resolve";
        break;
    case Operation::locateDataFolder:
        verb = "Could not find the data folder";
        break;
    }
    std::string text = verb;
    // An empty path is left out, giving "Could not find the data folder: " followed by the
    // message.
    if (!m_path.empty()) {
        text += " \u201C" + m_path.string() + "\u201D";
    }
    text += ": " + m_code.message();
    return text;
}

} // namespace vz
