#pragma once

#include "core/records/ProcessingState.h"
#include "core/text/AppLanguage.h"

#include <QWidget>

namespace vz {

// A small dot in the colour of a processing state.
class StateDot : public QWidget {
    Q_OBJECT
public:
    StateDot(ProcessingState state, AppLanguage language, QWidget* parent = nullptr);
};

} // namespace vz
