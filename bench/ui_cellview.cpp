// Paint speed of the cell view against a bare QPainter loop.
//
// A 1280 x 800 view at factor 1.0 holds 2,000 cells of 122 x 106 (insets
// and gaps 4); each cell draws a 114 x 58 image, a title and a frame, as the
// clip thumbnail cell does. Each benchmark runs 200 paints and reports the
// median paint in milliseconds: the whole view as it stands, and the view
// after a 10-unit scroll. The peer draws the same visible cells with the
// same QPainter calls, and nothing else. The view is rendered without its
// child scroll bar, which the style paints on its own and the peer has not.
#include "app/ui/BaseCellView.h"
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/CUIDrawing.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 800;
constexpr int kCells = 2000;
constexpr int kSteps = 200;
constexpr float kCellWidth = 122;
constexpr float kCellHeight = 106;
constexpr CUIRect kImageRect{4, 4, 114, 58};
constexpr CUIRect kTitleRect{4, 62, 114, 18};
// The half-unit inset centres the one-unit line on whole pixels: the right edge is at 0.5 + 121 =
// 121.5, the middle of column 121, which is the last one of a 122-wide cell.
constexpr CUIRect kFrameRect{0.5f, 0.5f, 121, 105};

// Rows are packed without padding, 114 * 3 = 342 bytes each, and both users pass that stride. The
// largest values, 113 * 2 = 226 and 57 * 4 = 228, still fit a byte.
std::vector<unsigned char> ThumbnailPixels() {
  std::vector<unsigned char> rgb(114 * 58 * 3);
  for (int y = 0; y < 58; ++y)
    for (int x = 0; x < 114; ++x) {
      unsigned char* p = &rgb[(y * 114 + x) * 3];
      p[0] = static_cast<unsigned char>(x * 2);
      p[1] = static_cast<unsigned char>(y * 4);
      p[2] = 128;
    }
  return rgb;
}

class ThumbnailCell final : public CUICell {
 public:
  ThumbnailCell() {
    cellWidth = kCellWidth;
    cellHeight = kCellHeight;
    const std::vector<unsigned char> rgb = ThumbnailPixels();
    image_ = CUIBitmap::CreateWithMemory(rgb.data(), static_cast<int>(rgb.size()), 114, 58, 114 * 3);
    title_ = CUStringWin::CreateWithText(u"CLIP_0001.MP4");
    format_ = CUITextFormat::Create(12);
    text_ = CUIColor::Create(1, 1, 1, 1);
    frame_ = CUIColor::Create(0.6f, 0.6f, 0.6f, 1);
    const float dashes[2] = {1, 0};
    stroke_ = CUIStrokeStyle::Create(dashes, 0);
  }
  // The rectangle passed in is ignored and all drawing uses cell-local coordinates, so the
  // target's origin has to be at the cell's corner already.
  void Draw(CUIRect, CUSharedPtr<CUIRenderTarget> target) override {
    target->DrawBitmap(image_, kImageRect, 1.0f);
    target->DrawText(title_, kTitleRect, format_, text_);
    target->DrawRectangle(kFrameRect, frame_, 1.0f, stroke_);
  }
  void ClearContents() override {}
  void ReleaseDeviceResources() override {
    image_->ReleaseDeviceBitmap();
    text_->ReleaseBrush();
    frame_->ReleaseBrush();
  }
  bool HitTest(CUIPoint) override { return true; }

  std::shared_ptr<CUIBitmap> image_;
  CUSharedPtr<CUStringWin> title_;
  std::shared_ptr<CUITextFormat> format_;
  std::shared_ptr<CUIColor> text_;
  std::shared_ptr<CUIColor> frame_;
  std::shared_ptr<CUIStrokeStyle> stroke_;
};

class Delegate final : public CUICellViewDelegateIF {
 public:
  std::uint32_t NumberOfCells(std::int32_t, std::int32_t) override { return kCells; }
};

// Members are destroyed in reverse order, so the view goes before the cell and the delegate its
// engine was given.
struct Setup {
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
  std::shared_ptr<ThumbnailCell> cell = std::make_shared<ThumbnailCell>();
  std::unique_ptr<BaseCellView> view;
  QImage canvas{kViewWidth, kViewHeight, QImage::Format_RGB32};

  Setup() {
    view = std::make_unique<BaseCellView>();
    view->backgroundColour = QColor(64, 64, 64);
    const auto& e = view->Engine();
    e->templateCell = cell;
    e->delegate = delegate;
    // With the spacing below, this gives a pitch of 126 x 110. BarePainter::Paint has the same
    // numbers as literals, so change both together.
    e->leftInset = e->topInset = e->rightInset = e->bottomInset = 4;
    e->columnSpacing = e->rowSpacing = 4;
    view->resize(kViewWidth, kViewHeight);
    view->ReloadData();
  }
};

// Taken by value because sorting reorders the samples. For 200 samples it returns index 100, the
// upper of the two middle ones; no samples give 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// Times each paint itself, since the library's own figure is a mean that one slow paint can shift.
// The clock is read before the sample is stored, so storing it is not in the sample.
template <class Paint>
void Measure(benchmark::State& state, Paint&& paint) {
  std::vector<double> ms;
  ms.reserve(kSteps);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    paint();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["median_ms"] = Median(ms);
}

