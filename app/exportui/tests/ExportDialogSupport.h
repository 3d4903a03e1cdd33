#pragma once
// The movie export dialog over the controller rig: real models, the real
// controller with a scripted manager, the program's text library and
// control images, and the GUI's poster so model notifications reach the
// dialog through the event loop.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/exportui/VR_UI_ExportVideo.h"
#include "app/exportui/tests/VideoExportRig.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/BaseButton.h"
#include "app/ui/CComboBoxSeparator.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Poster.h"

namespace dialogtest {

using exporttest::ClipRecord;
using exporttest::U16;

inline QString Text(int id) { return QString::fromStdU16String(LoadResString(static_cast<std::uint32_t>(id))); }

// The poster is made once the application exists and kept for the run.
class DialogEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
    VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
    hlx::ui::SetMessagePoster(std::make_shared<hlx::ui::Poster>());
  }
  void TearDown() override { hlx::ui::SetMessagePoster(nullptr); }
};

// Delivers the posted model notifications (and what they post in turn).
inline void Deliver() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Picks an entry as the user would: the selection, then the list's
// activated signal.
inline void Pick(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  emit list->activated(index);
  Deliver();
}

inline std::vector<int> ItemData(const QComboBox* list) {
  std::vector<int> data;
  for (int i = 0; i < list->count(); ++i) data.push_back(list->itemData(i).toInt());
  return data;
}

struct DialogRig : exporttest::Rig {
  ~DialogRig() {
    delete dialog;
    Deliver();
  }
  // A clip that may be upscaled, selected alone.
  void OneClip(std::u16string name = u"A001.MP4") {
    MediaFileInfo clip = ClipRecord(name);
    clip.canDLUpscale = true;
    AddClip(clip);
    Select();
  }
  void TwoClips() {
    AddClip(ClipRecord(u"A001.MP4"));
    AddClip(ClipRecord(u"A002.MP4"));
    Select();
  }
  // Every clip, the last one current as the clip list leaves it.
  void Select() {
    SelectAll();
    app->categorizeListModel->fileSelectedIndex = app->categorizeListModel->selection.back();
  }
  VR_UI_ExportVideo& Make(int kind = 2, bool twoD = false) {
    app->categorizeListModel->Is2DFormat = twoD;
    dialog = new VR_UI_ExportVideo;
    dialog->BindModels(app.get(), &Controller());
    dialog->SetSelectionKind(kind);
    dialog->SetShowMainWindow([this] { ++mainWindowShown; });
    return *dialog;
  }
  VR_UI_ExportVideo& Open(int kind = 2, bool twoD = false) {
    Make(kind, twoD).Initialize();
    Deliver();
    return *dialog;
  }
  CComboBoxSeparator* List(int id) const { return dialog->List(id); }
  VRExportVideoModel& Model() const { return *app->exportVideoModel; }

  VR_UI_ExportVideo* dialog = nullptr;
  int mainWindowShown = 0;
};

}  // namespace dialogtest
