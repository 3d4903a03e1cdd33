#include "libs/metarules/PolicyApplier.h"

#include "libs/metarules/frame/ipCOMFrame.h"

namespace metarules {

RuleProgram CipBasicPolicyApplier::FindProgram(std::uint32_t id, std::uint32_t model, std::uint32_t format,
                                               const RuleRow* table, std::uint32_t rows) const {
    if (!table)
        return nullptr;
    for (std::uint32_t i = 0; i < rows; ++i) {
        const RuleRow& row = table[i];
        if (row.propertyId != 0 && row.propertyId != id)
            continue;
        if (row.formatValue != 0 && row.formatValue != (format & row.formatMask))
            continue;
        if (row.modelValue != 0 && row.modelValue != (model & row.modelMask))
            continue;
        return row.program;
    }
    return nullptr;
}

Result CipBasicPolicyApplierEx::SelectTable(std::uint32_t key1, std::uint32_t key2, const TableListRow* list) {
    if (!list)
        return ipCOMNs::kNullPointer;
    for (const TableListRow* row = list; row->table; ++row) {
        if (row->key1Value != 0 && row->key1Value != (key1 & row->key1Mask))
            continue;
        if (row->key2Value != 0 && row->key2Value != (key2 & row->key2Mask))
            continue;
        table_ = row->table;
        rows_ = row->rowCount;
        return ipCOMNs::kOk;
    }
    return ipCOMNs::kNotSupported;
}

}  // namespace metarules
