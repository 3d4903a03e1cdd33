#pragma once
// What the still and the movie export dialogs share beyond their frame:
// writing a model member, and the group labels whose texts depend on the
// mode (VR or 2D).
#include <QLabel>
#include <QString>

#include <cstdint>
#include <span>

#include "app/exportui/VRExportDialogFrame.h"
#include "app/shell/common/VRUIText.h"

// Writes an int member of the dialog's export model and notifies the
// model's observers when it changed.
template <class Model>
void VRSetExportModelMember(Model& model, std::int32_t& member, std::int32_t value) {
  if (member == value) return;
  member = value;
  model.NotifyDataChanged(&member);
}

// A label and its text ids in the VR and the 2D mode; 0 is no text.
struct VRExportModeText {
  int control;
  int vr;
  int twoD;
};

// Sets the texts of the table's labels that the dialog has, for the mode.
inline void VRShowModeTexts(const VRExportDialogFrame& dialog, std::span<const VRExportModeText> table, bool twoD) {
  for (const VRExportModeText& t : table) {
    if (auto* label = qobject_cast<QLabel*>(dialog.Control(t.control))) {
      const int id = twoD ? t.twoD : t.vr;
      label->setText(id != 0 ? QString::fromStdU16String(LoadResString(static_cast<std::uint32_t>(id))) : QString());
    }
  }
}

// Whether the layout of a selection kind (0 to 3) places the first and the
// second group of settings.
inline bool VRExportPlacesFirstGroup(int layoutKind) { return layoutKind == 0 || layoutKind == 2; }
inline bool VRExportPlacesSecondGroup(int layoutKind, bool twoD) {
  return twoD ? (layoutKind == 2 || layoutKind == 3) : (layoutKind == 1 || layoutKind == 2);
}
