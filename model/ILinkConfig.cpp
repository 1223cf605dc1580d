/*
 * Holds the out-of-line destructor of the settings request base.
 */
#include "model/ILinkConfig.h"

// Being the only virtual member, it anchors the vtable here with GCC and Clang.
ILinkConfig::~ILinkConfig() = default;
