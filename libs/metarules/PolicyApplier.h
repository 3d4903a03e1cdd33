#pragma once
// The policy applier: table selection, program lookup and the three phases.
#include "libs/metarules/PolicyRules.h"

namespace metarules {

class CipBasicPolicyApplier {
public:
    virtual ~CipBasicPolicyApplier() = default;
    virtual Result ApplyGet(std::uint32_t id, mxkplug::MetadataStore* store, mxkplug::PropertyItem* block,
                            const RuleRow* table, std::uint32_t rows) const;
    virtual Result ApplySet(std::uint32_t id, mxkplug::MetadataStore* store, mxkplug::PropertyItem* block,
                            const RuleRow* table, std::uint32_t rows) const;
    virtual Result ApplyDelete(std::uint32_t id, mxkplug::MetadataStore* store, const RuleRow* table,
                               std::uint32_t rows) const;
    // The first row for the id, format and model; its program or null.
    virtual RuleProgram FindProgram(std::uint32_t id, std::uint32_t model, std::uint32_t format, const RuleRow* table,
                                    std::uint32_t rows) const;
};

class CipBasicPolicyApplierEx : public CipBasicPolicyApplier {
public:
    Result ApplyGet(std::uint32_t id, mxkplug::MetadataStore* store, mxkplug::PropertyItem* block) const {
        return CipBasicPolicyApplier::ApplyGet(id, store, block, table_, rows_);
    }
    Result ApplySet(std::uint32_t id, mxkplug::MetadataStore* store, mxkplug::PropertyItem* block) const {
        return CipBasicPolicyApplier::ApplySet(id, store, block, table_, rows_);
    }
    Result ApplyDelete(std::uint32_t id, mxkplug::MetadataStore* store) const {
        return CipBasicPolicyApplier::ApplyDelete(id, store, table_, rows_);
    }
    using CipBasicPolicyApplier::ApplyDelete;
    using CipBasicPolicyApplier::ApplyGet;
    using CipBasicPolicyApplier::ApplySet;
    // The first list row whose keys match selects its table: 0, or
    // 0x80100005 when none does (the selection stays as it was).
    virtual Result SelectTable(std::uint32_t key1, std::uint32_t key2, const TableListRow* list);
    bool Selected() const { return table_ != nullptr; }

private:
    const RuleRow* table_ = nullptr;
    std::uint32_t rows_ = 0;
};

}  // namespace metarules
