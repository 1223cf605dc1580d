/*
 * Holds the one definition of the destructor the header declares.
 */
#include "families/torvane/TorvaneConfig.h"

TorvaneConfig::~TorvaneConfig() = default;
