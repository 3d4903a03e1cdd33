#pragma once
// A rotation or rate triple in the order pan, tilt, roll: radians (or
// radians per second) inside the stabiliser core, degrees where the control
// parameters say so. The layout (three values, nothing else) crosses the
// stabiliser's interfaces.
namespace tu {

template <typename T>
struct EulerAngles {
  T pan = T(0);
  T tilt = T(0);
  T roll = T(0);

  T& operator[](int axis) { return axis == 0 ? pan : axis == 1 ? tilt : roll; }
  const T& operator[](int axis) const { return axis == 0 ? pan : axis == 1 ? tilt : roll; }

  EulerAngles& operator+=(const EulerAngles& o) {
    pan += o.pan;
    tilt += o.tilt;
    roll += o.roll;
    return *this;
  }
  EulerAngles& operator-=(const EulerAngles& o) {
    pan -= o.pan;
    tilt -= o.tilt;
    roll -= o.roll;
    return *this;
  }
  friend EulerAngles operator+(EulerAngles a, const EulerAngles& b) { return a += b; }
  friend EulerAngles operator-(EulerAngles a, const EulerAngles& b) { return a -= b; }
  friend EulerAngles operator*(const EulerAngles& a, T s) { return {a.pan * s, a.tilt * s, a.roll * s}; }
  friend EulerAngles operator/(const EulerAngles& a, T s) { return {a.pan / s, a.tilt / s, a.roll / s}; }
  // Component by component.
  friend EulerAngles operator*(const EulerAngles& a, const EulerAngles& b) {
    return {a.pan * b.pan, a.tilt * b.tilt, a.roll * b.roll};
  }
  friend bool operator==(const EulerAngles&, const EulerAngles&) = default;
};

static_assert(sizeof(EulerAngles<double>) == 24);

}  // namespace tu
