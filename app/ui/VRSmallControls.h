#pragma once
// Small owner-painted controls of the dark panels: a window showing one
// background image, a thin progress line, a label with two text colours
// and a right-aligned edit field that paints its own face. Main thread
// only.
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <string>

class VRTimeBackGround : public QWidget {
 public:
  // `fileName` of the resource folder; loaded at the window's size before
  // the window is first shown.
  explicit VRTimeBackGround(std::u16string fileName, QWidget* parent = nullptr);
  // Draws the face again at once.
  void Redraw() { repaint(); }
  const QImage& Image() const { return image_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void LoadImage();

  std::u16string fileName_;
  QImage image_;
  QColor brush_ = QColor(48, 48, 48);
};

// A static control class without behaviour of its own.
class VRBaseProgressBarText : public QLabel {
 public:
  using QLabel::QLabel;
};

class VRBaseProgressBar : public QWidget {
 public:
  explicit VRBaseProgressBar(QWidget* parent = nullptr) : QWidget(parent) {}
  // 0 to 100, set by the owner; repaints.
  void SetPercentage(int percentage);
  int Percentage() const { return percentage_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int percentage_ = 0;
};

class VRBaseLabel : public QLabel {
 public:
  explicit VRBaseLabel(QWidget* parent = nullptr);
  explicit VRBaseLabel(const QString& text, QWidget* parent = nullptr);
  // Text RGB(236, 236, 236) when highlighted, else RGB(153, 153, 153).
  void SetHighlighted(bool highlighted);
  bool IsHighlighted() const { return highlighted_; }
  void SetBackground(QColor colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ApplyColours();
  bool highlighted_ = false;
  QColor background_ = QColor(64, 64, 64);
};

class VRBaseEditbox : public QLineEdit {
 public:
  explicit VRBaseEditbox(QWidget* parent = nullptr);
  // Disabled, the face turns RGB(64, 64, 64) instead of white.
  bool darkWhenDisabled = false;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
