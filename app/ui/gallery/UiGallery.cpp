// Renders the program's views to PNG files, for a person to look at (under
// Xvfb or offscreen):  ui_gallery OUT [--scale S]
// OUT is a folder (made when missing); S is the screen factor to lay out at
// (1.0 when not given).
#include "app/shell/VRUIText.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/CUIDrawing.h"
#include "app/ui/VRMessageDialog.h"
#include "platform/ui/Dpi.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// Shows the prepared dialog without a modal loop, renders it and closes it.
class GrabbingPresenter final : public VRMessagePresenter {
 public:
  explicit GrabbingPresenter(QString file) : file_(std::move(file)) {}
  int Present(VRMessageDialog& dialog) override {
    dialog.show();
    QCoreApplication::processEvents();
    saved_ = dialog.grab().save(file_, "PNG");
    dialog.close();
    return 1;
  }
  bool Saved() const { return saved_; }

 private:
  QString file_;
  bool saved_ = false;
};

bool RenderMessageDialog(const QString& file) {
  auto presenter = std::make_shared<GrabbingPresenter>(file);
  SetMessagePresenter(presenter);
  // OK and Cancel, the warning icon, a text of two paragraphs.
  const std::u16string text = LoadResString(9056);
  ShowMessageDialog(text, kVRButtonsOkCancel, kVRIconWarning);
  SetMessagePresenter(nullptr);
  return presenter->Saved();
}

// A cell that fills its frame, in another colour when selected.
class SwatchCell final : public CUICell {
 public:
  SwatchCell()
      : fill_(CUIColor::Create(0.0f, 128 / 255.0f, 1.0f, 1.0f)), selectedFill_(CUIColor::Create(1.0f, 128 / 255.0f, 0.0f, 1.0f)) {
    cellWidth = 122;
    cellHeight = 106;
  }
  void Draw(CUIRect rect, CUSharedPtr<CUIRenderTarget> target) override {
    if (target) target->FillRectangle(rect, selected ? selectedFill_ : fill_);
  }
  void ClearContents() override {}
  void ReleaseDeviceResources() override {
    fill_->ReleaseBrush();
    selectedFill_->ReleaseBrush();
  }
  bool HitTest(CUIPoint) override { return true; }

 private:
  std::shared_ptr<CUIColor> fill_;
  std::shared_ptr<CUIColor> selectedFill_;
};

class SwatchDelegate final : public CUICellViewDelegateIF {
 public:
  std::uint32_t NumberOfCells(std::int32_t, std::int32_t) override { return 15; }
};

// 640 x 400 units: three rows of five cells, cells 1 and 6 selected, a
// rubber band over the last row.
bool RenderCellGrid(const QString& file) {
  auto delegate = std::make_shared<SwatchDelegate>();
  BaseCellView view;
  view.backgroundColour = QColor(64, 64, 64);
  const auto& engine = view.Engine();
  if (!engine) return false;
  engine->templateCell = std::make_shared<SwatchCell>();
  engine->delegate = delegate;
  engine->leftInset = engine->topInset = engine->rightInset = engine->bottomInset = 4;
  engine->columnSpacing = engine->rowSpacing = 4;
  view.resize(hlx::ui::ScaleX(640), hlx::ui::ScaleY(400));
  view.show();
  view.ReloadData();
  auto selected = CUMutableIndexSet::Create();
  selected->AddIndex(1);
  selected->AddIndex(6);
  view.SetSelectedIndexes(CUSharedPtr<CUIndexSet>(selected));
  engine->dragState = kCellDragRubberBand;
  engine->rubberBandRect = CUIRect{2, 218, 632, 116};
  QCoreApplication::processEvents();
  const bool saved = view.grab().save(file, "PNG");
  view.close();
  return saved;
}

struct View {
  const char* file;
  std::function<bool(const QString&)> render;
};

std::optional<double> ParseScale(const char* text) {
  double value = 0;
  const char* end = text + std::strlen(text);
  const auto [last, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || last != end || !(value > 0.0) || value > 8.0) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--scale") == 0)) {
    std::fprintf(stderr, "usage: ui_gallery OUT [--scale S]\n");
    return 2;
  }
  double scale = 1.0;
  if (argc == 4) {
    const auto parsed = ParseScale(argv[3]);
    if (!parsed) {
      std::fprintf(stderr, "ui_gallery: the scale must be a number above 0 and at most 8\n");
      return 2;
    }
    scale = *parsed;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // The gallery lies in build/tests; the text library in build/bin.
  GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  hlx::ui::ScopedDpi dpi(scale);

  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.absolutePath())) {
    std::fprintf(stderr, "ui_gallery: cannot make the folder %s\n", argv[1]);
    return 1;
  }
  const View views[] = {
      {"message-dialog.png", RenderMessageDialog},
      {"cell-grid.png", RenderCellGrid},
  };
  int failed = 0;
  for (const View& view : views) {
    const QString file = out.filePath(QString::fromLatin1(view.file));
    if (view.render(file)) {
      std::printf("%s\n", file.toLocal8Bit().constData());
    } else {
      std::fprintf(stderr, "ui_gallery: could not render %s\n", view.file);
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
