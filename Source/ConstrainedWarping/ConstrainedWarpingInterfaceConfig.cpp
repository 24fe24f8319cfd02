/*
 * Defines the constructor, which hands the parent to QObject, and the defaulted destructor.
 */
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceConfig.h"

ConstrainedWarpingInterfaceConfig::ConstrainedWarpingInterfaceConfig(QObject* parent) : QObject(parent) {}

ConstrainedWarpingInterfaceConfig::~ConstrainedWarpingInterfaceConfig() = default;
