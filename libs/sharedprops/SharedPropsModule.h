#pragma once
// The common-property format module's classes: the policy also answers
// GetText, and copy mode runs the row's formatter after the copy.
#include "libs/propformat/PropPolicyModule.h"

namespace sharedprops {

const propformat::FormatTableSelector* SharedPropsTables();

struct SharedPropsTraits;
using CipPropCommon = propformat::CipPropPolicyWithText<SharedPropsTraits>;

struct SharedPropsTraits {
    static constexpr propformat::Guid kFactoryClass = propformat::kCLSID_CipPropCommonFactory;
    static constexpr propformat::Guid kPolicyClass = propformat::kCLSID_CipPropCommon;
    static constexpr const char* kStem = "sharedprops";
    static constexpr propformat::Result kInitFailure = propformat::kSharedPropsInitFailed;
    static constexpr bool kFormatAfterCopy = true;
    static const propformat::FormatTableSelector* Tables() { return SharedPropsTables(); }
    using Policy = CipPropCommon;
};

using CipPropCommonFactory = propformat::CipPropFactory<SharedPropsTraits>;

}  // namespace sharedprops