void BM_CellViewFullPaint(benchmark::State& state) {
  Setup s;
  // Empty flags replace the default ones, which would draw the children and the window background;
  // the empty region means the whole view.
  Measure(state, [&] { s.view->render(&s.canvas, QPoint(), QRegion(), QWidget::RenderFlags()); });
}

// The same with the child scroll bar, as the window shows it.
void BM_CellViewFullPaintWithScrollBar(benchmark::State& state) {
  Setup s;
  Measure(state, [&] { s.view->render(&s.canvas); });
}

void BM_CellViewPaintAfterScroll(benchmark::State& state) {
  Setup s;
  Measure(state, [&] {
    // At the end of the range the view goes back to the top first, so the line step below still
    // has room to move.
    if (s.view->ScrollPosition() >= s.view->ScrollMaximum() - s.view->ScrollPage())
      s.view->OnVScroll(BaseCellView::kScrollTop);
    s.view->OnVScroll(BaseCellView::kScrollLineDown);
    s.view->render(&s.canvas, QPoint(), QRegion(), QWidget::RenderFlags());
  });
}

// The peer: the same cells drawn by hand, at their grid places, straight
// with QPainter.
struct BarePainter {
  QImage canvas{kViewWidth, kViewHeight, QImage::Format_RGB32};
  QImage thumbnail;
  QFont font;
  QPen framePen;
  int barWidth = 0;

  BarePainter() {
    const std::vector<unsigned char> rgb = ThumbnailPixels();
    // The first QImage only refers to the local buffer; converting to another format makes an
    // image with its own pixels, which can outlive it. The stride is given because 342 is not the
    // multiple of 4 that QImage would assume.
    thumbnail = QImage(rgb.data(), 114, 58, 114 * 3, QImage::Format_RGB888).convertToFormat(QImage::Format_RGB32);
    font = QFont(hlx::ui::FontFamilyFor(QString()));
    // 12 units at 96 per inch are 9 points.
    font.setPointSizeF(12 * 0.75);
    framePen = QPen(QColor::fromRgbF(0.6f, 0.6f, 0.6f), 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // One on and none off leaves no gaps, yet still takes the dashed pen path, as the cell's
    // stroke style does.
    framePen.setDashPattern({1, 0});
    // A view of the same size tells how much width the scroll bar takes, so that both sides fill
    // the same area.
    BaseCellView probe;
    probe.resize(kViewWidth, kViewHeight);
    barWidth = kViewWidth - probe.ClientSize().width();
  }
  void Paint(int scrollTop) {
    QPainter p(&canvas);
    const int clientWidth = kViewWidth - barWidth;
    p.fillRect(0, 0, clientWidth, kViewHeight, QColor(64, 64, 64));
    // Set before the translation, so the clip stays on the visible area instead of moving with the
    // scrolled content.
    p.setClipRect(0, 0, clientWidth, kViewHeight);
    p.translate(0, -scrollTop);
    // The width less both insets, plus one gap because the last column needs none after it. A
    // client width of 1264 gives 1260 / 126 = 10 columns, 1263 gives 9. The width must be at least
    // 130, or the loop would divide by zero.
    const int columns = static_cast<int>((4 + clientWidth - 8) / 126);
    const QString title = QStringLiteral("CLIP_0001.MP4");
    for (int i = 0; i < kCells; ++i) {
      const float x = 4 + (i % columns) * 126.0f;
      const float y = 4 + (i / columns) * 110.0f;
      // Cells that only touch an edge are kept. At scroll 0, row 7 starts at 774 and is drawn,
      // while row 8 at 884 is skipped.
      if (y + kCellHeight < scrollTop || y > scrollTop + kViewHeight) continue;
      p.save();
      p.translate(x, y);
      // Intersecting keeps the view's clip in force for cells that are partly scrolled out.
      p.setClipRect(QRectF(0, 0, kCellWidth, kCellHeight), Qt::IntersectClip);
      p.drawImage(QRectF(4, 4, 114, 58), thumbnail, QRectF(0, 0, 114, 58));
      // The inner save confines the title's clip to the title; without the matching restore the
      // frame would be cut to that strip.
      p.save();
      p.setClipRect(QRectF(4, 62, 114, 18), Qt::IntersectClip);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(QRectF(4, 62, 114, 18), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
      p.restore();
      p.setPen(framePen);
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(0.5, 0.5, 121, 105));
      p.restore();
    }
  }
};

void BM_BarePainterFullPaint(benchmark::State& state) {
  BarePainter b;
  Measure(state, [&] { b.Paint(0); });
}

void BM_BarePainterPaintAfterScroll(benchmark::State& state) {
  BarePainter b;
  int top = 0;
  Measure(state, [&] {
    // The top runs from 10 to 2000 in 200 steps. The limit of 10000 keeps the view full of cells,
    // as ten columns make 200 rows of 110.
    top = top + 10 > 10000 ? 10 : top + 10;
    b.Paint(top);
  });
}

// A fixed count keeps the library from choosing its own, so each median comes from the 200 samples
// Measure reserves for.
BENCHMARK(BM_CellViewFullPaint)->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePainterFullPaint)->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellViewFullPaintWithScrollBar)->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellViewPaintAfterScroll)->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePainterPaintAfterScroll)->Iterations(kSteps)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. The 1
  // overrides a value already in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // Stays in force until main returns, so it covers every benchmark; the peer's literal sizes hold
  // only at this factor.
  hlx::ui::ScopedDpi dpi(1.0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
