/*
 * Nothing is cached: each isBusy call runs the stored function.
 */
#include "ui/controls/BusyFlag.h"

namespace vz {

BusyFlag::BusyFlag(std::function<bool()> read, QObject* parent) : QObject(parent), m_read(std::move(read)) {}

} // namespace vz
