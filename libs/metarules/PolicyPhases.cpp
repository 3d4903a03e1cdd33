#include "libs/metarules/PolicyApplier.h"
#include "libs/metarules/frame/ipCOMFrame.h"

namespace metarules {

// The property-program interpreter is not built yet: a program that is found
// is answered "not supported" rather than run.
Result CipBasicPolicyApplier::ApplyGet(std::uint32_t id, mxkplug::MetadataStore* store, mxkplug::PropertyItem* block,
                                       const RuleRow* table, std::uint32_t rows) const {
    if (!store || !block || !table)
        return ipCOMNs::kNullPointer;
    if (!FindProgram(id, store->GetModelCode(), store->GetFormat(), table, rows))
        return kNoProgram;
    return ipCOMNs::kNotSupported;
}

Result CipBasicPolicyApplier::ApplySet(std::uint32_t id, mxkplug::MetadataStore* store, mxkplug::PropertyItem* block,
                                       const RuleRow* table, std::uint32_t rows) const {
    if (!store || !block || !table)
        return ipCOMNs::kNullPointer;
    if (!FindProgram(id, store->GetModelCode(), store->GetFormat(), table, rows))
        return kNoProgram;
    return ipCOMNs::kNotSupported;
}

Result CipBasicPolicyApplier::ApplyDelete(std::uint32_t id, mxkplug::MetadataStore* store, const RuleRow* table,
                                          std::uint32_t rows) const {
    if (!store || !table)
        return ipCOMNs::kNullPointer;
    if (!FindProgram(id, store->GetModelCode(), store->GetFormat(), table, rows))
        return kNoProgram;
    return ipCOMNs::kNotSupported;
}

}  // namespace metarules
