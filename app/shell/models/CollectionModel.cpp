#include "app/shell/models/CollectionModel.h"

namespace {

#define HLX_COLLECTION_ROW(member, key) CollectionModelField{key, &CollectionModel::member},
const CollectionModelField kFields[] = {
    HLX_COLLECTION_MODEL_FIELDS(HLX_COLLECTION_ROW, HLX_COLLECTION_ROW, HLX_COLLECTION_ROW)};
#undef HLX_COLLECTION_ROW

}  // namespace

std::span<const CollectionModelField> CollectionModel::Fields() { return kFields; }
