#pragma once
// The picture surface of the panels and dialogs: a still picture fitted into
// the control (or shown as it is), the movie picture through a hook of its
// owner, and an animated loading text on the owner's timer. Main thread
// only.
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

class CMyStatic : public QWidget {
 public:
  // The five loading texts, each 16 characters.
  static const char* const kLoadingTexts[5];
  static constexpr int kPictureMode = 1;
  static constexpr int kMovieMode = 0;

  explicit CMyStatic(QWidget* parent = nullptr);

  // The still picture; not owned, it must outlive its use here.
  void SetBitmap(const QImage* picture);
  // 1: the picture is drawn scaled to fit; 0: shown as it is at the
  // top-left corner, its clear parts on the background colour.
  void SetFitMode(bool fit);
  // Fills the background; `excludePicture` leaves out the last fitted
  // picture rectangle (picture mode, fit 1, with a picture).
  void PaintBg(QPainter& painter, bool excludePicture);
  // The picture scaled by the smaller of the two ratios and centred, the
  // rest of the area in the background colour.
  void DrawScaledImage(QPainter& painter);
  // One tick of the loading animation: the next loading text, drawn at
  // once. The owner starts and stops the timer (any id reaches here).
  void OnLoadingTick();

  // Set by the owner.
  int mode = kPictureMode;
  // -1 while no movie is shown.
  int movieState = -1;
  // Movie mode: asks the player to repaint its picture and answers the
  // player's movie status; above 2 the player covered the surface.
  std::function<int()> repaintMovie;

  int LoadingIndex() const { return loadingIndex_; }
  // The loading text the last tick drew.
  const QString& LastLoadingText() const { return lastTickText_; }
  // Left, top, width and height of the last fitted drawing.
  QRect PictureRect() const { return pictureRect_; }
  bool FitMode() const { return fit_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  const QImage* picture_ = nullptr;
  bool fit_ = true;
  QImage asItIs_;  // fit 0: the picture over the background colour
  QRect pictureRect_;
  int loadingIndex_ = 0;
  // The loading text the next paint draws, set by a tick.
  QString tickText_;
  QString lastTickText_;
};
