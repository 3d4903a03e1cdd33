#pragma once
// The model of the header pane. It holds nothing of its own: the header pane
// and its controller reach the application model through it (its owner).
#include "app/shell/models/BaseModel.h"

class HeaderModel : public BaseModel {
 public:
  explicit HeaderModel(AppModel* owner) : BaseModel(owner, "HeaderModel") {}
};
