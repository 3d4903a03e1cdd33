#include "app/moviekit/FBCMovieKitglTextureBuffer.h"

#include <new>

FBCMovieKitglTextureBufferAllocator::~FBCMovieKitglTextureBufferAllocator() = default;

FBCMovieKitglTextureBuffer::~FBCMovieKitglTextureBuffer() { m_textureAllocator.Reset(); }

bool FBCMovieKitglTextureBuffer::Bind(const CUSharedPtr<FBCMovieKitglTextureBufferAllocator>& allocator) {
  // There is no texture to attach: the allocator is looked at and let go.
  (void)allocator;
  return false;
}

CUSharedPtr<FBCMovieKitglTextureBuffer> FBCMovieKitglTextureBuffer::Create(
    const CUSharedPtr<FBCMovieKitglTextureBufferAllocator>& allocator) {
  CUSharedPtr<FBCMovieKitglTextureBuffer> sample(new (std::nothrow) FBCMovieKitglTextureBuffer());
  if (!sample || !sample->Bind(allocator)) return {};
  return sample;
}
