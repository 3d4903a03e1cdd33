#pragma once
// Between pixels of an eye's image circle and rays: rays of an eye's own
// frame look along -Z (the circle centre is (0, 0, -1)); normalised
// coordinates put 90 degrees off the axis at distance 1, u to the right and v
// upwards; pixels are those of the full sensor image, y downwards.
#include "libs/stabcore/LensModel.h"

namespace gorvin {

// False (ray (0, 0, 1)) beyond the visibility limit, for a version other
// than 1 or 2 and for an eye without a table.
bool normalizedToRay(const FISHEYE_T& eye, double u, double v, bool addTranslation, double& x, double& y,
                     double& z);
bool pixelToRay(const FISHEYE_T& eye, double px, double py, bool addTranslation, double& x, double& y, double& z);
bool rayToNormalized(const FISHEYE_T& eye, double x, double y, double z, bool clampToLimit, double& u, double& v);
bool rayToPixel(const FISHEYE_T& eye, double x, double y, double z, double& px, double& py);
bool closestPointOfTwoLines(const double p0[3], const double p1[3], const double d0[3], const double d1[3],
                            double point[3], double& gap);
bool triangulate(const STEREO_FISHEYE_T& model, double lx, double ly, double rx, double ry, double point[3],
                 double& gap);

// Output projections.
enum Projection : int { kProjNone = 0, kProjFisheye = 1, kProjPerspective = 2, kProjEquirect = 3, kProjCylindrical = 4 };

bool outputToNormalized(const STEREO_FISHEYE_T& model, const FISHEYE_T& eye, int w, int h, int projection, double x,
                        double y, double offX, double offY, double& u, double& v);
// For projections other than fisheye, the right eye (recognised as
// model.right itself) lands in the right half of a side-by-side image.
bool normalizedToOutput(const STEREO_FISHEYE_T& model, const FISHEYE_T& eye, int w, int h, int projection, double u,
                        double v, double& x, double& y);
bool convertPoint(const STEREO_FISHEYE_T& model, const FISHEYE_T& eye, int wIn, int hIn, int wOut, int hOut,
                  int targetProjection, int sourceProjection, double x, double y, double offX, double offY,
                  double& sx, double& sy);

}  // namespace gorvin
