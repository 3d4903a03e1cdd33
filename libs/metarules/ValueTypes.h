#pragma once
// Value type codes, type masks and conversion of a value buffer in place.
#include <cstdint>

#include "outside/mxkcore/MXKPlugin.h"

namespace metarules {

// True when the mask has the bit of the buffer's type code (the array bit for
// an array code); false for a failing GetType or a code outside the table.
bool TypeMaskAccepts(std::uint32_t mask, mxkplug::ValueBuffer* buffer);
// A mask of exactly one of the first fourteen scalar bits (the never-
// converted kind excluded) names that type; a mask of 0x10000 or more is read
// by its high half alone and names the array type.
bool TypeCodeOfMask(std::uint32_t mask, std::uint32_t* code);
bool ElementSizeOfMask(std::uint32_t mask, std::uint32_t* bytes);
// The scalar and array mask bits and element size of a type code; false for a
// code outside the table.
bool MaskBitsOfType(std::uint32_t code, std::uint32_t* scalarBit, std::uint32_t* arrayBit);

// Changes the buffer's value to the target type: 0 done, 0x00100001 already of
// that type, 0x80100012 null buffer, 0x80100005 a type that is not converted
// (0, 13, array to scalar, unknown target), 0x80100040 out of memory,
// 0x80100001 anything unexpected; a failing getter or setter is passed on.
std::int32_t ConvertTo(mxkplug::ValueBuffer* buffer, std::uint32_t target);

}  // namespace metarules
