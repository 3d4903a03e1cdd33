#include "app/clips/VRAnalyzeClipMetaData.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/clips/SideCarFile.h"
#include "app/clips/SideCarFormat.h"
#include "app/foundation/CUFileStream.h"
#include "app/foundation/CUXmlDomDocumentNode.h"
#include "app/foundation/HLXSharedConstants.h"
#include "platform/text/Text.h"

namespace {

using enum SideCarXmlName;

std::u16string_view NameOf(const CUXmlDomNode& node) {
  CUSharedPtr<CUStringWin> name = node.GetName();
  return name ? name->View() : std::u16string_view();
}

bool IsNamed(const CUXmlDomNode& node, SideCarXmlName name) { return NameOf(node) == SideCarName(name); }

// Calls `visit` with every element among the node's children, in order.
template <class Visit>
void ForEachElement(const CUXmlDomNode& node, Visit&& visit) {
  CUSharedPtr<CUMutableArray> children = node.GetChildNodes();
  if (!children) return;
  for (std::size_t i = 0; i < children->Count(); ++i) {
    CUSharedPtr<CUXmlDomNode> child = children->ObjectAtIndex(i).DynamicCast<CUXmlDomNode>();
    if (child && child->GetNodeType() == kCUXmlElement) visit(*child);
  }
}

// An element with exactly one child, a text node, is a text leaf: its text.
// Empty for any other element, so an empty element reads as no value.
CUSharedPtr<CUStringWin> LeafText(const CUXmlDomNode& element) {
  CUSharedPtr<CUMutableArray> children = element.GetChildNodes();
  if (!children || children->Count() != 1) return CUSharedPtr<CUStringWin>();
  CUSharedPtr<CUXmlDomNode> child = children->ObjectAtIndex(0).DynamicCast<CUXmlDomNode>();
  if (!child || child->GetNodeType() != kCUXmlText) return CUSharedPtr<CUStringWin>();
  return child->GetValue();
}

// The reading walk: every value is checked under the name of the element
// it came from, even where it is stored under another key.
class SideCarReader {
 public:
  explicit SideCarReader(CUMutableDictionary& values) : m_values(values) {}

  CUResult WalkDocument(const CUXmlDomNode& document) {
    bool sawVideoClip = false;
    // The declaration is a processing instruction, not an element: no key
    // takes it.
    ForEachElement(document, [&](const CUXmlDomNode& child) {
      if (!IsNamed(child, VideoClip)) return;
      sawVideoClip = true;
      WalkVideoClip(child);
    });
    return sawVideoClip ? kSideCarSuccess : kSideCarNoVideoClip;
  }

 private:
  void WalkVideoClip(const CUXmlDomNode& videoClip) {
    ForEachElement(videoClip, [&](const CUXmlDomNode& child) {
      if (IsNamed(child, Device)) {
        StoreTextLeaves(child);
        return;
      }
      if (IsNamed(child, Configuration)) WalkConfiguration(child);
      StoreLeaf(child);
    });
  }

  void WalkConfiguration(const CUXmlDomNode& configuration) {
    ForEachElement(configuration, [&](const CUXmlDomNode& child) {
      if (IsNamed(child, ParallaxCorrection) || IsNamed(child, ManualHorizontalCorrection)) {
        StoreTextLeaves(child);
      } else if (IsNamed(child, ImageStabilization)) {
        ForEachElement(child, [&](const CUXmlDomNode& leaf) {
          if (IsNamed(leaf, Status4))
            StoreLeafAs(leaf, STAB_Status);
          else
            StoreLeaf(leaf);
        });
      } else if (IsNamed(child, HorizontalCorrection)) {
        ForEachElement(child, [&](const CUXmlDomNode& leaf) {
          if (IsNamed(leaf, Tilt)) StoreLeafAs(leaf, AutoTilt);
          else if (IsNamed(leaf, Roll)) StoreLeafAs(leaf, AutoRoll);
        });
      } else if (IsNamed(child, RAWDevParams)) {
        WalkRawDevelopment(child);
      }
      StoreLeaf(child);
    });
  }

  void WalkRawDevelopment(const CUXmlDomNode& raw) {
    bool metSharpness2 = false;
    ForEachElement(raw, [&](const CUXmlDomNode& child) {
      if (IsNamed(child, ClickWB)) {
        StoreTextLeaves(child);
      } else if (IsNamed(child, Sharpness2)) {
        ForEachElement(child, [&](const CUXmlDomNode& leaf) {
          if (IsNamed(leaf, Status3))
            StoreLeafAs(leaf, SHARPNESS2_Status);
          else
            StoreLeaf(leaf);
        });
        metSharpness2 = true;
      }
      if (IsNamed(child, Sharpness) && !metSharpness2) {
        StoreOldSharpness(child);
        return;
      }
      StoreLeaf(child);
    });
  }

