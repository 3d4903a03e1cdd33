#include "app/foundation/CUXmlDomNode.h"

#include <new>
#include <string>

#include "platform/text/Text.h"

namespace {

const char* TypeName(std::int32_t type) {
  static const char* const kNames[] = {"Node_Element",
                                       "Node_Attribute",
                                       "Node_Text",
                                       "Node_Cdata_Section",
                                       "Node_Entity_Reference",
                                       "Node_Entity",
                                       "Node_Processing_Instruction",
                                       "Node_Comment",
                                       "Node_Document",
                                       "Node_Document_Type",
                                       "Node_Document_Fragment",
                                       "Node_Notation"};
  if (type < 1 || type > 12) return "Node_Unknown";
  return kNames[type - 1];
}

std::u16string Number(long long value) {
  char buffer[255];
  hlx::text::FormatBounded(buffer, sizeof buffer, "%lld", value);
  return hlx::text::Utf8ToUtf16(buffer);
}

}  // namespace

CUXmlDomNode::~CUXmlDomNode() = default;

CUSharedPtr<CUStringWin> CUXmlDomNode::GetName() const { return m_name; }
std::int32_t CUXmlDomNode::GetNodeType() const { return m_nodeType; }
CUSharedPtr<CUStringWin> CUXmlDomNode::GetValue() const { return m_value; }
CUSharedPtr<CUMutableDictionary> CUXmlDomNode::GetAttributes() const { return m_attributes; }
CUSharedPtr<CUMutableArray> CUXmlDomNode::GetChildNodes() const { return m_children; }

CUSharedPtr<CUStringWin> CUXmlDomNode::GetAttribute(CUSharedPtr<CUStringWin> name) const {
  if (!m_attributes) return CUSharedPtr<CUStringWin>();
  return m_attributes->ObjectForKey(name).DynamicCastToString();
}

CUResult CUXmlDomNode::SetName(CUSharedPtr<CUStringWin> name) {
  m_name = name;
  return kCUResultSuccess;
}

CUResult CUXmlDomNode::SetValue(CUSharedPtr<CUStringWin> value) {
  m_value = value;
  return kCUResultSuccess;
}

CUResult CUXmlDomNode::SetAttribute(CUSharedPtr<CUStringWin> name, CUSharedPtr<CUStringWin> value) {
  if (!name || !m_attributes) return kCUResultFailure;
  m_attributes->SetObjectForKey(value, name);
  return kCUResultSuccess;
}

CUSharedPtr<CUStringWin> CUXmlDomNode::Description() const {
  std::u16string text;
  DescribeInto(text, 0);
  CUSharedPtr<CUStringWin> out = CUMakeShared<CUStringWin>();
  if (out) out->SetWideString(text.c_str());
  return out;
}

void CUXmlDomNode::DescribeInto(std::u16string& text, int depth) const {
  const std::u16string indent(static_cast<std::size_t>(depth), u'\t');
  auto line = [&](std::u16string_view body) {
    text += indent;
    text += body;
    text += u"\r\n";
  };
  line(m_name ? u"Name:" + std::u16string(m_name->View()) : u"Name:Invalid");
  line(u"Type:" + hlx::text::Utf8ToUtf16(TypeName(m_nodeType)));
  line(m_value ? u"Value:" + std::u16string(m_value->View()) : u"Value:Invalid");
  if (m_attributes) {
    line(u"Attributes:Num=" + Number(static_cast<long long>(m_attributes->Count())));
    CUSharedPtr<CUArray> keys = m_attributes->AllKeys();
    for (std::size_t i = 0; keys && i < keys->Count(); ++i) {
      CUSharedPtr<CUStringWin> key = keys->ObjectAtIndex(i).DynamicCastToString();
      const std::u16string index = u"[" + Number(static_cast<long long>(i)) + u"]";
      line(index + u"Key:" + std::u16string(key ? key->View() : std::u16string_view()));
      CUSharedPtr<CUStringWin> value = m_attributes->ObjectForKey(key).DynamicCastToString();
      line(index + u"Attribute:" + std::u16string(value ? value->View() : std::u16string_view()));
    }
  } else {
    line(u"Attributes:Invalid");
  }
  if (!m_children) {
    line(u"ChildNodes:Invalid");
    return;
  }
  line(u"ChildNodes:Num=" + Number(static_cast<long long>(m_children->Count())));
  for (std::size_t i = 0; i < m_children->Count(); ++i)
    if (auto child = m_children->ObjectAtIndex(i).DynamicCast<CUXmlDomNode>()) child->DescribeInto(text, depth + 1);
}

CUXmlDomElementNode::CUXmlDomElementNode() : CUXmlDomNode(kCUXmlElement) {
  m_children = CUMutableArray::Create();
  m_attributes = CUMakeShared<CUMutableDictionary>();
}

CUSharedPtr<CUXmlDomElementNode> CUXmlDomElementNode::Create(CUSharedPtr<CUStringWin> name) {
  if (!name) return CUSharedPtr<CUXmlDomElementNode>();
  CUSharedPtr<CUXmlDomElementNode> node(new (std::nothrow) CUXmlDomElementNode());
  if (!node || !node->m_children || !node->m_attributes || CUFailed(node->SetName(name)))
    return CUSharedPtr<CUXmlDomElementNode>();
  return node;
}

CUResult CUXmlDomElementNode::SetValue(CUSharedPtr<CUStringWin>) { return kCUResultFailure; }

CUXmlDomTextNode::CUXmlDomTextNode() : CUXmlDomCharacterDataNode(kCUXmlText) {}

CUSharedPtr<CUXmlDomTextNode> CUXmlDomTextNode::Create(CUSharedPtr<CUStringWin> text) {
  if (!text) return CUSharedPtr<CUXmlDomTextNode>();
  CUSharedPtr<CUXmlDomTextNode> node(new (std::nothrow) CUXmlDomTextNode());
  if (!node) return node;
  node->m_name = CUMakeShared<CUStringWin>("#text");
  node->m_value = text;
  return node;
}

CUResult CUXmlDomTextNode::SetName(CUSharedPtr<CUStringWin>) { return kCUResultFailure; }
CUResult CUXmlDomTextNode::SetAttribute(CUSharedPtr<CUStringWin>, CUSharedPtr<CUStringWin>) { return kCUResultFailure; }

CUXmlDomProcessingInstructionNode::CUXmlDomProcessingInstructionNode() : CUXmlDomNode(kCUXmlProcessingInstruction) {}

CUSharedPtr<CUXmlDomProcessingInstructionNode> CUXmlDomProcessingInstructionNode::Create(
    CUSharedPtr<CUStringWin> target, CUSharedPtr<CUStringWin> data) {
  if (!target || !data) return CUSharedPtr<CUXmlDomProcessingInstructionNode>();
  CUSharedPtr<CUXmlDomProcessingInstructionNode> node(new (std::nothrow) CUXmlDomProcessingInstructionNode());
  if (!node || CUFailed(node->SetName(target)) || CUFailed(node->SetValue(data)))
    return CUSharedPtr<CUXmlDomProcessingInstructionNode>();
  return node;
}

CUResult CUXmlDomProcessingInstructionNode::SetAttribute(CUSharedPtr<CUStringWin>, CUSharedPtr<CUStringWin>) {
  return kCUResultFailure;
}
