#include "ui/main/InlineMessage.h"

namespace vz {

InlineMessage::InlineMessage(const QString&, const QString&, const QColor&, QWidget* parent)
    : QWidget(parent) {}

} // namespace vz
