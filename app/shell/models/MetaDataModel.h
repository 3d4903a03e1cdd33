#pragma once
// The metadata of the clip open for preview, as the lines of the metadata
// pane: a column of property names (UI texts) and a column of display
// values, one list for movies and one for stills. The application
// controller hands the clip's property map over when it opens a clip; the
// model rebuilds the values of the working mode and notifies 37769. GUI
// thread only; no lock. Numbers are read and written without the locale.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "app/shell/models/BaseModel.h"

// One line of a property list: the property id of the clip's property map
// and the UI text that names it.
struct VRMetaDataProperty {
  std::uint32_t id;
  std::uint32_t textId;
};

// Property ids with a conversion of their own.
inline constexpr std::uint32_t kVRPropertyFileSize = 0x80000002;
inline constexpr std::uint32_t kVRPropertyGamut = 0x80000009;
inline constexpr std::uint32_t kVRPropertyCodec = 0x81000001;
inline constexpr std::uint32_t kVRPropertyCompression = 0x81000002;  // shown on the codec line
inline constexpr std::uint32_t kVRPropertyGamma = 0x81000005;
inline constexpr std::uint32_t kVRPropertySampling = 0x81000006;
inline constexpr std::uint32_t kVRPropertyAudioChannels = 0x83000002;
inline constexpr std::uint32_t kVRPropertyAudioRate = 0x83000003;
inline constexpr std::uint32_t kVRPropertyAudioBits = 0x83000004;
// The channel line of a clip without audio.
inline constexpr std::uint32_t kVRTextNoAudio = 9023;

// The movie list (video mode, kind 0) and the still list (image mode, kind 1).
std::span<const VRMetaDataProperty> VRMovieMetaDataProperties();
std::span<const VRMetaDataProperty> VRStillMetaDataProperties();

class MetaDataModel : public BaseModel {
 public:
  using PropertyMap = std::map<std::uint32_t, std::u16string>;
  using TextLoader = std::function<std::u16string(std::uint32_t)>;

  explicit MetaDataModel(AppModel* owner);

  // Where the property names and the no-audio text come from; the UI text
  // library by default.
  void SetTextLoader(TextLoader loader) { loadText_ = std::move(loader); }

  // Copies the map in, rebuilds metaDataOrdered for the working mode (empty
  // for a mode other than 0 and 1) and always notifies 37769.
  void setMetaData(const PropertyMap& properties);
  // The stored value with its unit (" ch", " kHz", " bit" for the audio
  // values); false, with an empty text, for an id that is not in the map.
  bool getMetaData(std::uint32_t id, std::u16string& text) const;
  // The property names of a kind (0 movies, 1 stills), built once per kind;
  // any other kind leaves `names` as it is.
  void getListPropertyName(std::int32_t kind, std::vector<std::u16string>& names);
  // One display value per line of the list, in order.
  void getMetaDataByOrderPrivate(std::vector<std::u16string>& output,
                                 std::span<const VRMetaDataProperty> list) const;

  PropertyMap properties;                      // the open clip's property map
  std::vector<std::u16string> metaDataOrdered; // "metaDataOrdered": the values in pane order

 private:
  std::u16string Text(std::uint32_t id) const;
  std::u16string CodecLine() const;
  std::int64_t StoredInteger(std::uint32_t id) const;

  TextLoader loadText_;
  std::vector<std::u16string> movieNames_;
  std::vector<std::u16string> stillNames_;
  bool movieNamesBuilt_ = false;
  bool stillNamesBuilt_ = false;
};

// The pane's size text: "512.0B", "999.9KB", "1.0MB", ... (decimal units,
// one decimal, no space).
std::u16string VRFormatFileSize(std::uint64_t bytes);