  // A file of the older form keeps one sharpness value: it means sharpness
  // on with that strength and the standard fineness and threshold.
  void StoreOldSharpness(const CUXmlDomNode& leaf) {
    CUSharedPtr<CUStringWin> text = LeafText(leaf);
    if (!Passes(NameOf(leaf), text)) return;
    Store(SHARPNESS2_Status, u"ON");
    Store(Strength, text->View());
    Store(Fineness, u"5");
    Store(Threshold, u"2");
  }

  void StoreTextLeaves(const CUXmlDomNode& container) {
    ForEachElement(container, [&](const CUXmlDomNode& leaf) { StoreLeaf(leaf); });
  }

  void StoreLeaf(const CUXmlDomNode& leaf) {
    CUSharedPtr<CUStringWin> text = LeafText(leaf);
    if (Passes(NameOf(leaf), text)) Store(leaf.GetName(), text->View());
  }

  void StoreLeafAs(const CUXmlDomNode& leaf, SideCarXmlName key) {
    CUSharedPtr<CUStringWin> text = LeafText(leaf);
    if (Passes(NameOf(leaf), text)) Store(key, text->View());
  }

  // The loader lets through control characters that XML does not allow;
  // such a value is dropped here rather than stop every later save.
  static bool Passes(std::u16string_view name, const CUSharedPtr<CUStringWin>& text) {
    const SideCarKeyRule* rule = FindSideCarKeyRule(name);
    return rule != nullptr && text && text->IsSet() && SideCarValuePasses(*rule, text->View()) &&
           SideCarTextCanBeWritten(text->View());
  }

  void Store(SideCarXmlName key, std::u16string_view text) { Store(SideCarXmlNameText(key), text); }
  void Store(CUSharedPtr<CUStringWin> key, std::u16string_view text) {
    // A later value replaces an earlier one under the same key.
    m_values.SetObjectForKey(CUStringWin::CreateWithText(text), key);
  }

  CUMutableDictionary& m_values;
};

// The side-car document of the dictionary: the table's leaves in order,
// each container made when its first written leaf needs it.
class SideCarBuilder {
 public:
  SideCarBuilder(const CUDictionary& values, std::int32_t workingMode, bool parallaxFlag, bool raw)
      : m_values(values), m_videoMode(workingMode == kSideCarVideoMode), m_parallaxFlag(parallaxFlag),
        m_raw(raw && m_videoMode) {}

  // Empty when any node cannot be made.
  CUSharedPtr<CUXmlDomDocumentNode> Build() {
    CUSharedPtr<CUXmlDomDocumentNode> document = CUMakeShared<CUXmlDomDocumentNode>();
    if (!document) return document;
    auto declaration =
        CUXmlDomProcessingInstructionNode::Create(SideCarXmlNameText(Xml), SideCarXmlNameText(Declaration));
    CUSharedPtr<CUXmlDomElementNode> root = CUXmlDomElementNode::Create(SideCarXmlNameText(VideoClip));
    if (!declaration || !root || !Append(*document, declaration) || !Append(*document, root))
      return CUSharedPtr<CUXmlDomDocumentNode>();

    std::vector<std::pair<SideCarXmlName, CUSharedPtr<CUXmlDomElementNode>>> open;
    for (const SideCarLeaf& leaf : SideCarLeaves()) {
      if (!IsWritten(leaf.written)) continue;
      std::size_t shared = 0;
      while (shared < open.size() && shared < leaf.depth && open[shared].first == leaf.containers[shared]) ++shared;
      open.resize(shared);
      for (std::size_t level = shared; level < leaf.depth; ++level) {
        CUSharedPtr<CUXmlDomElementNode> container = CUXmlDomElementNode::Create(SideCarXmlNameText(leaf.containers[level]));
        if (!container || !Append(open.empty() ? *root : *open.back().second, container))
          return CUSharedPtr<CUXmlDomDocumentNode>();
        open.emplace_back(leaf.containers[level], container);
      }
      CUSharedPtr<CUXmlDomElementNode> element = MakeLeaf(leaf);
      if (!element || !Append(open.empty() ? *root : *open.back().second, element))
        return CUSharedPtr<CUXmlDomDocumentNode>();
    }
    return document;
  }

 private:
  bool IsWritten(SideCarWritten written) const {
    switch (written) {
      case SideCarWritten::Always: return true;
      case SideCarWritten::VideoMode: return m_videoMode;
      case SideCarWritten::ParallaxFlag: return m_parallaxFlag;
      case SideCarWritten::RawInVideoMode: return m_raw;
    }
    return false;
  }

  // An absent or empty value gives an empty element, which reads back as no
  // value.
  CUSharedPtr<CUXmlDomElementNode> MakeLeaf(const SideCarLeaf& leaf) const {
    CUSharedPtr<CUXmlDomElementNode> element = CUXmlDomElementNode::Create(SideCarXmlNameText(leaf.element));
    if (!element) return element;
    CUSharedPtr<CUStringWin> text = leaf.fixed ? CUStringWin::CreateWithText(leaf.defaultText)
                                               : m_values.ObjectForKey(SideCarXmlNameText(leaf.key)).DynamicCastToString();
    if (leaf.fixed && !text) return CUSharedPtr<CUXmlDomElementNode>();
    if (!text || text->Length() == 0) return element;
    CUSharedPtr<CUXmlDomTextNode> node = CUXmlDomTextNode::Create(text);
    if (!node || !Append(*element, node)) return CUSharedPtr<CUXmlDomElementNode>();
    return element;
  }

