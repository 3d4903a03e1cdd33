// Renders the clip list's cells in every state into one PNG, for a person
// to look at (under Xvfb or offscreen):  clips_cell_gallery OUT.png [--scale S]
// Rows: the three file kinds with and without cached thumbnails (wide, small,
// tall), selected in an active and an inactive view, a disabled clip, and
// every stabilisation status from -2 to 14 with both lens groups.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/clips/VRClipThumbnailCell.h"
#include "app/clips/VRThumbnailCache.h"
#include "app/foundation/CUIndexSet.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"

namespace {

// The values one cell is given, copied into it as they stand. No bitmap is stored under key 0, so
// a clip with that key shows the placeholder.
struct Clip {
  std::u16string name;
  std::int32_t kind;
  std::int32_t group;
  std::int32_t status;
  std::uint64_t key;
};

// A thumbnail of a colour sweep under the given key.
void CacheThumbnail(VRThumbnailCache& cache, std::uint64_t key, int width, int height, int hue) {
  QImage image(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixelColor(x, y, QColor::fromHsv((hue + x * 120 / width) % 360, 120 + y * 100 / height, 230 - y * 80 / height));
  // The real stride is passed because QImage pads its rows to a multiple of 4 bytes: 90 pixels of
  // 3 bytes take 270, but the row takes 272.
  cache.Store(key, CUIBitmap::CreateWithMemory(image.constBits(), int(image.sizeInBytes()), width, height,
                                               int(image.bytesPerLine())));
}

class Delegate final : public CUICellViewDelegateIF {
 public:
  explicit Delegate(std::vector<Clip> clips) : clips_(std::move(clips)) {}
  std::uint32_t NumberOfCells(std::int32_t, std::int32_t) override { return static_cast<std::uint32_t>(clips_.size()); }
  // Sets all five values at each call, since one template cell serves the whole view and a value
  // left out could be that of another clip.
  void SetupCellForIndex(std::int32_t, std::shared_ptr<CUICell> cell, std::int32_t index) override {
    auto* clipCell = dynamic_cast<VRClipThumbnailCell*>(cell.get());
    if (clipCell == nullptr || index < 0 || static_cast<std::size_t>(index) >= clips_.size()) return;
    const Clip& clip = clips_[static_cast<std::size_t>(index)];
    clipCell->SetName(CUStringWin::CreateWithText(clip.name));
    clipCell->SetFileKind(clip.kind);
    clipCell->SetModelGroup(clip.group);
    clipCell->SetStabStatus(clip.status);
    clipCell->SetThumbnailKey(clip.key);
  }

 private:
  std::vector<Clip> clips_;
};

// Shows the clips in a view of their own, runs the pending events and saves a grab of it. Width
// and height are unscaled units, so the caller's ScopedDpi must be in force. False means that the
// cell could not be made or the file not written.
bool Render(const QString& file, bool focused, const std::vector<Clip>& clips, std::vector<std::int32_t> selected,
            std::vector<std::int32_t> disabled, int width, int height) {
  auto cell = VRClipThumbnailCell::Create();
  if (!cell) {
    std::fprintf(stderr, "clips_cell_gallery: the cell's icons are missing\n");
    return false;
  }
  // Declared before the view, so it outlives the view that asks it for cells.
  auto delegate = std::make_shared<Delegate>(clips);
  BaseCellView view;
  view.backgroundColour = QColor(0x40, 0x40, 0x40);
  view.focused = focused;
  const auto& engine = view.Engine();
  engine->templateCell = cell;
  engine->delegate = delegate;
  engine->leftInset = engine->topInset = engine->rightInset = engine->bottomInset = 4;
  engine->columnSpacing = engine->rowSpacing = 4;
  engine->disabledIndexes = std::move(disabled);
  view.resize(hlx::ui::ScaleX(width), hlx::ui::ScaleY(height));
  view.show();
  view.ReloadData();
  auto set = CUMutableIndexSet::Create();
  for (std::int32_t index : selected) set->AddIndex(index);
  view.SetSelectedIndexes(CUSharedPtr<CUIndexSet>(set));
  // Lets the queued layout and paint events run before the picture is taken.
  QCoreApplication::processEvents();
  const bool saved = view.grab().save(file, "PNG");
  view.close();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--scale") == 0)) {
    std::fprintf(stderr, "usage: clips_cell_gallery OUT.png [--scale S]\n");
    return 2;
  }
  double scale = 1.0;
  if (argc == 4) {
    const char* end = argv[3] + std::strlen(argv[3]);
    // The number must fill the whole argument: "2x" stops at the x and is refused. The range is
    // tested as a negation so that NaN, which fails both comparisons, is refused too.
    if (std::from_chars(argv[3], end, scale).ptr != end || !(scale > 0 && scale <= 8)) {
      std::fprintf(stderr, "clips_cell_gallery: the scale must be a number above 0 and at most 8\n");
      return 2;
    }
  }
  // QApplication reads the platform when it is constructed, so the fallback for a machine without
  // a display must be set before it.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // Must come before Render, as a cell whose icons cannot be loaded is not made.
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
  hlx::ui::ScopedDpi dpi(scale);

  const CUSharedPtr<VRThumbnailCache> cache = VRThumbnailCache::GetOrCreateInstance();
  if (!cache) return 1;
  CacheThumbnail(*cache, 1, 160, 90, 200);
  CacheThumbnail(*cache, 2, 100, 50, 20);
  CacheThumbnail(*cache, 3, 90, 160, 100);
  CacheThumbnail(*cache, 4, 160, 120, 300);

  // The order matters: the calls to Render below select clips 1 and 5 and disable clip 7 by index,
  // and the second picture takes just these eight.
  std::vector<Clip> clips = {
      {u"A001.KRX", 1, 1, 13, 1},
      {u"A002.MP4", 2, 1, -1, 2},
      {u"IMG_0001.JPG", 3, 3, 14, 3},
      {u"A003_WITH_A_VERY_LONG_NAME.MP4", 2, 2, -2, 4},
      {u"A004.MP4", 2, 1, 0, 0},
      {u"IMG_0002.JPG", 3, 1, 5, 0},
      {u"A005.KRX", 1, 1, 12, 0},
      {u"A006.MP4 (disabled)", 2, 1, 13, 1},
  };
  // The name holds status + 2 in two digits, so that it has no minus sign: -2 gives S00.MP4 and 14
  // gives S16.MP4. Even statuses take lens group 1, odd ones group 3, and multiples of 3 get the
  // small thumbnail.
  for (std::int32_t status = -2; status <= 14; ++status)
    clips.push_back({u"S" + std::u16string(1, u'0' + (status + 2) / 10) + std::u16string(1, u'0' + (status + 2) % 10) + u".MP4",
                     2, status % 2 == 0 ? 1 : 3, status, status % 3 == 0 ? 2u : 0u});

  const QString active = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(QFileInfo(active).absolutePath())) {
    std::fprintf(stderr, "clips_cell_gallery: cannot make the folder of %s\n", argv[1]);
    return 1;
  }
  // For example, out.png is joined by out-inactive.png in the same folder.
  QString inactive = active;
  inactive.replace(QStringLiteral(".png"), QStringLiteral("-inactive.png"));
  const bool ok = Render(active, true, clips, {1, 5}, {7}, 640, 460) &&
                  Render(inactive, false, std::vector<Clip>(clips.begin(), clips.begin() + 8), {1, 5}, {7}, 640, 240);
  if (!ok) std::fprintf(stderr, "clips_cell_gallery: %s could not be written\n", argv[1]);
  return ok ? 0 : 1;
}
