/*
 * Ties the shared policy and factory templates to the still-image format table through one traits
 * type, which is declared ahead of its definition because CipPropDS takes it as an argument and
 * its own Policy member names CipPropDS.
 */
#pragma once
// The still-image format module's classes.
#include "libs/propformat/PropFormatTables.h"
#include "libs/propformat/PropPolicyModule.h"

namespace propformat {

struct PropFormatTraits;
using CipPropDS = CipPropPolicy<PropFormatTraits>;

struct PropFormatTraits {
    static constexpr Guid kFactoryClass = kCLSID_CipPropDSFactory;
    static constexpr Guid kPolicyClass = kCLSID_CipPropDS;
    static constexpr const char* kStem = "propformat";
    static constexpr Result kInitFailure = kPropFormatInitFailed;
    static constexpr bool kFormatAfterCopy = false;
    static const FormatTableSelector* Tables() { return PropFormatTables(); }
    using Policy = CipPropDS;
};

using CipPropDSFactory = CipPropFactory<PropFormatTraits>;

}  // namespace propformat
