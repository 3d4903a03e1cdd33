/*
 * Fills the develop and decode records of a raw clip with one of two sets of starting values and
 * merges later settings into the develop record. Both creators write the first three words (size,
 * version, caller's value) through FillHead and then their own words. UpdateFrom compares the
 * develop record group by group, copies what differs and leaves the head words and the decode
 * record alone.
 */
#include "app/moviekit/VRRAWMovieParameter.h"

#include <cmath>
#include <new>

namespace {

// Clears both records completely, so it has to run before any other word is set.
void FillHead(VRRAWMovieParameter& p, std::uint32_t value) {
  p.develop.words.fill(0);
  p.decode.words.fill(0);
  p.develop.words[0] = sizeof(KrxDevelopRecord);
  p.develop.words[1] = VRRAWMovieParameter::kDevelopVersion;
  p.develop.words[2] = value;
  p.decode.words[0] = sizeof(KrxDecodeRecord);
  p.decode.words[1] = VRRAWMovieParameter::kDecodeVersion;
  p.decode.words[2] = value;
}

// Copies words [first, first + count) as one group when any of them differs.
bool CopyGroup(KrxDevelopRecord& to, const KrxDevelopRecord& from, int first, int count) {
  bool differs = false;
  for (int i = first; i < first + count; ++i) differs = differs || to.words[i] != from.words[i];
  if (!differs) return false;
  for (int i = first; i < first + count; ++i) to.words[i] = from.words[i];
  return true;
}

bool CopyFloat(KrxDevelopRecord& to, const KrxDevelopRecord& from, int index) {
  const float mine = to.FloatAt(index);
  const float theirs = from.FloatAt(index);
  // NaN never compares within the tolerance, so it is copied like any change.
  if (std::fabs(static_cast<double>(mine) - static_cast<double>(theirs)) <= 1e-6) return false;
  // Copies the word instead of the float, which keeps the exact bit pattern. A difference within
  // the tolerance leaves the old value in place, so small steps add up against it until they
  // exceed 1e-6.
  to.words[index] = from.words[index];
  return true;
}

}  // namespace

VRRAWMovieParameter::~VRRAWMovieParameter() = default;

std::shared_ptr<VRRAWMovieParameter> VRRAWMovieParameter::CreateWithDefaults(std::uint32_t value) {
  // With nothrow a failed allocation of the object gives a null pointer, which the caller has to
  // check for.
  std::shared_ptr<VRRAWMovieParameter> p(new (std::nothrow) VRRAWMovieParameter());
  if (!p) return p;
  FillHead(*p, value);
  auto& d = p->develop.words;
  d[3] = 1;                                   // white balance setting
  d[4] = static_cast<std::uint32_t>(-1);      // click point: none
  d[5] = static_cast<std::uint32_t>(-1);
  d[8] = 5200;                                // colour temperature in kelvin
  d[11] = 258;                                // gamma
  d[18] = 1;
  d[22] = 5;
  d[23] = 2;
  auto& c = p->decode.words;
  c[3] = 1;
  c[4] = 1;
  c[9] = 2;
  c[11] = 17;
  c[12] = 1;
  c[13] = 0x20001;
  c[14] = 1;
  c[15] = 1;
  return p;
}

// Apart from its three head words the develop record stays all zero here.
std::shared_ptr<VRRAWMovieParameter> VRRAWMovieParameter::CreateBasic(std::uint32_t value) {
  std::shared_ptr<VRRAWMovieParameter> p(new (std::nothrow) VRRAWMovieParameter());
  if (!p) return p;
  FillHead(*p, value);
  auto& c = p->decode.words;
  c[11] = 16;
  c[12] = 1;
  c[13] = 17;
  c[14] = 1;
  c[15] = 1;
  return p;
}

bool VRRAWMovieParameter::UpdateFrom(const KrxDevelopRecord* setting) {
  if (setting == nullptr) return false;
  const KrxDevelopRecord& from = *setting;
  bool changed = false;
  // The |= operator does not short-circuit, so later groups are still copied after an earlier one
  // has changed.
  changed |= CopyGroup(develop, from, 3, 1);
  changed |= CopyGroup(develop, from, 4, 2);
  changed |= CopyFloat(develop, from, 6);
  changed |= CopyFloat(develop, from, 7);
  for (int word : {8, 9, 22, 23, 10, 11}) changed |= CopyGroup(develop, from, word, 1);
  changed |= CopyGroup(develop, from, 12, 4);
  for (int word : {16, 17, 18, 19, 26, 27}) changed |= CopyGroup(develop, from, word, 1);
  return changed;
}