  static bool Append(CUXmlDomNode& parent, CUSharedPtr<CUXmlDomNode> child) {
    CUSharedPtr<CUMutableArray> children = parent.GetChildNodes();
    if (!children) return false;
    try {
      children->AddObject(child);
    } catch (...) {
      return false;
    }
    return true;
  }

  const CUDictionary& m_values;
  bool m_videoMode;
  bool m_parallaxFlag;
  bool m_raw;
};

}  // namespace

VRAnalyzeClipMetaData::VRAnalyzeClipMetaData() : m_values(CUMakeShared<CUMutableDictionary>()) {
  if (!m_values) throw std::runtime_error("CFBCAnalyzeClipMetaData Create Error");
}

VRAnalyzeClipMetaData::~VRAnalyzeClipMetaData() = default;

CUSharedPtr<VRAnalyzeClipMetaData> VRAnalyzeClipMetaData::Create() {
  try {
    return CUSharedPtr<VRAnalyzeClipMetaData>(new VRAnalyzeClipMetaData());
  } catch (...) {
    return CUSharedPtr<VRAnalyzeClipMetaData>();
  }
}

CUResult VRAnalyzeClipMetaData::ReadFile(CUSharedPtr<CUStringWin> path) {
  if (!path || path->Length() == 0) return kSideCarNoPath;
  // A side-car that could not be written is read as it was meant to be.
  std::string held;
  CUSharedPtr<CUStream> stream;
  if (HeldSideCar(hlx::text::Utf16ToUtf8(path->View()), &held))
    stream = CUMakeShared<SideCarBytesStream>(std::move(held));
  else
    stream = CUMakeShared<CUFileStream>(path, kCUFileModeOpen, kCUFileAccessRead, true);
  if (!stream) return kSideCarNoPath;
  if (!stream->CanRead() || stream->GetLength() <= 0) return kSideCarNotOpened;

  CUSharedPtr<CUMutableDictionary> emptied = CUMakeShared<CUMutableDictionary>();
  if (!emptied) return kSideCarNoPath;
  m_values = emptied;
  // Outside input: a damaged or hostile file is refused before it is parsed.
  if (stream->GetLength() > kSideCarMaxBytes) return kSideCarNotLoadable;
  CUSharedPtr<CUXmlDomDocumentNode> document = CUMakeShared<CUXmlDomDocumentNode>();
  if (!document || CUFailed(document->LoadFromStream(stream))) return kSideCarNotLoadable;
  if (auto* file = dynamic_cast<CUFileStream*>(stream.Get())) file->Close();
  return SideCarReader(*m_values).WalkDocument(*document);
}

CUSharedPtr<CUObject> VRAnalyzeClipMetaData::GetValue(CUSharedPtr<CUStringWin> key) const {
  if (!key || key->Length() == 0) return CUSharedPtr<CUObject>();
  return m_values->ObjectForKey(key);
}

bool VRAnalyzeClipMetaData::SetValue(std::u16string_view value, CUSharedPtr<CUStringWin> key) {
  if (!key || !key->IsSet()) return false;
  const SideCarKeyRule* rule = FindSideCarKeyRule(key->View());
  if (rule == nullptr || !rule->settable || !SideCarValuePasses(*rule, value)) return false;
  CUSharedPtr<CUStringWin> text = CUStringWin::CreateWithText(value);
  if (!text) return false;
  m_values->SetObjectForKey(text, SideCarXmlNameText(rule->key));
  return true;
}

CUResult VRAnalyzeClipMetaData::WriteFile(std::u16string_view path, std::int32_t workingMode) {
  // A NUL would cut the path short and name another file.
  if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return kSideCarNoPath;
  const bool raw = IsRawSideCarPath(path);

  CUSharedPtr<CUXmlDomDocumentNode> document = SideCarBuilder(*m_values, workingMode, m_parallaxFlag, raw).Build();
  if (!document) return kSideCarNotSaved;
  CUSharedPtr<SideCarTextStream> text = CUMakeShared<SideCarTextStream>();
  if (!text || CUFailed(document->SaveToStream(text))) return kSideCarNotSaved;

  const std::string file = hlx::text::Utf16ToUtf8(path);
  const SideCarReplaceResult written = ReplaceSideCarFile(file, text->Bytes());
  if (written == SideCarReplaceResult::Done) {
    ForgetHeldSideCar(file);
    return kSideCarSuccess;
  }
  // The settings stay with the clip for the session, though not on the disk.
  HoldUnwrittenSideCar(file, text->Bytes());
  return written == SideCarReplaceResult::NotSaved ? kSideCarNotSaved : kSideCarNotCreated;
}
