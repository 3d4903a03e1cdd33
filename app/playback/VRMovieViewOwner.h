#pragma once
// What the movie view reads of the controllers that own it, as an interface
// of the view's own: the application controller implements it, so the view
// names no controller.
class AppModel;

class VRMovieViewOwner {
 public:
  // The application model; null when there is none.
  virtual AppModel* MovieViewAppModel() const = 0;
  // Whether there is a settings controller, which the white-balance picker
  // reports to.
  virtual bool MovieViewHasSettings() const = 0;
  // The view controller told which view shows the movie, and asked to
  // repaint it; nothing without a view controller.
  virtual void ShowMovieIn(void* view) = 0;
  virtual void RepaintMovie() = 0;

 protected:
  ~VRMovieViewOwner() = default;
};
