#pragma once

#include "core/text/AppLanguage.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace vz::screens {

// One picture of `make screens`, drawn once per language and appearance as
// "<name>-<language>-<appearance>.png". The widget returned owns everything it shows (models
// included) and is deleted after its picture is taken.
struct ScreenPage {
    QString name;
    QSize size;
    std::function<QWidget*(AppLanguage)> build;
    // Extra time for animations to settle, in milliseconds.
    int settleMilliseconds = 450;
};

std::vector<ScreenPage>& screenPages();

// Registers a page from a source file of this folder:
//   const ScreenPageRegistration kLibraryPage{{"library", {1180, 800}, buildLibraryPage}};
struct ScreenPageRegistration {
    explicit ScreenPageRegistration(ScreenPage page);
};

} // namespace vz::screens
