#pragma once

#include "core/text/AppLanguage.h"
#include "core/theme/AppAppearanceScheme.h"

#include <QWidget>

namespace vz::screens {

// One page showing every shared control in each of its states, the surfaces, the symbols, the
// palette and the formats, in one language. Everything shown is fixed (dates, clock), so two runs
// give the same pictures.
QWidget* buildGallery(AppLanguage language);

} // namespace vz::screens
