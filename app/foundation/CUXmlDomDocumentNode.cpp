#include "app/foundation/CUXmlDomDocumentNode.h"

#include <pugixml.hpp>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/text/Text.h"

namespace {

// Side-car documents are a few kilobytes; these bounds only keep a damaged
// or hostile file from taking the memory or the stack.
constexpr std::int64_t kMaxDocumentBytes = 64 << 20;
constexpr int kMaxDepth = 512;

// Entity expansion is done here, after parsing, so that only the five
// predefined entities and character references are ever expanded; anything
// else is refused. Nothing outside the text is read.
bool AppendCodePoint(std::string& out, std::uint32_t cp) {
  const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                       (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
  if (!allowed) return false;
  hlx::text::AppendUtf8(out, cp);
  return true;
}

bool ExpandReferences(const char* raw, std::string& out) {
  out.clear();
  for (const char* p = raw; *p != '\0'; ++p) {
    if (*p != '&') {
      out.push_back(*p);
      continue;
    }
    const char* end = std::strchr(p, ';');
    if (end == nullptr) return false;
    const std::string name(p + 1, end);
    if (name == "amp") out.push_back('&');
    else if (name == "lt") out.push_back('<');
    else if (name == "gt") out.push_back('>');
    else if (name == "quot") out.push_back('"');
    else if (name == "apos") out.push_back('\'');
    else if (name.size() >= 2 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const std::size_t first = hex ? 2 : 1;
      if (first >= name.size() || name.size() - first > 8) return false;
      std::uint32_t cp = 0;
      for (std::size_t i = first; i < name.size(); ++i) {
        const char c = name[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      }
      if (!AppendCodePoint(out, cp)) return false;
    } else {
      return false;  // an entity only a document type could define
    }
    p = end;
  }
  return true;
}

CUSharedPtr<CUStringWin> Wide(const std::string& utf8) {
  CUSharedPtr<CUStringWin> s = CUMakeShared<CUStringWin>();
  if (s) s->SetWideString(hlx::text::Utf8ToUtf16(utf8).c_str());
  return s;
}

CUSharedPtr<CUStringWin> WideExpanded(const char* raw) {
  std::string text;
  if (!ExpandReferences(raw, text)) return CUSharedPtr<CUStringWin>();
  return Wide(text);
}

// The declaration's pseudo-attributes as the text of a processing instruction.
std::string DeclarationData(const pugi::xml_node& declaration) {
  std::string data;
  for (const pugi::xml_attribute& a : declaration.attributes()) {
    if (!data.empty()) data.push_back(' ');
    data += std::string(a.name()) + "=\"" + a.value() + "\"";
  }
  return data;
}

CUResult LoadChildren(const pugi::xml_node& from, CUXmlDomNode& to, int depth) {
  if (depth > kMaxDepth) return kCUResultFailure;
  CUSharedPtr<CUMutableArray> children = to.GetChildNodes();
  for (const pugi::xml_node& child : from.children()) {
    if (!children) return kCUResultFailure;
    switch (child.type()) {
      case pugi::node_element: {
        CUSharedPtr<CUXmlDomElementNode> element = CUXmlDomElementNode::Create(Wide(child.name()));
        if (!element) return kCUResultFailure;
        for (const pugi::xml_attribute& a : child.attributes()) {
          CUSharedPtr<CUStringWin> value = WideExpanded(a.value());
          if (!value || CUFailed(element->SetAttribute(Wide(a.name()), value))) return kCUResultFailure;
        }
        const CUResult r = LoadChildren(child, *element, depth + 1);
        if (CUFailed(r)) return r;
        children->AddObject(element);
        break;
      }
      case pugi::node_pcdata: {
        CUSharedPtr<CUXmlDomTextNode> text = CUXmlDomTextNode::Create(WideExpanded(child.value()));
        if (!text) return kCUResultFailure;
        children->AddObject(text);
        break;
      }
      case pugi::node_pi:
      case pugi::node_declaration: {
        const bool declaration = child.type() == pugi::node_declaration;
        auto node = CUXmlDomProcessingInstructionNode::Create(
            Wide(declaration ? "xml" : child.name()), Wide(declaration ? DeclarationData(child) : child.value()));
        if (!node) return kCUResultFailure;
        children->AddObject(node);
        break;
      }
      default:  // comments, CDATA sections, document types
        return kCUResultFailure;
    }
  }
  return kCUResultSuccess;
}

// What the XML text can hold: names start with a letter, '_' or ':' (or a
// non-ASCII character); text has no control characters but tab and breaks.
bool IsXmlName(std::u16string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    const bool start = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':' || c >= 0xC0;
    const bool more = (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == 0xB7;
    if (!(start || (i > 0 && more))) return false;
  }
  return true;
}

bool IsXmlText(std::u16string_view text) {
  for (char16_t c : text)
    if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF) return false;
  return true;
}

std::string Narrow(const CUSharedPtr<CUStringWin>& s) { return hlx::text::Utf16ToUtf8(s->View()); }

// The writer leaves a carriage return in text as it is, and a reader drops
// text that is only white space; either way a saved value would come back
// changed. Such characters are marked with control characters (which no
// node may hold, so they mean nothing else) and the marks, which the writer
// escapes as "&#0N;", become character references once the text is written.
constexpr char kMarkCarriageReturn = '\x01', kMarkSpace = '\x02', kMarkTab = '\x03', kMarkLineFeed = '\x04';

std::string MarkedText(const CUSharedPtr<CUStringWin>& value) {
  std::string text = Narrow(value);
  const bool onlyWhiteSpace =
      !text.empty() && text.find_first_not_of(" \t\n\r") == std::string::npos;
  for (char& c : text) {
    if (c == '\r') c = kMarkCarriageReturn;
    else if (onlyWhiteSpace && c == ' ') c = kMarkSpace;
    else if (onlyWhiteSpace && c == '\t') c = kMarkTab;
    else if (onlyWhiteSpace && c == '\n') c = kMarkLineFeed;
  }
  return text;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

void ResolveMarksIn(std::string& text) {
  ReplaceAll(text, "&#01;", "&#13;");
  ReplaceAll(text, "&#02;", "&#32;");
  ReplaceAll(text, "&#03;", "&#9;");
  ReplaceAll(text, "&#04;", "&#10;");
}

// The marks come only from text nodes. Processing instructions are written
// as they are, so their data may hold the same characters literally: they
// are passed over, from "<?" to "?>" (which their data cannot hold, and
// which escaped text and attribute values cannot show).
void ResolveMarks(std::string& written) {
  std::string resolved;
  resolved.reserve(written.size());
  std::size_t at = 0;
  while (at < written.size()) {
    const std::size_t pi = written.find("<?", at);
    std::string outside = written.substr(at, pi == std::string::npos ? std::string::npos : pi - at);
    ResolveMarksIn(outside);
    resolved += outside;
    if (pi == std::string::npos) break;
    const std::size_t end = written.find("?>", pi + 2);
    const std::size_t next = end == std::string::npos ? written.size() : end + 2;
    resolved.append(written, pi, next - pi);
    at = next;
  }
  written.swap(resolved);
}

CUResult SaveNode(const CUSharedPtr<CUObject>& item, pugi::xml_node& parent, int depth);

// Every child is attempted; the result is a failure when any of them failed.
CUResult SaveChildren(const CUXmlDomNode& from, pugi::xml_node& to, int depth) {
  CUSharedPtr<CUMutableArray> children = from.GetChildNodes();
  if (!children) return kCUResultSuccess;
  CUResult result = kCUResultSuccess;
  for (std::size_t i = 0; i < children->Count(); ++i) {
    const CUResult r = SaveNode(children->ObjectAtIndex(i), to, depth);
    if (CUFailed(r)) result = r;
  }
  return result;
}

CUResult SaveNode(const CUSharedPtr<CUObject>& item, pugi::xml_node& parent, int depth) {
  CUSharedPtr<CUXmlDomNode> node = item.DynamicCast<CUXmlDomNode>();
  if (!node || depth > kMaxDepth) return kCUResultFailure;
  switch (node->GetNodeType()) {
    case kCUXmlElement: {
      CUSharedPtr<CUStringWin> name = node->GetName();
      CUSharedPtr<CUMutableDictionary> attributes = node->GetAttributes();
      if (!name || !attributes || !IsXmlName(name->View())) return kCUResultFailure;
      pugi::xml_node element = parent.append_child(Narrow(name).c_str());
      if (!element) return kCUResultFailure;
      CUSharedPtr<CUArray> keys = attributes->AllKeys();
      for (std::size_t i = 0; keys && i < keys->Count(); ++i) {
        CUSharedPtr<CUStringWin> key = keys->ObjectAtIndex(i).DynamicCastToString();
        CUSharedPtr<CUStringWin> value = attributes->ObjectForKey(key).DynamicCastToString();
        if (!value) continue;  // values that are not strings are not written
        if (!IsXmlName(key->View()) || !IsXmlText(value->View()) ||
            !element.append_attribute(Narrow(key).c_str()).set_value(Narrow(value).c_str())) {
          parent.remove_child(element);
          return kCUResultFailure;
        }
      }
      const CUResult r = SaveChildren(*node, element, depth + 1);
      if (CUFailed(r)) parent.remove_child(element);
      return r;
    }
    case kCUXmlText: {
      CUSharedPtr<CUStringWin> value = node->GetValue();
      if (!value || !IsXmlText(value->View())) return kCUResultFailure;
      return parent.append_child(pugi::node_pcdata).set_value(MarkedText(value).c_str()) ? kCUResultSuccess
                                                                                   : kCUResultFailure;
    }
    case kCUXmlProcessingInstruction: {
      CUSharedPtr<CUStringWin> target = node->GetName();
      CUSharedPtr<CUStringWin> data = node->GetValue();
      if (!target || !data || !IsXmlName(target->View()) || !IsXmlText(data->View()) ||
          data->View().find(u"?>") != std::u16string_view::npos)
        return kCUResultFailure;
      pugi::xml_node pi = parent.append_child(pugi::node_pi);
      return pi.set_name(Narrow(target).c_str()) && pi.set_value(Narrow(data).c_str()) ? kCUResultSuccess
                                                                                       : kCUResultFailure;
    }
    default:
      return kCUResultFailure;
  }
}

class StringWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  std::string text;
};

// The serialised document as a source for WriteFromIStream.
class TextSource : public CUSourceStream {
 public:
  explicit TextSource(const std::string& text) : text_(text) {}
  bool Read(void* buffer, std::uint32_t count, std::uint32_t* read) override {
    const std::size_t n = std::min<std::size_t>(count, text_.size() - position_);
    std::memcpy(buffer, text_.data() + position_, n);
    position_ += n;
    *read = static_cast<std::uint32_t>(n);
    return true;
  }
  bool GetPosition(std::uint64_t* position) override {
    *position = position_;
    return true;
  }
  bool SetPosition(std::uint64_t position) override {
    if (position > text_.size()) return false;
    position_ = static_cast<std::size_t>(position);
    return true;
  }

 private:
  const std::string& text_;
  std::size_t position_ = 0;
};

}  // namespace

CUXmlDomDocumentNode::CUXmlDomDocumentNode() : CUXmlDomNode(kCUXmlDocument) {
  m_name = CUMakeShared<CUStringWin>("#document");
  m_children = CUMutableArray::Create();
}

CUResult CUXmlDomDocumentNode::SetName(CUSharedPtr<CUStringWin>) { return kCUResultFailure; }
CUResult CUXmlDomDocumentNode::SetAttribute(CUSharedPtr<CUStringWin>, CUSharedPtr<CUStringWin>) {
  return kCUResultFailure;
}
CUResult CUXmlDomDocumentNode::SetValue(CUSharedPtr<CUStringWin>) { return kCUResultFailure; }

CUResult CUXmlDomDocumentNode::LoadFromStream(CUSharedPtr<CUStream> stream) {
  if (!stream) return kCUResultFailure;
  try {
    const std::int64_t length = stream->GetLength();
    if (length < 0 || length > kMaxDocumentBytes) return kCUResultFailure;
    std::vector<char> bytes(static_cast<std::size_t>(length));
    if (length > 0 && stream->Read(bytes.data(), bytes.size(), 0, kCUStreamOriginBegin) != bytes.size())
      return kCUResultFailure;
    pugi::xml_document document;
    // Without parse_escapes: references are expanded by ExpandReferences.
    const unsigned options = pugi::parse_pi | pugi::parse_comments | pugi::parse_declaration | pugi::parse_doctype |
                             pugi::parse_cdata | pugi::parse_eol | pugi::parse_wconv_attribute;
    if (!document.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto)) return kCUResultFailure;
    return LoadChildren(document, *this, 0);
  } catch (...) {
    return kCUResultFailure;  // memory ran out
  }
}

CUResult CUXmlDomDocumentNode::SaveToStream(CUSharedPtr<CUStream> stream) {
  if (!stream) return kCUResultFailure;
  try {
    pugi::xml_document document;
    // A document with any node that cannot be written is not saved at all.
    if (CUFailed(SaveChildren(*this, document, 0))) return kCUResultXmlNotSaved;
    StringWriter writer;
    document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    ResolveMarks(writer.text);
    TextSource source(writer.text);
    const std::uint64_t written = stream->WriteFromIStream(&source, 0, kCUStreamOriginBegin);
    return written == writer.text.size() ? kCUResultSuccess : kCUResultXmlNotSaved;
  } catch (...) {
    return kCUResultXmlNotSaved;
  }
}
