#pragma once
// A standard radio button that draws a focus frame over itself while it has
// the focus and lays a grey veil over itself while the owner has disabled
// it through SetEnabledState. Main thread only.
#include <QRadioButton>

class VRRadioButton : public QRadioButton {
 public:
  explicit VRRadioButton(QWidget* parent = nullptr);
  explicit VRRadioButton(const QString& text, QWidget* parent = nullptr);

  // Enables or disables the button; disabled, it is veiled. Repaints.
  virtual void SetEnabledState(bool enable);

  bool HasFocusFlag() const { return hasFocus_; }
  bool DisabledFlag() const { return disabled_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool hasFocus_ = false;
  bool disabled_ = false;
};
