#pragma once
// Registers the header pane ("HeaderPanel") and the metadata pane
// ("MetaDataPanel") with the main frame's pane factory. Run once on the GUI
// thread before the main frame makes its panes; running it again changes
// nothing.
void RegisterHeaderAndMetaDataPanes();
