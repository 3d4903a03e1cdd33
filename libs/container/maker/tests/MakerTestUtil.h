#pragma once
// Small helpers shared by the tests of the maker's box readers.
#include "libs/container/YbxBytes.h"
#include "libs/container/YbxVariant.h"
#include "tests/support/boxes/BoxWriter.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/maker/MakerBoxes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace makertest {

using hlx::testjpeg::ExifBuilder;
using hlx::testjpeg::Ifd;
using hlx::testmaker::Bytes;
using ybx::FourCC;

inline Bytes BytesOf(const YbxVAR& v) {
  const YbxValueCell* c = v.Cell();
  if (c->kind != kYbxKindBytes) return {};
  return Bytes(c->bytes, c->bytes + static_cast<std::size_t>(c->elementSize) * c->count);
}

// The elements of an array of 16- or 32-bit host-order values.
template <class T>
std::vector<T> ElementsOf(const YbxVAR& v) {
  const Bytes b = BytesOf(v);
  std::vector<T> out(b.size() / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), b.data(), out.size() * sizeof(T));
  return out;
}

inline YbxVAR Index(uint32_t i) {
  YbxVAR v;
  v.Variant().SetKind4(&i);
  return v;
}

inline std::string TextOf(const YbxVAR& v) {
  const Bytes b = BytesOf(v);
  return std::string(b.begin(), b.end());
}

}  // namespace makertest
