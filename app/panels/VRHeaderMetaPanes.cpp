/*
 * Fills the shared pane factory with two name-and-maker pairs; no pane is built here, as only the
 * makers are passed.
 */
#include "app/panels/VRHeaderMetaPanes.h"

#include "app/panels/VRHeaderPanel.h"
#include "app/panels/VRMetaDataPanel.h"
#include "app/shell/seams/VRMainFramePanes.h"

void RegisterHeaderAndMetaDataPanes() {
  VRPaneFactory& factory = VRPaneFactory::Instance();
  factory.Register(VRFramePaneName(VRFramePane::Header), VRMakeHeaderPanel);
  factory.Register(VRFramePaneName(VRFramePane::MetaData), VRMakeMetaDataPanel);
}
