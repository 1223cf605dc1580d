/*
 * Gives the abstract responder base its out-of-line virtual destructor.
 */
#include "tools/devemu/FamilyResponder.h"

FamilyResponder::~FamilyResponder() = default;
