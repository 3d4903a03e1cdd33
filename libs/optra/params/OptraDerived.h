#pragma once
// The values a lens-model transform derives from the lens parameter record:
// output centres, pixel scales, angles in radians and the rotation matrices.
// Matrices are 3x3, row-major, acting on column vectors; directions use x to
// the right, y up and the lens looking along -z.
#include "libs/mxkfront/LensMetadataRecord.h"

#include <array>

namespace hlx::optra {

using OPTRA_T = LensMetadataRecord;
using Matrix3 = std::array<double, 9>;

// Angles in degrees. ZXY gives Rz(a1) * Rx(a2) * Ry(a3); YXZ gives
// Ry(a3) * Rx(a2) * Rz(a1).
Matrix3 MakeRotationZXY(double a1, double a2, double a3);
Matrix3 MakeRotationYXZ(double a1, double a2, double a3);
Matrix3 MultiplyMatrix(const Matrix3& a, const Matrix3& b);

// Writes every derived field except the four combined matrices.
void PrepareDerivedParams(OPTRA_T& record);

// Stores the stabilisation triple (lambda, psi, roll) and the mask triple
// (pan, tilt, roll), both in 1/1000 degree, and writes the four combined
// matrices from the record's eye, level and correction matrices.
void SetRotation(OPTRA_T& record, const double stabilisation[3], const double mask[3]);

// PrepareDerivedParams and SetRotation with the record's own triples, without
// storing the separate eye, level and correction matrices (the record keeps
// what it held there): how a record read from a parameter file is completed.
void CompleteDerivedParamsFromFile(OPTRA_T& record);

}  // namespace hlx::optra
