#pragma once
// A fixed set of the maker's clip metadata values of an MP4 movie, read
// through the container parser and kept with a flag each that tells whether
// the file answered it. The movie manager reads them for movies of the
// maker's own brand.
#include <cstdint>
#include <memory>
#include <string>

class VppStreamInfo;

namespace hlx::mediainfo {

class PNXVPPParserMetadataManager {
 public:
  virtual ~PNXVPPParserMetadataManager();
  // True when the file opened and has a metadata object, whatever the
  // single values gave.
  virtual bool Load() = 0;
  // Each getter writes the kept value and returns its present flag.
  virtual bool GetIdText(std::u16string& out) = 0;
  virtual bool GetCodePrefixText(std::u16string& out) = 0;
  virtual bool GetSwappedValue16(std::uint16_t& out) = 0;
  virtual bool GetTextB(std::u16string& out) = 0;
  virtual bool GetTextC(std::u16string& out) = 0;
  virtual bool GetCodeSuffixText(std::u16string& out) = 0;
  virtual bool GetLinkState(std::int32_t& out) = 0;
  virtual bool GetValue8(std::uint8_t& out) = 0;
  virtual bool GetThumbShort7(std::uint16_t& out) = 0;
  virtual bool GetThumbFlag(std::uint32_t& out) = 0;
  virtual bool GetThumbLong6(std::uint32_t& out) = 0;
  virtual bool GetThumbLong15(std::uint32_t& out) = 0;
  virtual bool GetThumbLong7(std::uint32_t& out) = 0;
  virtual bool GetThumbShort18(std::uint16_t& out) = 0;
  virtual bool GetThumbShort19(std::uint16_t& out) = 0;
};

class PNXVPPParserMetadataManagerImpl final : public PNXVPPParserMetadataManager {
 public:
  explicit PNXVPPParserMetadataManagerImpl(std::u16string path);
  ~PNXVPPParserMetadataManagerImpl() override;

  bool Load() override;
  bool GetIdText(std::u16string& out) override;
  bool GetCodePrefixText(std::u16string& out) override;
  bool GetSwappedValue16(std::uint16_t& out) override;
  bool GetTextB(std::u16string& out) override;
  bool GetTextC(std::u16string& out) override;
  bool GetCodeSuffixText(std::u16string& out) override;
  bool GetLinkState(std::int32_t& out) override;
  bool GetValue8(std::uint8_t& out) override;
  bool GetThumbShort7(std::uint16_t& out) override;
  bool GetThumbFlag(std::uint32_t& out) override;
  bool GetThumbLong6(std::uint32_t& out) override;
  bool GetThumbLong15(std::uint32_t& out) override;
  bool GetThumbLong7(std::uint32_t& out) override;
  bool GetThumbShort18(std::uint16_t& out) override;
  bool GetThumbShort19(std::uint16_t& out) override;

 private:
  template <class T>
  struct Kept {
    T value{};
    bool present = false;
  };

  std::u16string path_;
  std::unique_ptr<VppStreamInfo> streams_;
  Kept<std::u16string> idText_, codePrefix_, codeSuffix_, textB_, textC_;
  Kept<std::uint16_t> swapped16_;
  Kept<std::int32_t> linkState_{-1, false};
  Kept<std::uint8_t> value8_;
  Kept<std::uint16_t> thumbShort7_, thumbShort18_, thumbShort19_;
  Kept<std::uint32_t> thumbFlag_, thumbLong6_, thumbLong7_, thumbLong15_;
};

}  // namespace hlx::mediainfo
