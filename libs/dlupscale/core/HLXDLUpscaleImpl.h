#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "libs/dlupscale/HLXDLUpscaleIF.h"
#include "libs/dlupscale/core/HLXDLPatchProcess.h"
#include "libs/dlupscale/klv/TovinAcquisitionMetadataParser.h"
#include "libs/dlupscale/model/HLXDLModels.h"

class HLXDLUpscale_impl : public HLXDLUpscaleIF {
 public:
  // `model`: the network's bytes (the library's own unless a test says).
  explicit HLXDLUpscale_impl(std::int32_t device, std::span<const unsigned char> model);
  virtual ~HLXDLUpscale_impl();

  bool Initialize(const BasicCommonInfo& common, const BasicVideoInfo& video) override;
  bool Upscale(const HLXImageObject* source, const HLXMemoryObject* metadata, HLXImageObject* destination) override;

  // The work of Initialize on the calling thread; raises on failure.
  void BuildPipelines();
  // The frame's ISO from its metadata block (0 without one, or when it does
  // not parse); raises "Not UInt32" / "Not UInt16" for a value of the wrong kind.
  float ReadIso(const HLXMemoryObject* metadata);

  std::unique_ptr<QAM::TovinAcquisitionMetadataParserImpl> parser;
  HLXDLPostParams postParams;
  std::vector<std::shared_ptr<HLXDLPatchProcess>> pipelines;
  std::int32_t device;
  std::span<const unsigned char> model;
};

// The source and destination an Upscale call accepts (see HLXDLUpscaleIF).
bool HLXDLAcceptsImages(const HLXImageObject* source, const HLXImageObject* destination);

