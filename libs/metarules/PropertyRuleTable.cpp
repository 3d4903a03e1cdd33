#include "libs/metarules/PolicyRules.h"

namespace metarules {

// The property rows join this table as their programs are written; until
// then every property answers "no program".
const RuleRow* const kPropertyRuleTable = nullptr;
const std::uint32_t kPropertyRuleTableRows = 0;

const TableListRow* ShippedTableList() {
    // One row that matches any keys, then the end row. The table pointer of
    // the first row must not be null, so an empty table is given as a
    // one-row sentinel that is never searched (row count 0).
    static const RuleRow noRows[1] = {};
    static const TableListRow list[] = {
        {0, 0, 0, 0, kPropertyRuleTable ? kPropertyRuleTable : noRows, kPropertyRuleTableRows},
        {0, 0, 0, 0, nullptr, 0},
    };
    return list;
}

}  // namespace metarules
