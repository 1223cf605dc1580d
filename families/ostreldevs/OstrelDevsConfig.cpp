/*
 * Defines the settings type's virtual destructor out of line, as defaulted.
 */
#include "families/ostreldevs/OstrelDevsConfig.h"

OstrelDevsConfig::~OstrelDevsConfig() = default;
