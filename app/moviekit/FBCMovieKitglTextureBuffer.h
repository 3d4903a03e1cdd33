#pragma once
// The media sample whose picture would live in a texture. No texture is
// ever attached here: Create always yields an empty pointer, and the
// renderer's texture path goes on without one.
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitMediaSample.h"

// The source of textures a texture sample would be bound to.
class FBCMovieKitglTextureBufferAllocator : public CUObject {
 public:
  FBCMovieKitglTextureBufferAllocator() = default;
  ~FBCMovieKitglTextureBufferAllocator() override;
};

class FBCMovieKitglTextureBuffer : public FBCMovieKitMediaSample {
 public:
  // Always empty: binding a texture sample never succeeds. The allocator's
  // reference count is the same afterwards.
  static CUSharedPtr<FBCMovieKitglTextureBuffer> Create(const CUSharedPtr<FBCMovieKitglTextureBufferAllocator>& allocator);

  ~FBCMovieKitglTextureBuffer() override;

 private:
  FBCMovieKitglTextureBuffer() = default;
  bool Bind(const CUSharedPtr<FBCMovieKitglTextureBufferAllocator>& allocator);

  CUSharedPtr<FBCMovieKitglTextureBufferAllocator> m_textureAllocator;
};
